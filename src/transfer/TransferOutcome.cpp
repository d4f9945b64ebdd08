/*
 * Turns a transfer's slot-by-slot figures into the verdicts and status-bar text the window shows.
 * FailedSlot and LostData read only the slot outcomes and the Unusable flag. Failures walks the
 * slots A1 to B2 and builds one line per slot that failed or lost data. End uses the lost-port
 * text when the port failed, and otherwise Status over those lines and any extra ones.
 */
#include "transfer/TransferOutcome.h"

#include "core/MessageTexts.h"
#include "transfer/TransferScope.h"
#include "transfer/TransferTexts.h"

namespace transfer {

namespace texts = core::texts;

int TransferOutcome::FailedSlot() const {
    // The first failing slot in A1..B2 order, so a later failure is never the one reported.
    for (int s = 1; s <= core::SlotCount; ++s)
        if (Of(s).Failed()) return s;
    return 0;
}

bool TransferOutcome::LostData() const {
    // An unusable plan sent nothing, yet it counts as lost data although no slot outcome records a
    // loss.
    if (Unusable) return true;
    // Loses alone is not enough: a slot whose planned cut or emptying the write never reached
    // (still NotReached after an earlier failure) did not lose its data.
    for (const SlotOutcome& s : Slots)
        if (s.Loses &&
            (s.Result == SlotOutcome::Kind::Cut || s.Result == SlotOutcome::Kind::Emptied))
            return true;
    return false;
}

std::vector<std::string> OutcomeTexts::Failures(const TransferOutcome& outcome,
                                                Operation operation) {
    std::vector<std::string> failures;
    auto note = [&failures](int slot, std::string_view cause) {
        failures.push_back(messages::SlotFailure(SlotName(slot), cause));
    };
    // The refused plan is charged to A1, as no slot had room.
    if (outcome.Unusable) note(core::SlotA1, texts::CauseMemory1);
    std::string unread;
    for (int s = 1; s <= core::SlotCount; ++s) {
        const SlotOutcome& o = outcome.Of(s);
        switch (o.Result) {
            // The cut slot notes itself and every later losing slot; the later Emptied slots then
            // break without a line, so each slot is named once. Example: A2 cut losing data, B1
            // empty, B2 holding data gives lines for A2 and B2.
            case SlotOutcome::Kind::Cut:
                // The slot where the memory ran out names itself, when it lost data, and
                // every later slot that lost what it held.
                for (int t = s; t <= core::SlotCount; ++t)
                    if (outcome.Of(t).Loses) note(t, texts::CauseMemory1);
                break;
            case SlotOutcome::Kind::TimedOut:
                note(s, texts::CauseTimeout1);
                break;
            case SlotOutcome::Kind::CheckByteWrong:
                note(s, messages::CrcAt(o.At));
                break;
            case SlotOutcome::Kind::Damaged:
                note(s, texts::CauseDamaged1);
                break;
            case SlotOutcome::Kind::LineLost:
                note(s, texts::CauseLost1);
                break;
            case SlotOutcome::Kind::NotReached:
                // Only a read lists the slots it skipped after a failure, gathered into one line
                // such as "B1, B2".
                if (operation == Operation::Read && outcome.FailedSlot() != 0)
                    unread += std::string(unread.empty() ? std::string_view()
                                                         : messages::SlotListSeparator) +
                              std::string(SlotName(s));
                break;
            case SlotOutcome::Kind::Whole:
            case SlotOutcome::Kind::Emptied:
            case SlotOutcome::Kind::Skipped:
                break;
        }
    }
    if (!unread.empty()) failures.push_back(messages::SlotFailure(unread, texts::CauseNotRead1));
    return failures;
}

std::string OutcomeTexts::Status(std::string_view failurePrefix,
                                 const std::vector<std::string>& failures) {
    if (failures.empty()) return std::string(texts::Ok1);
    return messages::FailureStatus(failurePrefix, failures);
}

std::string OutcomeTexts::LineLost(const TransferOutcome& outcome, Operation operation) {
    std::string text(PortLostText);
    const int s = outcome.FailedSlot();
    if (s == 0) return text;
    text += SlotName(s);
    const std::int64_t bytes = outcome.Of(s).Bytes;
    // A write counts from the slot's header on; a read names the bytes once a block came.
    if (operation == Operation::Write)
        text += messages::LostAfterWritten(bytes);
    else if (operation == Operation::Read && bytes > 0)
        text += messages::LostAfterRead(bytes);
    return text;
}

std::string_view OutcomeTexts::FailurePrefix(Operation operation) {
    switch (operation) {
        case Operation::Write:
            return texts::WriteFail1;
        case Operation::Read:
            return texts::ReadFail1;
        case Operation::Verify:
            break;
    }
    // Verify, and any value outside the switch, gets the verify prefix.
    return texts::VerifyFail1;
}

std::string OutcomeTexts::End(const TransferOutcome& outcome, Operation operation,
                              const std::vector<std::string>& more) {
    // A lost port replaces the whole failure list, `more` included.
    if (outcome.LineLost()) return LineLost(outcome, operation);
    std::vector<std::string> failures = Failures(outcome, operation);
    failures.insert(failures.end(), more.begin(), more.end());
    return Status(FailurePrefix(operation), failures);
}

}  // namespace transfer
