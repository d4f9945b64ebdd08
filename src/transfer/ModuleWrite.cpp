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

bool ModuleWrite::Reply() {
    if (!link_.WaitForReply(ReplyTimeoutMs)) return true;
    core::ShowDialog(dialogs_, texts::Zeit2, platform::MsgDlgType::Error);
    return false;
}

void ModuleWrite::DownLoadClick(platform::Control&) {
    TransferScope scope(app_, state_, link_, c_, hooks_);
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
    c_.Status.SetSimpleText(std::string(texts::Ok1));
    if (hooks_.ShowMemoryUsage) hooks_.ShowMemoryUsage();
}

ModuleWrite::SlotEnd ModuleWrite::WriteSlot(int slot, std::int64_t d, std::int64_t total,
                                            std::int64_t& sent) {
    core::SampleDesc_T& s = state_.Slots[slot];
    const core::ByteBuffer& data = state_.SampleData[slot];
    c_.Status.SetSimpleText(std::string(WriteTexts[static_cast<std::size_t>(slot)]));
    const std::uint8_t flags = FlagsByte(s, c_.A1Schalt.Checked());
    s.StartBlock = static_cast<std::int32_t>(d / BlockDataLength);
    // The header, and the module's acknowledgement.
    state_.CaptureOn = false;
    state_.ReplyArrived = false;
    link_.Send(EncodeWriteHeader(slot, s.StartBlock, s.TotalLen, flags, false));
    state_.ReplyArrived = false;
    if (!Reply()) return SlotEnd::Failed;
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
        c_.Gauge.SetProgress(WriteGauge(sent, total));
        bool endAcknowledged = false;
        if (CheckPointAfter(i + 1)) {
            if (!Reply()) return SlotEnd::Failed;
            // The check byte is the first byte since the wait began. When this byte was the
            // end marker, the module's acknowledgement may have come with it.
            const std::uint8_t check = link_.FirstReplyByte();
            endAcknowledged = b == core::EndMarker && link_.ReplyBytes() >= 2;
            state_.ReplyArrived = false;
            if (check != sum.Value()) {
                core::ShowDialog(dialogs_, texts::CRC1, platform::MsgDlgType::Error);
                return SlotEnd::Failed;
            }
        }
        if (b != core::EndMarker) continue;
        if (!endAcknowledged && !Reply()) return SlotEnd::Failed;
        return SlotEnd::Done;
    }
    // An empty slot that lies past the memory is cut without a word: it lost no data.
    if (bytes.MemoryFull && s.Used && s.Phase1Len > 0)
        core::ShowDialog(dialogs_, texts::Flash1, platform::MsgDlgType::Error);

    // The separate end marker.
    link_.Send(core::EndMarker);
    ++sent;
    if (!Reply()) return SlotEnd::Failed;
    if (!bytes.MemoryFull) return SlotEnd::Done;
    CutShort(slot, d, k);
    return SlotEnd::MemoryFull;
}

void ModuleWrite::CutShort(int slot, std::int64_t d, std::int64_t k) {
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
    Reply();
    core::ByteBuffer& data = state_.SampleData[slot];
    if (static_cast<std::int64_t>(data.size()) <= k) data.resize(static_cast<std::size_t>(k + 1));
    data[static_cast<std::size_t>(k)] = core::EndMarker;
    // The later slots are emptied before the cut slot is shown: shown first, the slots
    // together would still look over-full and bring up a memory warning that no longer
    // holds.
    for (int later = slot + 1; later <= core::SlotCount; ++later)
        if (hooks_.ClearSlot) hooks_.ClearSlot(later);
    if (hooks_.ApplySlotSettings) hooks_.ApplySlotSettings(slot);
}

}  // namespace transfer
