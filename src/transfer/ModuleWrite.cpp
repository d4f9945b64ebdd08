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

bool ModuleWrite::Reply(int slot) {
    if (!link_.WaitForReply(ReplyTimeoutMs)) return true;
    core::ShowDialog(dialogs_, texts::Zeit2, platform::MsgDlgType::Error);
    NoteFailure(slot, texts::CauseTimeout1);
    return false;
}

void ModuleWrite::DownLoadClick(platform::Control&) {
    failures_.clear();
    ClearWhere();
    whereWrites_ = true;
    sentOfSlot_ = {};
    TransferScope scope(app_, state_, link_, c_, hooks_, [this] { return WhereText(); });
    running_ = true;
    scope.OnEnd = [this] { running_ = false; };
    ShowProgressStart(c_);
    // Every slot counts as changed until it is written.
    for (int s = 1; s <= core::SlotCount; ++s)
        state_.Slots[s].Modified = true;
    const std::int64_t total = ProgressTotal(state_.Slots, state_.MemorySize);
    std::int64_t d = 0;
    std::int64_t sent = 0;
    for (int s = 1; s <= core::SlotCount; ++s) {
        const std::int64_t length = state_.Slots[s].TotalLen;
        const SlotEnd end = WriteSlot(s, d, total, sent);
        if (end != SlotEnd::Done) break;
        // Written: the next slot starts on a fresh page.
        state_.Slots[s].Modified = false;
        d = NextSlotAddress(d, length, state_.PageSize);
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
    if (!Reply(slot)) return false;
    if (!checkPoint) return true;
    const std::uint8_t check = link_.FirstReplyByte();
    const bool both = link_.ReplyBytes() >= 2;
    state_.ReplyArrived = false;
    if (check != sum) {
        Crc(slot, dataBytes);
        return false;
    }
    return both || Reply(slot);
}

void ModuleWrite::Crc(int slot, std::int64_t dataBytes) {
    core::ShowDialog(dialogs_, texts::CRC1, platform::MsgDlgType::Error);
    NoteFailure(slot, std::string(texts::CauseCrc1) + " " +
                          std::to_string((dataBytes + CheckInterval - 1) / CheckInterval));
}

ModuleWrite::SlotEnd ModuleWrite::WriteSlot(int slot, std::int64_t d, std::int64_t total,
                                            std::int64_t& sent) {
    core::SampleDesc_T& s = state_.Slots[slot];
    const core::ByteBuffer& data = state_.SampleData[slot];
    c_.Status.SetSimpleText(std::string(WriteTexts[static_cast<std::size_t>(slot)]));
    const std::uint8_t flags = FlagsByte(s, c_.A1Schalt.Checked());
    s.StartBlock = static_cast<std::int32_t>(d / BlockDataLength);
    // Where the write is, for the report of a line that drops (counted, not worded).
    auto where = [&](std::int64_t k) {
        sentOfSlot_[static_cast<std::size_t>(slot)] = k;
        whereSlot_ = slot;
        whereBytes_ = k;
    };
    where(0);
    // The header, and the module's acknowledgement.
    state_.CaptureOn = false;
    state_.ReplyArrived = false;
    link_.Send(EncodeWriteHeader(slot, s.StartBlock, s.TotalLen, flags, false));
    state_.ReplyArrived = false;
    if (!Reply(slot)) return SlotEnd::Failed;
    state_.ReplyArrived = false;

    // The data, with a check byte from the module after every 256 bytes.
    const std::span<const std::uint8_t> track =
        slot == core::SlotA1 ? std::span<const std::uint8_t>(state_.ServoTrack)
                             : std::span<const std::uint8_t>();
    const SlotWriteBytes bytes = WriteBytesOfSlot(s, data, track, d, state_.MemorySize);
    const auto k = static_cast<std::int64_t>(bytes.Data.size());
    CheckSum sum;
    for (std::int64_t i = 0; i < k; ++i) {
        const std::uint8_t b = bytes.Data[static_cast<std::size_t>(i)];
        sum.Add(b);
        link_.Send(b);
        ++sent;
        where(i + 1);
        c_.Gauge.SetProgress(WriteGauge(sent, total));
        if (b == core::EndMarker)
            return EndAcknowledged(slot, i + 1, sum.Value(), CheckPointAfter(i + 1))
                       ? SlotEnd::Done
                       : SlotEnd::Failed;
        if (CheckPointAfter(i + 1)) {
            if (!Reply(slot)) return SlotEnd::Failed;
            const std::uint8_t check = link_.FirstReplyByte();
            state_.ReplyArrived = false;
            if (check != sum.Value()) {
                Crc(slot, i + 1);
                return SlotEnd::Failed;
            }
        }
    }
    // A slot the memory cuts loses data unless only its end marker was left: that one goes
    // to the last byte all the same (a slot cut short once, written again).
    const bool lost = s.Used && s.Phase1Len > 0 && k < core::WrittenBytes(s) - 1;
    if (bytes.MemoryFull && lost)
        core::ShowDialog(dialogs_, texts::Flash1, platform::MsgDlgType::Error);

    // The separate end marker; the module counts it as one more byte of the slot.
    link_.Send(core::EndMarker);
    ++sent;
    where(k + 1);
    if (!EndAcknowledged(slot, k + 1, sum.Value(), CheckPointAfter(k + 1))) return SlotEnd::Failed;
    if (!bytes.MemoryFull) return SlotEnd::Done;
    CutShort(slot, d, k, lost);
    return SlotEnd::MemoryFull;
}

void ModuleWrite::CutShort(int slot, std::int64_t d, std::int64_t k, bool lost) {
    // The slots that do not reach the module, named: this one when it lost data, and every
    // later one that held some.
    if (lost) NoteFailure(slot, texts::CauseMemory1);
    bool laterLost = false;
    for (int later = slot + 1; later <= core::SlotCount; ++later)
        if (state_.Slots[later].Used && state_.Slots[later].Phase1Len > 0) {
            NoteFailure(later, texts::CauseMemory1);
            laterLost = true;
        }
    // A slot that lost nothing of its own (empty, or only its end marker on the last byte)
    // says nothing; the user still hears of the slots after it that are lost.
    if (!lost && laterLost)
        core::ShowDialog(dialogs_, texts::Flash1, platform::MsgDlgType::Error);

    // The slot keeps the k bytes the module took, and its end marker.
    core::SampleDesc_T& s = state_.Slots[slot];
    s.Phase1Len = static_cast<std::int32_t>(k);
    s.Phase2Len = s.Phase3Len = 0;
    s.ThreePhase = false;
    s.StartBlock = static_cast<std::int32_t>(d / BlockDataLength);
    s.TotalLen = static_cast<std::int32_t>(k + 1);
    s.Modified = false;
    state_.ReplyArrived = false;
    link_.Send(EncodeWriteHeader(slot, s.StartBlock, s.Phase1Len, TruncatingFlagsByte(s), true));
    state_.ReplyArrived = false;
    // A missing reply is reported; the slots still end as the module holds them.
    Reply(slot);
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
