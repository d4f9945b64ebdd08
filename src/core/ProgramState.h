#pragma once
// The program-wide state: the slot table, the sample buffers, the module's memory figures
// and the servo track. One instance, owned by the main window, lives for the whole run.
// (What the serial link receives is the link's own: linklayer::ModuleLink.)

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "core/OneBased.h"
#include "core/SampleDesc.h"
#include "platform/Control.h"

namespace core {

constexpr std::int32_t DefaultMemorySize = 1048576;
constexpr std::int32_t DefaultPageSize = 4096;
constexpr int ServoPointCount = 19;
// The module's address unit, and the servo track's block: one entry per 256 bytes.
constexpr int BlockSize = 256;

using ByteBuffer = std::vector<std::uint8_t>;

// The largest memory a module can have: a slot's 16-bit start block reaches 65536 blocks.
// Nothing a module holds or the program keeps for it (a slot, a set's slot, a decoded sound)
// is longer than this.
constexpr std::int64_t MaxMemoryBytes = std::int64_t{65536} * BlockSize;

// The servo track's entries: one per block of the default memory at start-up, and at most
// one per block of the largest memory.
constexpr std::size_t DefaultServoTrackEntries = DefaultMemorySize / BlockSize;
constexpr std::size_t MaxServoTrackEntries = MaxMemoryBytes / BlockSize;
// The servo value a block of A1 carries when the track has no entry of its own for it: the
// track's last value, or the rest value when the track is empty.
constexpr std::uint8_t ServoRestValue = 127;
inline std::uint8_t ServoValueOfBlock(std::span<const std::uint8_t> track, std::size_t block) {
    if (track.empty()) return ServoRestValue;
    return block < track.size() ? track[block] : track.back();
}
// Makes the track hold at least `entries` entries (never more than MaxServoTrackEntries).
// The new entries take the value a write already sends for those blocks, so a longer track
// changes nothing in the module.
inline void GrowServoTrack(ByteBuffer& track, std::int64_t entries) {
    const auto wanted = static_cast<std::size_t>(
        std::clamp<std::int64_t>(entries, 0, static_cast<std::int64_t>(MaxServoTrackEntries)));
    if (track.size() < wanted) track.resize(wanted, ServoValueOfBlock(track, track.size()));
}

struct ProgramState {
    OneBased<SampleDesc_T, SlotCount> Slots;
    OneBased<ByteBuffer, SlotCount> SampleData;
    std::int32_t MemorySize = DefaultMemorySize;
    std::int32_t PageSize = DefaultPageSize;
    ByteBuffer WorkBuffer;
    ByteBuffer ServoTrack;
    // A1's output: a switch, else a servo (the "Spínač" and "Servo" buttons show it).
    bool A1Switch = false;
    bool SlidersArmed = false;
    platform::Rect PaintRect;
    bool FirstPaint = true;

    // The user's decimal separator, read from the locale at start-up.
    char DecimalSeparator = '.';
};

}  // namespace core
