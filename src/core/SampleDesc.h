#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "platform/Canvas.h"

namespace core {

constexpr int SlotCount = 4;
// The slots' names, by slot number - 1.
constexpr std::array<const char*, SlotCount> SlotNames = {"A1", "A2", "B1", "B2"};
// Slot numbers.
constexpr int SlotA1 = 1;
constexpr int SlotA2 = 2;
constexpr int SlotB1 = 3;
constexpr int SlotB2 = 4;

// Sample rates of the module, in samples per second.
constexpr int Rate16k = 15625;
constexpr int Rate8k = 7812;

// Bytes of the module's sample format: 0 ends a sample, 255 separates phases; only 1..254
// are sample values.
constexpr std::uint8_t EndMarker = 0;
constexpr std::uint8_t PhaseSeparator = 255;

// One sample slot of the module.
struct SampleDesc_T {
    std::string Phase1File;
    std::string Phase2File;
    std::string Phase3File;
    bool Used = false;
    bool Modified = false;
    bool Loop = false;
    bool ThreePhase = false;
    bool Rate8k = false;
    bool Momentary = false;
    bool TrackFromFile = false;
    std::int32_t Phase1Len = 0;
    std::int32_t Phase2Len = 0;
    std::int32_t Phase3Len = 0;
    std::int32_t StartBlock = 0;
    std::int32_t TotalLen = 0;
    platform::Bitmap Wave;
};

// A slot's mode, as its "Mód" group lists them (the item index is the value): no loop, a
// loop, or three phases (an intro, a loop and an end).
enum class SlotMode { None = 0, Loop = 1, ThreePhases = 2 };
inline SlotMode ModeOf(const SampleDesc_T& slot) {
    return slot.ThreePhase ? SlotMode::ThreePhases : slot.Loop ? SlotMode::Loop : SlotMode::None;
}
inline void SetMode(SampleDesc_T& slot, SlotMode mode) {
    slot.Loop = mode != SlotMode::None;
    slot.ThreePhase = mode == SlotMode::ThreePhases;
}
// The mode group's item for a mode, and the mode of an item (none for an item outside).
inline int ModeItem(SlotMode mode) {
    return static_cast<int>(mode);
}
inline SlotMode ModeOfItem(int item) {
    return item == 1 ? SlotMode::Loop : item == 2 ? SlotMode::ThreePhases : SlotMode::None;
}

// The sample values a slot plays: phase 1, plus phases 2 and 3 when it has three phases.
inline std::int64_t SampleBytes(const SampleDesc_T& slot) {
    std::int64_t n = slot.Phase1Len;
    if (slot.ThreePhase) n += static_cast<std::int64_t>(slot.Phase2Len) + slot.Phase3Len;
    return n;
}

// A slot whose sound is only here: it holds data that changed since the last write to the
// module or read from it. Replacing it (a read, quitting) asks first.
inline bool HoldsUnsavedChanges(const SampleDesc_T& slot) {
    return slot.Modified && slot.Phase1Len > 0;
}

// The channel's first slot (1 or 3) of a slot.
constexpr int ChannelFirstSlot(int slot) {
    return slot <= 2 ? 1 : 3;
}

}  // namespace core
