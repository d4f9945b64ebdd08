#include "transfer/ModuleVerify.h"

#include <algorithm>
#include <cstdio>

#include "core/MessageTexts.h"
#include "core/MyDialogs.h"
#include "link/Protocol.h"
#include "transfer/TransferRules.h"
#include "transfer/TransferTexts.h"
#include "transfer/TransferView.h"

namespace transfer {

namespace texts = core::texts;
using namespace linklayer;

namespace {

std::string Hex(std::int64_t value, int digits) {
    char text[24];
    std::snprintf(text, sizeof text, "0x%0*llX", digits, static_cast<long long>(value));
    return text;
}

bool Loaded(const core::SampleDesc_T& slot) {
    return slot.Used && slot.Phase1Len > 0;
}

}  // namespace

std::string VerdictText(int slot, const SlotVerdict& v) {
    std::string line = messages::VerdictHead(SlotName(slot));
    switch (v.Result) {
        case SlotVerdict::Kind::Match:
            return line + messages::VerdictMatch1;
        case SlotVerdict::Kind::HeaderDiffers:
            return line + messages::VerdictHeader(v.Field, v.Expected, v.Found);
        case SlotVerdict::Kind::DataDiffers:
            return line + messages::VerdictData(Hex(v.Address, 6), v.Address, Hex(v.Expected, 2),
                                                Hex(v.Found, 2));
        case SlotVerdict::Kind::NotWritten:
            return line + messages::VerdictNotWritten1;
        case SlotVerdict::Kind::DoesNotFit:
            return line + messages::VerdictDoesNotFit1;
        case SlotVerdict::Kind::ReadNeverEnds:
            return line + messages::VerdictNeverEnds1;
        case SlotVerdict::Kind::NotChecked:
            break;
    }
    return line + messages::VerdictNotChecked1;
}

static bool Matches(const SlotVerdict& v) {
    return v.Result == SlotVerdict::Kind::Match || v.Result == SlotVerdict::Kind::NotWritten;
}

bool VerifyOutcome::AllMatch() const {
    return Completed() && std::all_of(Verdicts.begin(), Verdicts.end(), Matches);
}

VerifyOutcome ModuleVerify::Verify(TransferObserver* observer) {
    VerifyOutcome& result = last_;
    result = {};
    result.Reads = Run([&](TransferOutcome& outcome, int& current) {
        // The write's plan: where each slot goes and what its header carries.
        const core::MemoryPlan plan = PlanOfWrite(state_, state_.A1Switch);
        for (int s = 1; s <= core::SlotCount; ++s) {
            const core::SlotPlacement& placement = plan.Slots[s];
            SlotVerdict& verdict = result.Verdicts[static_cast<std::size_t>(s - 1)];
            if (!plan.Usable || placement.How == core::SlotPlacement::Kind::Emptied) {
                verdict.Result = Loaded(state_.Slots[s]) ? SlotVerdict::Kind::DoesNotFit
                                                         : SlotVerdict::Kind::NotWritten;
                outcome.Of(s).Result = SlotOutcome::Kind::Emptied;
                continue;
            }
            current = s;
            if (observer) observer->SlotBegins(s);
            VerifySlot(s, placement, verdict, outcome.Of(s), observer);
            if (observer) observer->SlotEnds(s, outcome.Of(s));
            if (outcome.Of(s).Failed()) return;
        }
    });
    return result;
}

void ModuleVerify::VerifySlot(int slot, const core::SlotPlacement& placement, SlotVerdict& verdict,
                              SlotOutcome& outcome, TransferObserver* observer) {
    // What the write sends: its header fields and the bytes from its start up to the end
    // marker.
    SlotWriteBytes sent =
        WriteBytesOfSlot(slot, state_.SampleData[slot], state_.ServoTrack, placement);
    std::vector<std::uint8_t> expected = std::move(sent.Data);
    if (sent.SeparateEnd) expected.push_back(core::EndMarker);
    const std::int64_t d = placement.Start;
    const std::int32_t startBlock = placement.StartBlock;
    const std::int32_t length = placement.HeaderLength;
    const std::uint8_t flags = placement.HeaderFlags;

    // A read that did not come as it should ends the verify: what came is no measure of
    // the module. A module that answered wrongly hears the end of the read.
    auto fail = [&](ModuleLink::ReadAnswer answer) {
        if (answer == ModuleLink::ReadAnswer::TimedOut) {
            outcome.Result = SlotOutcome::Kind::TimedOut;
        } else {
            outcome.Result = SlotOutcome::Kind::Damaged;
            link_.Send(CmdEndRead);
        }
        link_.EndRead();
    };

    // The header, as a read asks for it.
    const ModuleLink::HeaderReply reply = link_.ReadSlotHeader(slot);
    if (reply.Result != ModuleLink::ReadAnswer::Ok) return fail(reply.Result);
    const SlotHeaderReply& header = reply.Header;

    // The module's bytes from its start block, into a scratch buffer. The read asks for no
    // more blocks than the expected bytes need and never more than the memory holds, so a
    // module that never ends its read still ends this one.
    std::vector<std::uint8_t> found;
    found.reserve(expected.size() + BlockDataLength);
    link_.BeginBlocks();
    const auto wanted = static_cast<std::int64_t>(expected.size());
    const std::int64_t limit = std::max<std::int32_t>(state_.MemorySize, BlockDataLength);
    bool neverEnds = false;
    for (std::int64_t n = 0;;) {
        const ModuleLink::BlockReply block = link_.NextBlock();
        if (block.Result != ModuleLink::ReadAnswer::Ok) return fail(block.Result);
        found.insert(found.end(), block.Data.begin(), block.Data.end());
        ++n;
        outcome.Bytes = n * BlockDataLength;
        if (observer) observer->Progress(slot, outcome.Bytes, wanted);
        if (!BlockContinues(block.Data.back())) break;
        // The block that holds the slot's end marker ends the read of a sound module; one
        // that still announces more is as damaged as a read that never ends.
        if (n * BlockDataLength >= wanted || n * BlockDataLength >= limit) {
            neverEnds = true;
            link_.Send(CmdEndRead);
            break;
        }
    }
    // Nothing may follow the last block, nor the end of the read.
    if (!link_.ReadEndsQuietly()) return fail(ModuleLink::ReadAnswer::Damaged);
    link_.EndRead();

    // The header first: with another start block the bytes come from elsewhere.
    const struct {
        const char* Name;
        std::int64_t Expected;
        std::int64_t Found;
    } fields[] = {{messages::HeaderStart1, startBlock, header.StartBlock},
                  {messages::HeaderLength1, length, header.Length},
                  {messages::HeaderFlags1, flags, header.Flags}};
    for (const auto& f : fields)
        if (f.Expected != f.Found) {
            verdict = {SlotVerdict::Kind::HeaderDiffers, f.Name, 0, f.Expected, f.Found};
            outcome.Result = SlotOutcome::Kind::Whole;
            return;
        }
    // Past what the module sent it holds nothing: a read shows zeros there.
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const std::uint8_t have = i < found.size() ? found[i] : 0;
        if (have != expected[i]) {
            verdict = {SlotVerdict::Kind::DataDiffers,
                       {},
                       d + static_cast<std::int64_t>(i),
                       expected[i],
                       have};
            outcome.Result = SlotOutcome::Kind::Whole;
            return;
        }
    }
    verdict.Result = neverEnds         ? SlotVerdict::Kind::ReadNeverEnds
                     : placement.Loses ? SlotVerdict::Kind::DoesNotFit
                                       : SlotVerdict::Kind::Match;
    outcome.Result = SlotOutcome::Kind::Whole;
}

void ModuleVerify::MIVerifyClick(platform::Control&) {
    VerifyOutcome result;
    {
        TransferScope scope(app_, c_, hooks_);
        ShowProgressStart(c_);
        TransferView view(c_, dialogs_, Operation::Verify);
        result = Verify(&view);
        std::vector<std::string> differ;
        if (result.Completed())
            for (int s = 1; s <= core::SlotCount; ++s)
                if (!Matches(result.Verdicts[static_cast<std::size_t>(s - 1)]))
                    differ.push_back(messages::SlotDiffers(SlotName(s)));
        RenderOutcome(c_, dialogs_, scope, result.Reads, Operation::Verify, differ);
    }
    if (!result.Completed()) return;
    std::string text;
    for (int s = 1; s <= core::SlotCount; ++s)
        text +=
            (s > 1 ? "\r" : "") + VerdictText(s, result.Verdicts[static_cast<std::size_t>(s - 1)]);
    core::ShowDialog(
        dialogs_, text,
        result.AllMatch() ? platform::MsgDlgType::Information : platform::MsgDlgType::Error);
}

}  // namespace transfer
