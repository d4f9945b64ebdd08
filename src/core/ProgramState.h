#pragma once
// The program-wide state: the slot table, the sample buffers, the module's memory figures,
// the servo track and the link layer's receive buffer and flags. One instance, owned by
// the main window, lives for the whole run.

#include <array>
#include <cstdint>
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

struct ProgramState {
    OneBased<SampleDesc_T, SlotCount> Slots;
    OneBased<ByteBuffer, SlotCount> SampleData;
    std::int32_t MemorySize = DefaultMemorySize;
    std::int32_t PageSize = DefaultPageSize;
    ByteBuffer WorkBuffer;
    ByteBuffer ServoTrack;
    bool SlidersArmed = false;
    platform::Rect PaintRect;
    bool FirstPaint = true;

    std::array<std::uint8_t, 256> RxBuffer{};
    std::int32_t RxCount = 0;
    bool CaptureOn = false;
    bool ReplyArrived = false;
    std::uint8_t LastByte = 0;
    bool TimedOut = false;

    // The user's decimal separator, read from the locale at start-up.
    char DecimalSeparator = '.';
};

}  // namespace core
