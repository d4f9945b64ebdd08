#pragma once
// The window's side of a transfer: its progress on the gauge and in the status bar while it
// runs, and its outcome in dialogs and the status bar when it has ended. The one place where
// a transfer's outcome becomes the window's texts.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/Dialogs.h"
#include "transfer/TransferOutcome.h"
#include "transfer/TransferScope.h"

namespace transfer {

// A slot that ends with a failure gets its dialog at once, as the program has always shown
// them (a full memory, a time-out, a wrong check byte, damaged data; a lost port has said so
// itself), before the window shows the slot anew.
class TransferView : public TransferObserver {
public:
    TransferView(TransferControls& controls, platform::Dialogs& dialogs, Operation operation)
        : c_(controls), dialogs_(dialogs), operation_(operation) {}

    void TransferBegins(std::int64_t totalBytes) override { total_ = totalBytes; }
    void SlotBegins(int slot) override;
    void Progress(int slot, std::int64_t bytes, std::int64_t total) override;
    void SlotEnds(int slot, const SlotOutcome& outcome) override;

private:
    TransferControls& c_;
    platform::Dialogs& dialogs_;
    Operation operation_;
    // A write's gauge runs over the whole write: its bytes, and those of the slots before.
    std::int64_t total_ = 0;
    std::int64_t before_ = 0;
};

// The outcome in the window, once the transfer has ended (each slot's failure had its dialog
// as the slot ended): the memory warning of a write that sent nothing, then the status bar:
// "Ok.", the failures, or the lost line. `more` are failures of the operation's own (a
// verify's slots that differ).
void RenderOutcome(TransferControls& c, platform::Dialogs& dialogs, TransferScope& scope,
                   const TransferOutcome& outcome, Operation operation,
                   const std::vector<std::string>& more = {});

}  // namespace transfer
