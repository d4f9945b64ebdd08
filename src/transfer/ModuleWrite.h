#pragma once
// Writing all four slots into the module in one pass ("Nahrát do paměti Brio+"): each slot
// on a fresh flash page from address 0, as a write header, its bytes with a check byte
// from the module after every 256, and its end marker. A1's blocks carry the servo track
// in their first byte. When the memory runs out, the slot is cut short and the later
// slots are emptied, so the window shows what the module holds.

#include <array>
#include <cstdint>

#include "core/ProgramState.h"
#include "link/ModuleLink.h"
#include "platform/Application.h"
#include "platform/Dialogs.h"
#include "transfer/TransferScope.h"

namespace transfer {

class ModuleWrite : private TransferParts {
public:
    using TransferParts::TransferParts;

    void DownLoadClick(platform::Control& sender);
    // True while a write runs (its waits let the window's events through).
    bool Running() const { return running_; }
    // Bytes of a slot (1..4) the last write sent after its header, the end marker included.
    std::int64_t SentOf(int slot) const { return sentOfSlot_[static_cast<std::size_t>(slot)]; }

private:
    enum class SlotEnd { Done, MemoryFull, Failed };
    SlotEnd WriteSlot(int slot, std::int64_t d, std::int64_t total, std::int64_t& sent);
    // lost: the slot itself lost data (more than its end marker did not fit).
    void CutShort(int slot, std::int64_t d, std::int64_t k, bool lost);
    // A wait for the module's reply; false (after Zeit2) when none came in time.
    bool Reply(int slot);
    // The module's answer to the end marker sent as data byte dataBytes; at a check point
    // the check byte comes first. False (reported) on a time-out or a wrong check byte.
    bool EndAcknowledged(int slot, std::int64_t dataBytes, std::uint8_t sum, bool checkPoint);
    void Crc(int slot, std::int64_t dataBytes);

    bool running_ = false;
    std::array<std::int64_t, core::SlotCount + 1> sentOfSlot_{};
};

}  // namespace transfer
