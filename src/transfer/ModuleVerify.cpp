#include "transfer/ModuleVerify.h"

#include <algorithm>
#include <cstdio>

#include "core/MessageTexts.h"
#include "core/MyDialogs.h"
#include "link/Protocol.h"
#include "transfer/TransferRules.h"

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
    std::string line = std::string(SlotName(slot)) + ": ";
    switch (v.Result) {
        case SlotVerdict::Kind::Match:
            return line + "souhlasí";
        case SlotVerdict::Kind::HeaderDiffers:
            return line + "hlavička se liší (" + v.Field + "): zapsáno by bylo " +
                   std::to_string(v.Expected) + ", v modulu je " + std::to_string(v.Found);
        case SlotVerdict::Kind::DataDiffers:
            return line + "liší se na adrese " + Hex(v.Address, 6) + " (" +
                   std::to_string(v.Address) + "): zapsáno by bylo " + Hex(v.Expected, 2) +
                   ", v modulu je " + Hex(v.Found, 2);
        case SlotVerdict::Kind::NotWritten:
            return line + "zápis by sem nedošel (paměť vyčerpána)";
        case SlotVerdict::Kind::DoesNotFit:
            return line + "vzorek se nevejde do paměti modulu (zápis by ho zkrátil)";
        case SlotVerdict::Kind::ReadNeverEnds:
            return line + "čtení z modulu nekončí (data vzorku poškozena)";
        case SlotVerdict::Kind::NotChecked:
            break;
    }
    return line + "neověřeno";
}

static bool Matches(const SlotVerdict& v) {
    return v.Result == SlotVerdict::Kind::Match || v.Result == SlotVerdict::Kind::NotWritten;
}

bool ModuleVerify::AllMatch() const {
    return std::all_of(result_.begin(), result_.end(), Matches);
}

bool ModuleVerify::Verify() {
    result_ = {};
    failures_.clear();
    ClearWhere();
    TransferScope scope(app_, link_, c_, hooks_, [this] { return WhereText(); });
    ShowProgressStart(c_);
    // The write's plan: where each slot goes and what its header carries.
    const core::MemoryPlan plan = PlanOfWrite(state_, c_.A1Schalt.Checked());
    for (int s = 1; s <= core::SlotCount; ++s) {
        const core::SlotPlacement& placement = plan.Slots[s];
        if (!plan.Usable || placement.How == core::SlotPlacement::Kind::Emptied) {
            result_[static_cast<std::size_t>(s - 1)].Result = Loaded(state_.Slots[s])
                                                                  ? SlotVerdict::Kind::DoesNotFit
                                                                  : SlotVerdict::Kind::NotWritten;
            continue;
        }
        whereSlot_ = s;
        if (!VerifySlot(s, placement)) {
            ShowEnd(texts::VerifyFail1);
            return false;
        }
    }
    for (int s = 1; s <= core::SlotCount; ++s)
        if (!Matches(result_[static_cast<std::size_t>(s - 1)])) NoteFailure(s, "nesouhlasí");
    ShowEnd(texts::VerifyFail1);
    return true;
}

bool ModuleVerify::VerifySlot(int slot, const core::SlotPlacement& placement) {
    SlotVerdict& verdict = result_[static_cast<std::size_t>(slot - 1)];
    c_.Status.SetSimpleText(std::string(ReadingText(slot)));
    c_.Gauge.SetProgress(0);

    // What the write sends: its header fields and the bytes from its start up to the end
    // marker.
    const SlotWriteBytes sent =
        WriteBytesOfSlot(slot, state_.SampleData[slot], state_.ServoTrack, placement);
    std::vector<std::uint8_t> expected = sent.Data;
    if (sent.SeparateEnd) expected.push_back(core::EndMarker);
    const std::int64_t d = placement.Start;
    const std::int32_t startBlock = placement.StartBlock;
    const std::int32_t length = placement.HeaderLength;
    const std::uint8_t flags = placement.HeaderFlags;

    // A read that did not come as it should ends the verify: what came is no measure of
    // the module. A module that answered wrongly hears the end of the read.
    auto fail = [&](ModuleLink::ReadAnswer answer) {
        if (answer == ModuleLink::ReadAnswer::TimedOut) {
            core::ShowDialog(dialogs_, texts::Zeit2, platform::MsgDlgType::Error);
            NoteFailure(slot, texts::CauseTimeout1);
        } else {
            core::ShowDialog(dialogs_, texts::Samp2, platform::MsgDlgType::Error);
            NoteFailure(slot, texts::CauseDamaged1);
            link_.Send(CmdEndRead);
        }
        link_.EndRead();
        return false;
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
        c_.Gauge.SetProgress(ReadGauge(n, wanted));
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
    } fields[] = {{"začátek bloku", startBlock, header.StartBlock},
                  {"délka", length, header.Length},
                  {"příznaky", flags, header.Flags}};
    for (const auto& f : fields)
        if (f.Expected != f.Found) {
            verdict = {SlotVerdict::Kind::HeaderDiffers, f.Name, 0, f.Expected, f.Found};
            return true;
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
            return true;
        }
    }
    verdict.Result = neverEnds         ? SlotVerdict::Kind::ReadNeverEnds
                     : placement.Loses ? SlotVerdict::Kind::DoesNotFit
                                       : SlotVerdict::Kind::Match;
    return true;
}

void ModuleVerify::MIVerifyClick(platform::Control&) {
    if (!Verify()) return;
    std::string text;
    for (int s = 1; s <= core::SlotCount; ++s)
        text += (s > 1 ? "\r" : "") + VerdictText(s, result_[static_cast<std::size_t>(s - 1)]);
    core::ShowDialog(dialogs_, text,
                     AllMatch() ? platform::MsgDlgType::Information : platform::MsgDlgType::Error);
}

}  // namespace transfer
