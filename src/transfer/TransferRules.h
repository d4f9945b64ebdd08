#pragma once
// The byte rules of the transfers, with no port and no control behind them: the progress
// figures, the servo bytes in A1's data, and the phases found
// in the bytes read back from the module.

#include <cstdint>
#include <span>
#include <vector>

#include "core/MemoryAccounting.h"
#include "core/MemoryPlan.h"
#include "core/OneBased.h"
#include "core/ProgramState.h"
#include "core/SampleDesc.h"

namespace transfer {

// The write's gauge after n bytes of T: n × 100 / T, halves to even, at most 100.
int WriteGauge(std::int64_t sent, std::int64_t total);
// The read's gauge after n blocks of a slot that expects e bytes: (n + 1) × 25600 / e,
// halves to even, at most 100.
int ReadGauge(std::int64_t blocks, std::int64_t expected);

// A servo value as A1's data carry it. 0 would end the slot and 255 cut its data, so they
// go as 1 and 254.
constexpr std::uint8_t ServoDataByte(std::uint8_t servo) {
    return servo == 0 ? 1 : servo == 255 ? 254 : servo;
}
// The byte of A1 sent at position k: the first byte of every 256-byte block carries that
// block's servo value, unless the sample has a marker there. Blocks past the end of the
// track carry its last value (the rest value 127 when the track is empty).
std::uint8_t A1DataByte(std::int64_t k, std::uint8_t sample, std::span<const std::uint8_t> track);

// What a write sends for one slot after its header, as the memory plan places it.
struct SlotWriteBytes {
    // The data bytes as they go on the wire (A1's with the servo bytes), up to and including
    // an end marker found in the slot's buffer.
    std::vector<std::uint8_t> Data;
    // An end marker goes after Data on its own.
    bool SeparateEnd = false;
};
// The one rule for "what a write sends", shared by the write and by its verification so
// the two cannot drift apart. A1's blocks carry the servo track in their first byte.
SlotWriteBytes WriteBytesOfSlot(int slot, std::span<const std::uint8_t> data,
                                std::span<const std::uint8_t> track,
                                const core::SlotPlacement& placement);

// The plan of a write of the current slots into the module the program knows, with the
// headers' flags (a1Switch: the A1 output pair says "Spínač").
core::MemoryPlan PlanOfWrite(const core::ProgramState& state, bool a1Switch);

struct PhaseLengths {
    std::int32_t Phase1Len = 0;
    std::int32_t Phase2Len = 0;
    std::int32_t Phase3Len = 0;
    std::int32_t TotalLen = 0;
    bool ThreePhase = false;
};
// The phases in bytes read back from the module, every scan stopping at the end of the
// bytes: phase 1 up to the first 0 or 255; after a 255, phase 2 up to the next 255 or the
// end marker, and after a second 255 phase 3 up to the next 0. Without a 255 the slot keeps
// the header's three-phase flag.
PhaseLengths ScanPhases(std::span<const std::uint8_t> bytes, bool headerThreePhase);

}  // namespace transfer
