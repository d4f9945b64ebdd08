#pragma once
// Writing all four slots into the module in one pass ("Nahrát do paměti Brio+"): each slot
// where the memory plan puts it, as a write header, its bytes with a check byte from the
// module after every 256, and its end marker. A1's blocks carry the servo track in their
// first byte. When the memory runs out, the slot is cut short and the later slots are
// emptied, in the module and in the window alike, so the window shows what the module
// holds and every header in the module says what this write placed.

#include <cstdint>
#include <optional>

#include "core/MemoryPlan.h"
#include "core/ProgramState.h"
#include "link/ModuleLink.h"
#include "platform/Application.h"
#include "platform/Dialogs.h"
#include "transfer/TransferScope.h"

namespace transfer {

class ModuleWrite : private TransferParts {
public:
    using TransferParts::TransferParts;

    // Writes the four slots as the memory plan places them; progress to the observer (may
    // be null). Shows nothing.
    TransferOutcome Write(TransferObserver* observer = nullptr);
    // The button: the write in the window, its progress on the gauge, its outcome in the
    // status bar and dialogs.
    void DownLoadClick(platform::Control& sender);
    // True while a write runs (its waits let the window's events through).
    bool Running() const { return running_; }

private:
    // The slot's header, bytes and end marker as the plan places it. Fills the slot's
    // outcome: its bytes as they go, and a failure of the module's answers.
    bool WriteSlot(int slot, const core::SlotPlacement& placement, SlotOutcome& outcome,
                   TransferObserver* observer);
    // After a cut: the slot keeps what the module took, the later slots are emptied.
    void CutShort(int slot, const core::MemoryPlan& plan);
    // False (the slot timed out) when the module's reply did not come in time.
    static bool Answered(const std::optional<linklayer::ModuleLink::ByteReply>& reply,
                         SlotOutcome& outcome);
    // The module's answer to the end marker sent as data byte dataBytes; at a check point
    // the check byte comes first.
    bool EndAcknowledged(std::int64_t dataBytes, std::uint8_t sum, bool checkPoint,
                         SlotOutcome& outcome);
    // After a failure that left the line working (a wrong check byte, a time-out): the slot
    // under way, if its end marker was not sent, is ended in the module with one, under a
    // header that says what it then holds. Otherwise the module would take every later
    // byte, the next write's and the next connect's included, as more of that slot.
    void EndOpenSlot();

    // The slot whose header went out and whose end marker has not: where it starts, and
    // the data bytes sent for it so far.
    struct OpenSlot {
        int Slot = 0;
        std::int32_t StartBlock = 0;
        std::int64_t DataBytes = 0;
    };
    std::optional<OpenSlot> open_;
    bool running_ = false;
};

}  // namespace transfer
