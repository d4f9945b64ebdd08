#include "transfer/ModuleRead.h"

#include <algorithm>
#include <array>

#include "core/MessageTexts.h"
#include "core/MyDialogs.h"
#include "link/Protocol.h"
#include "transfer/TransferRules.h"

namespace transfer {

namespace texts = core::texts;
using namespace linklayer;

namespace {

constexpr std::array<std::string_view, 5> ReadTexts = {"", texts::LeseA1, texts::LeseA2,
                                                       texts::LeseB1, texts::LeseB2};

int SlotOfTag(const platform::Control& sender) {
    const int tag = sender.Tag();
    return tag >= 1 && tag <= core::SlotCount ? tag : 1;
}

}  // namespace

void ModuleRead::TakeLengthsFromBytes(int slot, std::int64_t blocks, bool headerThreePhase) {
    // Only what arrived is described: the bytes after it are zeros, so a slot that got no
    // block is empty, and one that stopped early has the phases found so far.
    const core::ByteBuffer& data = state_.SampleData[slot];
    const auto received = static_cast<std::size_t>(std::min<std::int64_t>(
        static_cast<std::int64_t>(data.size()), (blocks + 1) * BlockDataLength));
    core::SampleDesc_T& s = state_.Slots[slot];
    if (blocks == 0) {
        s.Phase1Len = s.Phase2Len = s.Phase3Len = s.TotalLen = 0;
        return;
    }
    const PhaseLengths p =
        ScanPhases(std::span<const std::uint8_t>(data.data(), received), headerThreePhase);
    s.Phase1Len = p.Phase1Len;
    s.Phase2Len = p.Phase2Len;
    s.Phase3Len = p.Phase3Len;
    s.TotalLen = p.TotalLen;
    s.ThreePhase = p.ThreePhase;
}

void ModuleRead::ReadSlotFromModule(int slot) {
    // The progress group shows this read.
    app_.SetCursor(platform::Cursor::HourGlass);
    ShowProgressStart(c_);
    // Whichever way the read ends.
    struct ReadEnd {
        ModuleRead& r;
        ~ReadEnd() {
            r.state_.CaptureOn = false;
            if (serial::TSerial* port = r.link_.Serial()) port->SetRxEventMode(serial::rxNormal);
            r.app_.SetCursor(platform::Cursor::Default);
        }
    } end{*this};

    // A fresh zero-filled buffer of the module's memory.
    core::ByteBuffer fresh(static_cast<std::size_t>(std::max(state_.MemorySize, 0)), 0);
    state_.SampleData[slot].swap(fresh);
    core::ByteBuffer().swap(fresh);
    core::SampleDesc_T& s = state_.Slots[slot];

    // The slot's header.
    const std::optional<SlotHeaderReply> reply = link_.ReadSlotHeader(slot);
    if (!reply) {
        core::ShowDialog(dialogs_, texts::Zeit2, platform::MsgDlgType::Error);
        TakeLengthsFromBytes(slot, 0, s.ThreePhase);
        return;
    }

    // The slot's settings from its header.
    const SlotHeaderReply& header = *reply;
    s.Used = true;
    s.StartBlock = header.StartBlock;
    s.Loop = header.Flags & flag::Loop;
    s.ThreePhase = header.Flags & flag::ThreePhase;
    s.Rate8k = header.Flags & flag::Rate8k;
    s.Momentary = header.Flags & flag::Momentary;
    // Only A1's header speaks for the A1 output; the other slots leave the selector alone.
    if (slot == core::SlotA1) {
        if (header.Flags & flag::A1Switch)
            c_.A1Schalt.SetChecked(true);
        else
            c_.A1Servo.SetChecked(true);
    }
    const std::int32_t expected = ExpectedBytes(header);
    s.TrackFromFile = false;
    const bool headerThreePhase = s.ThreePhase;

    // Too short to be fetched: the slot is empty here.
    if (expected <= MaxExpectedWithoutBlocks) {
        link_.Send(CmdEndRead);
        TakeLengthsFromBytes(slot, 0, headerThreePhase);
        return;
    }

    // The blocks.
    link_.Serial()->SetRxEventMode(serial::rxMessage);
    core::ByteBuffer& data = state_.SampleData[slot];
    std::int64_t n = 0;
    for (;;) {
        // A module that announces more than its memory holds would run past the buffer:
        // the read stops there as damaged.
        if (static_cast<std::int64_t>(data.size()) < (n + 1) * BlockDataLength) {
            core::ShowDialog(dialogs_, texts::Samp2, platform::MsgDlgType::Error);
            link_.Send(CmdEndRead);
            TakeLengthsFromBytes(slot, n, headerThreePhase);
            return;
        }
        state_.ReplyArrived = false;
        link_.Send(CmdNextBlock);
        if (link_.WaitForReply(ReplyTimeoutMs)) {
            core::ShowDialog(dialogs_, texts::Zeit2, platform::MsgDlgType::Error);
            TakeLengthsFromBytes(slot, n, headerThreePhase);
            return;
        }
        std::copy(state_.RxBuffer.begin(), state_.RxBuffer.end(),
                  data.begin() + static_cast<std::ptrdiff_t>(n * BlockDataLength));
        if (slot == core::SlotA1 && n < static_cast<std::int64_t>(state_.ServoTrack.size()))
            state_.ServoTrack[static_cast<std::size_t>(n)] = state_.RxBuffer[0];
        ++n;
        c_.Gauge.SetProgress(ReadGauge(n, expected));
        const std::uint8_t last = state_.RxBuffer[BlockDataLength - 1];
        if (ReadRunsPast(n, expected, last)) {
            core::ShowDialog(dialogs_, texts::Samp2, platform::MsgDlgType::Error);
            link_.Send(CmdEndRead);
            TakeLengthsFromBytes(slot, n, headerThreePhase);
            return;
        }
        if (!BlockContinues(last)) break;
    }

    // One block of zeros after the data.
    data.resize(static_cast<std::size_t>((n + 1) * BlockDataLength));
    // The slot keeps only what it holds, not a whole memory's worth for every slot read.
    data.shrink_to_fit();
    c_.Status.SetSimpleText(std::string(texts::Daten1));
    // The phases found in the bytes.
    TakeLengthsFromBytes(slot, n, headerThreePhase);
    s.Modified = false;
}

void ModuleRead::ReadAndShow(int slot, bool servoPoints) {
    c_.Status.SetSimpleText(std::string(ReadTexts[static_cast<std::size_t>(slot)]));
    ReadSlotFromModule(slot);
    if (hooks_.ShowSlotModes) hooks_.ShowSlotModes(slot);
    if (hooks_.ApplySlotSettings) hooks_.ApplySlotSettings(slot);
    if (servoPoints && hooks_.ServoTrackToPoints) hooks_.ServoTrackToPoints(slot);
}

void ModuleRead::MIUploadallClick(platform::Control&) {
    TransferScope scope(app_, state_, link_, c_, hooks_);
    ReadAndShow(core::SlotA1, true);
    // ShowSlotModes(1) has just set the box from A1's header.
    if (!c_.AMomentary.Checked()) ReadAndShow(core::SlotA2, true);
    ReadAndShow(core::SlotB1, false);
    if (!c_.BMomentary.Checked()) ReadAndShow(core::SlotB2, false);
    c_.Status.SetSimpleText(std::string(texts::Ok1));
}

void ModuleRead::AUploadClick(platform::Control& sender) {
    const int first = sender.Tag() == core::SlotB1 ? core::SlotB1 : core::SlotA1;
    sender.SetEnabled(false);
    {
        TransferScope scope(app_, state_, link_, c_, hooks_);
        // The pressed button comes back also when the port fails on the way.
        scope.OnEnd = [&sender] { sender.SetEnabled(true); };
        ReadAndShow(first, false);
        ReadAndShow(first + 1, false);
        c_.Status.SetSimpleText(std::string(texts::Ok1));
    }
    if (first == core::SlotA1 && hooks_.ServoTrackToPoints) {
        hooks_.ServoTrackToPoints(1);
        hooks_.ServoTrackToPoints(2);
    }
}

void ModuleRead::POUploadClick(platform::Control& sender) {
    const int slot = SlotOfTag(sender);
    TransferScope scope(app_, state_, link_, c_, hooks_);
    ReadAndShow(slot, slot <= core::SlotA2);
    c_.Status.SetSimpleText(std::string(texts::Ok1));
}

}  // namespace transfer
