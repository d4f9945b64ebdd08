#pragma once
// Where the four slots go in the module's memory, worked out in one place. The load check,
// the write, the verify, the set check, the command line's progress and the window's memory
// figures all ask this plan; nothing else computes an address, a cut or a fit.
//
// The rules, as the module needs them:
// - Slots go in the order A1, A2, B1, B2, each on a fresh page from address 0. The slot
//   after one of length L (its header's length, or the bytes the write sends when those are
//   more) starts at the next page boundary strictly past it: a slot that fills its pages
//   exactly still takes one more, and an empty slot takes one page.
// - A slot occupies its data bytes and its end marker; every one of them, the marker
//   included, lies inside the memory. The marker may take the memory's last byte.
// - Every slot gets a header that says what the write placed, empty slots included, so each
//   of the four needs at least its page for the end marker of an empty slot.
// - When the slots do not fit, the first one that cannot be placed whole is cut to the bytes
//   that leave a page for each later slot (and never past its first phase, so the module
//   holds a plain one-phase sound), and the later slots are emptied. The cut slot's header
//   says what it then holds: its bytes and end marker, one phase, as a write of the slot as
//   it is after the cut sends it again.
//
// A module is usable when its page is a whole number of 256-byte blocks, its memory holds
// the four pages of four empty slots, and the 16-bit start block reaches all of it.

#include <array>
#include <cstdint>
#include <span>

#include "core/OneBased.h"
#include "core/ProgramState.h"
#include "core/SampleDesc.h"

namespace core {

struct ModuleGeometry {
    std::int64_t MemorySize = 0;
    std::int64_t PageSize = 0;
};

// Why the program cannot work with a module's sizes.
enum class GeometryProblem {
    None,
    // The page is not a positive multiple of 256 bytes.
    PageNotWholeBlocks,
    // The memory reaches past what the 16-bit start block addresses.
    MemoryTooLarge,
    // The memory cannot hold a page for each of the four slots.
    MemoryTooSmall,
};
GeometryProblem CheckGeometry(ModuleGeometry geometry);

// What the plan needs of a slot.
struct PlanSlot {
    // The write sends data for it (the slot is in use and has a phase 1).
    bool HasData = false;
    // The data bytes the write sends, an end marker found in the data included.
    std::int64_t DataBytes = 0;
    // The data end with the slot's own end marker; otherwise one follows on its own.
    bool EndInData = false;
    // The most data bytes a cut may keep: the bytes before the first marker.
    std::int64_t PhaseOneBytes = 0;
    // The length its ordinary header carries (TotalLen).
    std::int32_t TotalLen = 0;
    // Header flags: as the slot is, and as it is once cut to one phase.
    std::uint8_t Flags = 0;
    std::uint8_t CutFlags = 0;
    // For the memory figure: the slot counts there when in use, by its sample values.
    bool Used = false;
    std::int64_t SampleBytes = 0;

    // Bytes the slot occupies from its start: its data and its end marker.
    std::int64_t Occupied() const { return DataBytes + (EndInData ? 0 : 1); }
};

// The plan's view of a slot as the program holds it: what a write sends is found in its
// bytes (the data stop at the first 0, at a phase separator when the slot has not three
// phases, or where the buffer ends).
PlanSlot PlanSlotOf(const SampleDesc_T& slot, std::span<const std::uint8_t> data);
// The same for a slot known only by its lengths, with its bytes laid out as a load lays
// them (phase 1, and with three phases the separators, phases 2 and 3), then the end marker.
PlanSlot PlanSlotOfLengths(const SampleDesc_T& slot);

struct SlotPlacement {
    enum class Kind {
        // Written as it is.
        Whole,
        // Written up to the memory's room: DataBytes of its first phase and a separate end
        // marker, under a header that says so.
        Cut,
        // Not written: an empty slot's header and end marker take its place.
        Emptied,
    };
    Kind How = Kind::Whole;
    // Byte address of its first byte (a page boundary), and the same in 256-byte blocks.
    std::int64_t Start = 0;
    std::int32_t StartBlock = 0;
    // The header.
    std::int32_t HeaderLength = 0;
    std::uint8_t HeaderFlags = 0;
    // The data bytes sent after the header, and whether an end marker follows on its own.
    std::int64_t DataBytes = 0;
    bool SeparateEnd = true;
    // Where the end marker lands.
    std::int64_t EndAddress = 0;
    // The slot had data that this write does not place whole.
    bool Loses = false;

    // Bytes sent after the header: data and a separate end marker.
    std::int64_t SentBytes() const { return DataBytes + (SeparateEnd ? 1 : 0); }
};

struct MemoryPlan {
    // The module's sizes are unusable: nothing is placed.
    bool Usable = false;
    OneBased<SlotPlacement, SlotCount> Slots;
    // The slot that is cut, 0 when every slot goes whole.
    int CutSlot = 0;
    // Bytes the write sends after the headers, over all four slots: the progress total.
    std::int64_t SentBytes = 0;
    // The first address past the last byte the write places.
    std::int64_t End = 0;
    // The memory figure of the window: each slot in use by its sample values, rounded up to
    // the page strictly above them.
    std::int64_t Counted = 0;

    // Every slot goes whole.
    bool Fits() const { return Usable && CutSlot == 0; }
    // The first slot with data that does not reach the module whole, 0 when none.
    int FirstLosing() const;
};

MemoryPlan PlanMemory(ModuleGeometry geometry, const OneBased<PlanSlot, SlotCount>& slots);

// The plan of the slots as the program holds them, for the module it knows (flags left 0:
// the fit does not depend on them).
MemoryPlan PlanOfState(const ProgramState& state);
ModuleGeometry GeometryOf(const ProgramState& state);

}  // namespace core
