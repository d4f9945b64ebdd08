#pragma once
// The byte rules of the transfers, with no port and no control behind them: the address
// plan of a write, the progress figures, the servo bytes in A1's data, and the phases found
// in the bytes read back from the module.

#include <cstdint>
#include <span>
#include <vector>

#include "core/MemoryAccounting.h"
#include "core/OneBased.h"
#include "core/SampleDesc.h"

namespace transfer {

// T: the bytes a write sends over all four slots, each slot counted whether it is in use
// or not, at most the module's memory.
std::int64_t ProgressTotal(const core::OneBased<core::SampleDesc_T, core::SlotCount>& slots,
                           std::int32_t memorySize);
// The write's gauge after n bytes of T: n × 100 / T, halves to even, at most 100.
int WriteGauge(std::int64_t sent, std::int64_t total);
// The read's gauge after n blocks of a slot that expects e bytes: (n + 1) × 25600 / e,
// halves to even, at most 100.
int ReadGauge(std::int64_t blocks, std::int64_t expected);

// Where the slot after one of L bytes at address d starts (the page plan the loaders check
// against too).
using core::NextSlotAddress;

// A servo value as A1's data carry it. 0 would end the slot and 255 cut its data, so they
// go as 1 and 254.
constexpr std::uint8_t ServoDataByte(std::uint8_t servo) {
    return servo == 0 ? 1 : servo == 255 ? 254 : servo;
}
// The byte of A1 sent at position k: the first byte of every 256-byte block carries that
// block's servo value, unless the sample has a marker there. Blocks past the end of the
// track carry its last value (the rest value 127 when the track is empty).
std::uint8_t A1DataByte(std::int64_t k, std::uint8_t sample, std::span<const std::uint8_t> track);

// What a write sends for one slot placed at address d, after its header.
struct SlotWriteBytes {
    // The data bytes as they go on the wire (A1's with the servo bytes), up to and including
    // an end marker found in the slot's buffer.
    std::vector<std::uint8_t> Data;
    // An end marker goes after Data on its own: the buffer ended without one, a one-phase
    // slot's data stopped at a separator, the slot is empty or the memory ran out.
    bool SeparateEnd = false;
    // The memory ran out at Data.size() (for an empty slot: it starts past the memory): the
    // write cuts the slot there with a truncating header and writes no later slot.
    bool MemoryFull = false;
    // Where the end marker lands, relative to d: the slot occupies d .. d + Length() - 1.
    std::int64_t Length() const { return static_cast<std::int64_t>(Data.size()) + SeparateEnd; }
};
// The one rule for "what a write sends", shared by the write and by its verification so
// the two cannot drift apart. track: the servo track when the slot is A1, empty otherwise.
SlotWriteBytes WriteBytesOfSlot(const core::SampleDesc_T& slot, std::span<const std::uint8_t> data,
                                std::span<const std::uint8_t> track, std::int64_t d,
                                std::int32_t memorySize);

struct PhaseLengths {
    std::int32_t Phase1Len = 0;
    std::int32_t Phase2Len = 0;
    std::int32_t Phase3Len = 0;
    std::int32_t TotalLen = 0;
    bool ThreePhase = false;
};
// The phases in bytes read back from the module, every scan stopping at the end of the
// bytes: phase 1 up to the first 0 or 255; after a 255, phase 2 up to the next 255 (zeros
// do not stop it) and phase 3 from there up to the next 0. Without a 255 the slot keeps
// the header's three-phase flag.
PhaseLengths ScanPhases(std::span<const std::uint8_t> bytes, bool headerThreePhase);

}  // namespace transfer
