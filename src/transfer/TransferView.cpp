/*
 * Shows a running transfer in the window and then its result. SlotBegins puts each slot's status
 * text up, Progress moves the gauge, and SlotEnds opens a failed slot's dialog as soon as that
 * slot ends. RenderOutcome then writes the final line to the status bar. For a lost port it hands
 * the line to the scope instead, and the scope's destructor shows it. before_ adds up the bytes of
 * the finished slots, so that a write's gauge runs across the whole write.
 */
#include "transfer/TransferView.h"

#include <array>
#include <string_view>

#include "core/MessageTexts.h"
#include "core/MyDialogs.h"
#include "link/Protocol.h"
#include "transfer/TransferRules.h"

namespace transfer {

namespace texts = core::texts;

namespace {
// Entry 0 is empty so that slot numbers 1 to 4 index directly. SlotBegins does no range check, so
// a write's slot must be 0 to 4.
constexpr std::array<std::string_view, 5> WriteTexts = {"", texts::SchreibeA1, texts::SchreibeA2,
                                                        texts::SchreibeB1, texts::SchreibeB2};
}

void TransferView::SlotBegins(int slot) {
    switch (operation_) {
        case Operation::Write:
            c_.Status.SetSimpleText(std::string(WriteTexts[static_cast<std::size_t>(slot)]));
            break;
        case Operation::Read:
            c_.Status.SetSimpleText(std::string(ReadingText(slot)));
            // A read resets the whole progress group (caption, gauge and colour) for each slot,
            // while a verify only sets the gauge back to 0.
            ShowProgressStart(c_);
            break;
        case Operation::Verify:
            c_.Status.SetSimpleText(std::string(ReadingText(slot)));
            c_.Gauge.SetProgress(0);
            break;
    }
}

// A write measures against the whole write. For example, with before_ 1000, bytes 500 and total_
// 3000, WriteGauge(1500, 3000) gives 50. A read or verify measures per slot, counted in whole
// blocks.
void TransferView::Progress(int, std::int64_t bytes, std::int64_t total) {
    if (operation_ == Operation::Write)
        c_.Gauge.SetProgress(WriteGauge(before_ + bytes, total_));
    else
        c_.Gauge.SetProgress(ReadGauge(bytes / linklayer::BlockDataLength, total));
}

void TransferView::SlotEnds(int, const SlotOutcome& outcome) {
    // Added up for every operation, but only the write's gauge reads it.
    before_ += outcome.Bytes;
    auto error = [this](std::string_view text) {
        core::ShowDialog(dialogs_, text, platform::MsgDlgType::Error);
    };
    switch (outcome.Result) {
        case SlotOutcome::Kind::Whole:
            if (operation_ == Operation::Read) c_.Status.SetSimpleText(std::string(texts::Daten1));
            break;
        case SlotOutcome::Kind::Cut:
            // A cut slot warns only when it or a later slot loses data.
            if (outcome.Loses || outcome.LaterLose) error(texts::Flash1);
            break;
        case SlotOutcome::Kind::TimedOut:
            error(texts::Zeit2);
            break;
        case SlotOutcome::Kind::CheckByteWrong:
            error(texts::CRC1);
            break;
        case SlotOutcome::Kind::Damaged:
            error(texts::Samp2);
            break;
        // These cases have no dialog. A lost port reaches the status line through the scope at the
        // end.
        case SlotOutcome::Kind::Emptied:
        case SlotOutcome::Kind::LineLost:
        case SlotOutcome::Kind::NotReached:
        case SlotOutcome::Kind::Skipped:
            break;
    }
}

void RenderOutcome(TransferControls& c, platform::Dialogs& dialogs, TransferScope& scope,
                   const TransferOutcome& outcome, Operation operation,
                   const std::vector<std::string>& more) {
    if (outcome.Unusable) core::ShowDialog(dialogs, texts::Flash1, platform::MsgDlgType::Error);
    const std::string text = OutcomeTexts::End(outcome, operation, more);
    // The scope shows this text when it ends, with the memory usage in place of the plain memory
    // figures.
    if (outcome.LineLost())
        scope.EndedByLostLine(text);
    else
        c.Status.SetSimpleText(text);
}

}  // namespace transfer
