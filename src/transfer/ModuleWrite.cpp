#include "transfer/ModuleWrite.h"

#include <algorithm>
#include <cstring>

#include "link/Protocol.h"
#include "transfer/TransferRules.h"
#include "transfer/TransferView.h"

namespace transfer {

using namespace linklayer;

bool ModuleWrite::Answered(const std::optional<ModuleLink::ByteReply>& reply,
                           SlotOutcome& outcome) {
    if (reply) return true;
    outcome.Result = SlotOutcome::Kind::TimedOut;
    return false;
}

TransferOutcome ModuleWrite::Write(TransferObserver* observer) {
    open_.reset();
    running_ = true;
    struct Running {
        bool& on;
        ~Running() { on = false; }
    } runningEnds{running_};
    // Every slot counts as changed until it is written.
    for (int s = 1; s <= core::SlotCount; ++s)
        state_.Slots[s].Modified = true;
    return Run([&](TransferOutcome& outcome, int& current) {
        const core::MemoryPlan plan = PlanOfWrite(state_, state_.A1Switch);
        if (!plan.Usable) {
            // Sizes no module reports once it is accepted: nothing is sent.
            outcome.Unusable = true;
            return;
        }
        if (observer) observer->TransferBegins(plan.SentBytes);
        for (int s = 1; s <= core::SlotCount; ++s) {
            outcome.Of(s).Loses = plan.Slots[s].Loses;
            for (int t = s + 1; t <= core::SlotCount; ++t)
                outcome.Of(s).LaterLose = outcome.Of(s).LaterLose || plan.Slots[t].Loses;
        }
        for (int s = 1; s <= core::SlotCount; ++s) {
            core::SlotPlacement placement = plan.Slots[s];
            SlotOutcome& slot = outcome.Of(s);
            if (placement.How == core::SlotPlacement::Kind::Emptied) {
                // The slot was emptied after the cut: its header says so with the settings it
                // has now.
                placement.HeaderFlags = FlagsByte(state_.Slots[s], state_.A1Switch);
            }
            current = s;
            if (observer) observer->SlotBegins(s);
            if (!WriteSlot(s, placement, slot, observer)) {
                if (observer) observer->SlotEnds(s, slot);
                EndOpenSlot();
                return;
            }
            slot.Result = placement.How == core::SlotPlacement::Kind::Cut ? SlotOutcome::Kind::Cut
                          : placement.How == core::SlotPlacement::Kind::Emptied
                              ? SlotOutcome::Kind::Emptied
                              : SlotOutcome::Kind::Whole;
            if (slot.Result == SlotOutcome::Kind::Cut) slot.At = placement.DataBytes;
            if (observer) observer->SlotEnds(s, slot);
            if (slot.Result == SlotOutcome::Kind::Cut) CutShort(s, plan);
            state_.Slots[s].Modified = false;
        }
    });
}

void ModuleWrite::DownLoadClick(platform::Control&) {
    TransferScope scope(app_, c_, hooks_);
    ShowProgressStart(c_);
    TransferView view(c_, dialogs_, Operation::Write);
    const TransferOutcome outcome = Write(&view);
    RenderOutcome(c_, dialogs_, scope, outcome, Operation::Write);
    if (hooks_.ShowMemoryUsage && !outcome.LineLost()) hooks_.ShowMemoryUsage();
}

bool ModuleWrite::EndAcknowledged(std::int64_t dataBytes, std::uint8_t sum, bool checkPoint,
                                  SlotOutcome& outcome) {
    // A 0 that is the module's 256th byte of the slot, in the data or on its own, is
    // answered twice: with the check byte, then with the end's acknowledgement. Both
    // may come in one batch.
    const std::optional<ModuleLink::ByteReply> reply = link_.AwaitReply();
    if (!Answered(reply, outcome)) return false;
    if (!checkPoint) return true;
    if (reply->First != sum) {
        outcome.Result = SlotOutcome::Kind::CheckByteWrong;
        outcome.At = (dataBytes + CheckInterval - 1) / CheckInterval;
        return false;
    }
    return reply->Count >= 2 || Answered(link_.AwaitReply(), outcome);
}

bool ModuleWrite::WriteSlot(int slot, const core::SlotPlacement& placement, SlotOutcome& outcome,
                            TransferObserver* observer) {
    core::SampleDesc_T& s = state_.Slots[slot];
    s.StartBlock = placement.StartBlock;
    const std::int64_t total = placement.SentBytes();
    // Where the write is: the bytes of the slot sent so far.
    auto where = [&](std::int64_t k) {
        outcome.Bytes = k;
        if (observer) observer->Progress(slot, k, total);
    };
    outcome.Bytes = 0;
    // The header, and the module's acknowledgement. From the header on, the module may be
    // inside the slot until its end marker has gone out.
    open_ = OpenSlot{slot, placement.StartBlock, 0};
    link_.BeginWrite();
    if (!Answered(
            link_.Exchange(EncodeWriteHeader(slot, placement.StartBlock, placement.HeaderLength,
                                             placement.HeaderFlags, false)),
            outcome))
        return false;

    // The data, with a check byte from the module after every 256 bytes. The bytes go in
    // runs up to the next check point or end marker, where the module answers.
    const SlotWriteBytes bytes =
        WriteBytesOfSlot(slot, state_.SampleData[slot], state_.ServoTrack, placement);
    const std::uint8_t* const data = bytes.Data.data();
    const auto k = static_cast<std::int64_t>(bytes.Data.size());
    // The first n bytes have gone out.
    auto sent = [&](std::int64_t n) {
        if (n > 0 && data[n - 1] == core::EndMarker)
            open_.reset();
        else
            open_->DataBytes = n;
        where(n);
    };
    CheckSum sum;
    for (std::int64_t i = 0; i < k;) {
        std::int64_t end = std::min(k, (i / CheckInterval + 1) * CheckInterval);
        if (const void* marker =
                std::memchr(data + i, core::EndMarker, static_cast<std::size_t>(end - i)))
            end = static_cast<const std::uint8_t*>(marker) - data + 1;
        const std::span<const std::uint8_t> run(data + i, static_cast<std::size_t>(end - i));
        try {
            link_.Send(run);
        } catch (...) {
            sent(i + static_cast<std::int64_t>(link_.SendTaken()));
            throw;
        }
        for (std::uint8_t b : run)
            sum.Add(b);
        sent(end);
        i = end;
        if (data[end - 1] == core::EndMarker)
            return EndAcknowledged(end, sum.Value(), CheckPointAfter(end), outcome);
        if (CheckPointAfter(end)) {
            const std::optional<ModuleLink::ByteReply> check = link_.AwaitReply();
            if (!Answered(check, outcome)) return false;
            if (check->First != sum.Value()) {
                outcome.Result = SlotOutcome::Kind::CheckByteWrong;
                outcome.At = (end + CheckInterval - 1) / CheckInterval;
                return false;
            }
        }
    }
    // The separate end marker; the module counts it as one more byte of the slot.
    link_.Send(core::EndMarker);
    open_.reset();
    where(k + 1);
    return EndAcknowledged(k + 1, sum.Value(), CheckPointAfter(k + 1), outcome);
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
