#include "transfer/ModuleWrite.h"

#include <array>

#include "core/MessageTexts.h"
#include "core/MyDialogs.h"
#include "link/Protocol.h"
#include "transfer/TransferRules.h"

namespace transfer {

namespace texts = core::texts;
using namespace linklayer;

namespace {
constexpr std::array<std::string_view, 5> WriteTexts = {"", texts::SchreibeA1, texts::SchreibeA2,
                                                        texts::SchreibeB1, texts::SchreibeB2};
}

bool ModuleWrite::Answered(int slot, const std::optional<ModuleLink::ByteReply>& reply) {
    if (reply) return true;
    core::ShowDialog(dialogs_, texts::Zeit2, platform::MsgDlgType::Error);
    NoteFailure(slot, texts::CauseTimeout1);
    return false;
}

void ModuleWrite::DownLoadClick(platform::Control&) {
    failures_.clear();
    open_.reset();
    ClearWhere();
    whereWrites_ = true;
    sentOfSlot_ = {};
    TransferScope scope(app_, link_, c_, hooks_, [this] { return WhereText(); });
    running_ = true;
    scope.OnEnd = [this] { running_ = false; };
    ShowProgressStart(c_);
    // Every slot counts as changed until it is written.
    for (int s = 1; s <= core::SlotCount; ++s)
        state_.Slots[s].Modified = true;
    const core::MemoryPlan plan = PlanOfWrite(state_, c_.A1Schalt.Checked());
    if (!plan.Usable) {
        // Sizes no module reports once it is accepted: nothing is sent.
        core::ShowDialog(dialogs_, texts::Flash1, platform::MsgDlgType::Error);
        NoteFailure(core::SlotA1, texts::CauseMemory1);
        ShowEnd(texts::WriteFail1);
        if (hooks_.ShowMemoryUsage) hooks_.ShowMemoryUsage();
        return;
    }
    std::int64_t sent = 0;
    for (int s = 1; s <= core::SlotCount; ++s) {
        core::SlotPlacement placement = plan.Slots[s];
        if (placement.How == core::SlotPlacement::Kind::Emptied) {
            // The slot was emptied after the cut: its header says so with the settings it has
            // now.
            placement.HeaderFlags = FlagsByte(state_.Slots[s], c_.A1Schalt.Checked());
        }
        if (!WriteSlot(s, placement, plan.SentBytes, sent)) {
            EndOpenSlot();
            break;
        }
        if (placement.How == core::SlotPlacement::Kind::Cut) CutShort(s, plan);
        state_.Slots[s].Modified = false;
    }
    // Every ending passes here.
    ShowEnd(texts::WriteFail1);
    if (hooks_.ShowMemoryUsage) hooks_.ShowMemoryUsage();
}

bool ModuleWrite::EndAcknowledged(int slot, std::int64_t dataBytes, std::uint8_t sum,
                                  bool checkPoint) {
    // A 0 that is the module's 256th byte of the slot, in the data or on its own, is
    // answered twice: with the check byte, then with the end's acknowledgement. Both
    // may come in one batch.
    const std::optional<ModuleLink::ByteReply> reply = link_.AwaitReply();
    if (!Answered(slot, reply)) return false;
    if (!checkPoint) return true;
    if (reply->First != sum) {
        Crc(slot, dataBytes);
        return false;
    }
    return reply->Count >= 2 || Answered(slot, link_.AwaitReply());
}

void ModuleWrite::Crc(int slot, std::int64_t dataBytes) {
    core::ShowDialog(dialogs_, texts::CRC1, platform::MsgDlgType::Error);
    NoteFailure(slot, std::string(texts::CauseCrc1) + " " +
                          std::to_string((dataBytes + CheckInterval - 1) / CheckInterval));
}

bool ModuleWrite::WriteSlot(int slot, const core::SlotPlacement& placement, std::int64_t total,
                            std::int64_t& sent) {
    core::SampleDesc_T& s = state_.Slots[slot];
    c_.Status.SetSimpleText(std::string(WriteTexts[static_cast<std::size_t>(slot)]));
    s.StartBlock = placement.StartBlock;
    // Where the write is, for the report of a line that drops (counted, not worded).
    auto where = [&](std::int64_t k) {
        sentOfSlot_[static_cast<std::size_t>(slot)] = k;
        whereSlot_ = slot;
        whereBytes_ = k;
    };
    where(0);
    // The header, and the module's acknowledgement. From the header on, the module may be
    // inside the slot until its end marker has gone out.
    open_ = OpenSlot{slot, placement.StartBlock, 0};
    link_.BeginWrite();
    if (!Answered(slot, link_.Exchange(EncodeWriteHeader(slot, placement.StartBlock,
                                                         placement.HeaderLength,
                                                         placement.HeaderFlags, false))))
        return false;

    // The data, with a check byte from the module after every 256 bytes.
    const SlotWriteBytes bytes =
        WriteBytesOfSlot(slot, state_.SampleData[slot], state_.ServoTrack, placement);
    const auto k = static_cast<std::int64_t>(bytes.Data.size());
    CheckSum sum;
    for (std::int64_t i = 0; i < k; ++i) {
        const std::uint8_t b = bytes.Data[static_cast<std::size_t>(i)];
        sum.Add(b);
        link_.Send(b);
        if (b == core::EndMarker)
            open_.reset();
        else
            open_->DataBytes = i + 1;
        ++sent;
        where(i + 1);
        c_.Gauge.SetProgress(WriteGauge(sent, total));
        if (b == core::EndMarker)
            return EndAcknowledged(slot, i + 1, sum.Value(), CheckPointAfter(i + 1));
        if (CheckPointAfter(i + 1)) {
            const std::optional<ModuleLink::ByteReply> check = link_.AwaitReply();
            if (!Answered(slot, check)) return false;
            if (check->First != sum.Value()) {
                Crc(slot, i + 1);
                return false;
            }
        }
    }
    // The separate end marker; the module counts it as one more byte of the slot.
    link_.Send(core::EndMarker);
    open_.reset();
    ++sent;
    where(k + 1);
    c_.Gauge.SetProgress(WriteGauge(sent, total));
    return EndAcknowledged(slot, k + 1, sum.Value(), CheckPointAfter(k + 1));
}

void ModuleWrite::EndOpenSlot() {
    if (!open_) return;
    const OpenSlot open = *open_;
    open_.reset();
    // Nothing here is reported: the failure that ended the write was, and a module that
    // does not answer the end marker gets nothing more (the next connect ends the slot).
    const std::optional<ModuleLink::ByteReply> end = link_.Exchange(core::EndMarker);
    if (!end) return;
    // As the 256th byte the 0 is answered twice: the check byte, then the end.
    if (CheckPointAfter(open.DataBytes + 1) && end->Count < 2 && !link_.AwaitReply()) return;
    // The slot holds the data bytes sent, in one phase, as after a cut for a full memory.
    link_.Exchange(EncodeWriteHeader(open.Slot, open.StartBlock,
                                     static_cast<std::int32_t>(open.DataBytes),
                                     TruncatingFlagsByte(state_.Slots[open.Slot]), true));
}

void ModuleWrite::CutShort(int slot, const core::MemoryPlan& plan) {
    // The slots that do not reach the module, named: this one when it lost data, and every
    // later one that held some.
    bool lost = false;
    for (int s = slot; s <= core::SlotCount; ++s)
        if (plan.Slots[s].Loses) {
            NoteFailure(s, texts::CauseMemory1);
            lost = true;
        }
    if (lost) core::ShowDialog(dialogs_, texts::Flash1, platform::MsgDlgType::Error);

    // The slot keeps the k bytes the module took, and its end marker.
    const std::int64_t k = plan.Slots[slot].DataBytes;
    core::SampleDesc_T& s = state_.Slots[slot];
    s.Phase1Len = static_cast<std::int32_t>(k);
    s.Phase2Len = s.Phase3Len = 0;
    s.ThreePhase = false;
    s.TotalLen = static_cast<std::int32_t>(k + 1);
    core::ByteBuffer& data = state_.SampleData[slot];
    if (static_cast<std::int64_t>(data.size()) <= k) data.resize(static_cast<std::size_t>(k + 1));
    data[static_cast<std::size_t>(k)] = core::EndMarker;
    // The later slots are emptied before the cut slot is shown: shown first, the slots
    // together would still look over-full and bring up a memory warning that no longer
    // holds.
    const bool rate8k = s.Rate8k;
    const bool momentary = s.Momentary;
    const bool loop = s.Loop;
    for (int later = slot + 1; later <= core::SlotCount; ++later)
        if (hooks_.ClearSlot) hooks_.ClearSlot(later);
    // Emptying the channel's other slot puts the channel's controls to an empty slot's
    // settings (16 kHz) and takes them into both slots; the cut slot's own settings, which
    // the module now holds, go back to the controls before they are taken in again.
    s.Rate8k = rate8k;
    s.Momentary = momentary;
    s.Loop = loop;
    if (hooks_.ShowSlotModes) hooks_.ShowSlotModes(slot);
    if (hooks_.ApplySlotSettings) hooks_.ApplySlotSettings(slot);
}

}  // namespace transfer
