#pragma once
// Replacing one phase of a slot's module-format buffer with new sample bytes.
//
// The buffer holds phase 1, a marker, phase 2, a separator, phase 3 and the end byte, also
// when the slot plays only phase 1: the hidden phases stay behind the end byte so that
// switching back to three phases finds them again. A load writes only its own marker bytes;
// every other marker keeps what the old buffer held there.

#include <cstddef>
#include <cstdint>
#include <span>

#include "core/ProgramState.h"

namespace files {

// Where everything goes when phase `Phase` (1..3) gets `Length` new bytes.
struct SplicePlan {
    int Phase = 1;
    std::int64_t Length = 0;
    std::size_t NewSize = 0;
    // Where the new sample bytes start in the new buffer.
    std::size_t FileOffset = 0;
    std::int32_t Phase1Len = 0;
    std::int32_t Phase2Len = 0;
    std::int32_t Phase3Len = 0;
    std::int32_t TotalLen = 0;
};

// Memory the slots would use with phase `phase` of `slot` replaced by `length` bytes, as the
// loads count it (core::LoadCount). 64-bit, so that any length a file header claims can be
// compared safely.
std::int64_t UseAfterLoad(const core::ProgramState& state, int slot, int phase,
                          std::int64_t length);

// The memory check of a load: the slots must stay within the count above, and a write of
// them with the phase replaced must place every slot that holds data whole, on its pages.
bool FitsAfterLoad(const core::ProgramState& state, int slot, int phase, std::int64_t length);

// The longest phase `phase` of `slot` that FitsAfterLoad takes: what a refusal tells the
// user is free. 0 when not even an empty phase fits.
std::int64_t RoomForLoad(const core::ProgramState& state, int slot, int phase);

// The same check for three phases put into the slot at once, the slot then playing all
// three (three phases cut from one recording): its count and its place in the write's plan
// follow from the phases' total alone.
bool FitsThreePhases(const core::ProgramState& state, int slot, std::int64_t total);
// The largest total of three such phases that fits; 0 when none does.
std::int64_t RoomForThreePhases(const core::ProgramState& state, int slot);
// A three-phase slot's buffer: phase 1, separator, phase 2, separator, phase 3, end byte,
// the sample values kept clear of the marker values.
core::ByteBuffer ThreePhaseBuffer(std::span<const std::uint8_t> phase1,
                                  std::span<const std::uint8_t> phase2,
                                  std::span<const std::uint8_t> phase3);

// The caller must have bounded length by the memory check, so the sizes fit into 32 bits.
SplicePlan PlanSplice(const core::SampleDesc_T& slot, int phase, std::int64_t length);

// Fills the new buffer (plan.NewSize bytes) around the new sample bytes: the bytes before
// the phase, the bytes moved from behind the old phase, and the phase's marker bytes. The
// new sample bytes themselves are not touched, so the caller can read the file straight
// into place. Old bytes that the old buffer does not hold count as 0.
void SpliceOldBytes(const core::SampleDesc_T& slot, const SplicePlan& plan,
                    std::span<const std::uint8_t> oldBuffer, std::span<std::uint8_t> newBuffer);

// 0 and 255 are the module's end and separator bytes, so loaded samples never hold them.
void ConvertSampleBytes(std::span<std::uint8_t> bytes);

// The whole replacement in one call: new buffer plus the slot's new lengths.
struct SpliceResult {
    SplicePlan Plan;
    core::ByteBuffer Buffer;
};
SpliceResult SplicePhase(const core::SampleDesc_T& slot, std::span<const std::uint8_t> oldBuffer,
                         int phase, std::span<const std::uint8_t> fileBytes);

}  // namespace files
