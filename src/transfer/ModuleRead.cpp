#include "transfer/ModuleRead.h"

#include <algorithm>
#include <array>

#include "core/MessageTexts.h"
#include "core/MyDialogs.h"
#include "link/Protocol.h"
#include "transfer/TransferRules.h"
#include "transfer/TransferView.h"

namespace transfer {

namespace texts = core::texts;
using namespace linklayer;

namespace {

int SlotOfTag(const platform::Control& sender) {
    const int tag = sender.Tag();
    return tag >= 1 && tag <= core::SlotCount ? tag : 1;
}

}  // namespace

void ModuleRead::TakeLengthsFromBytes(int slot, std::int64_t blocks, bool headerThreePhase) {
    // Only what arrived is described, followed by one block of zeros: a slot that got no
    // block is empty, and one that stopped early has the phases found so far.
    core::ByteBuffer& data = state_.SampleData[slot];
    data.resize(static_cast<std::size_t>((blocks + 1) * BlockDataLength), 0);
    // The slot keeps only what it holds, not the capacity its growth left behind.
    data.shrink_to_fit();
    core::SampleDesc_T& s = state_.Slots[slot];
    if (blocks == 0) {
        s.Phase1Len = s.Phase2Len = s.Phase3Len = s.TotalLen = 0;
        return;
    }
    const PhaseLengths p = ScanPhases(data, headerThreePhase);
    s.Phase1Len = p.Phase1Len;
    s.Phase2Len = p.Phase2Len;
    s.Phase3Len = p.Phase3Len;
    s.TotalLen = p.TotalLen;
    s.ThreePhase = p.ThreePhase;
    // A phase 2 that runs to the end of the bytes counts the two separators it lacks: the
    // buffer holds them (as zeros), so nothing reads past it.
    if (static_cast<std::int64_t>(data.size()) < s.TotalLen)
        data.resize(static_cast<std::size_t>(s.TotalLen), 0);
}

void ModuleRead::ReadSlot(int slot, SlotOutcome& outcome, TransferObserver* observer) {
    app_.SetCursor(platform::Cursor::HourGlass);
    // Whichever way the read ends.
    struct ReadEnd {
        ModuleRead& r;
        ~ReadEnd() {
            r.link_.EndRead();
            r.app_.SetCursor(platform::Cursor::Default);
        }
    } end{*this};

    // The old bytes go; the new ones grow with the blocks that arrive, so a header that
    // announces more than comes costs nothing.
    core::ByteBuffer& data = state_.SampleData[slot];
    core::ByteBuffer().swap(data);
    core::SampleDesc_T& s = state_.Slots[slot];
    outcome.Bytes = 0;

    // A failure of the slot. A module that answered wrongly hears the end of the read: it
    // is still in the read and answers the next request otherwise. After a time-out
    // nothing more is sent.
    auto fail = [&](ModuleLink::ReadAnswer answer, std::int64_t blocks, bool headerThreePhase) {
        if (answer == ModuleLink::ReadAnswer::TimedOut) {
            outcome.Result = SlotOutcome::Kind::TimedOut;
        } else {
            outcome.Result = SlotOutcome::Kind::Damaged;
            link_.Send(CmdEndRead);
        }
        TakeLengthsFromBytes(slot, blocks, headerThreePhase);
    };
    constexpr auto damaged = ModuleLink::ReadAnswer::Damaged;

    // The slot's header.
    const ModuleLink::HeaderReply reply = link_.ReadSlotHeader(slot);
    if (reply.Result != ModuleLink::ReadAnswer::Ok) return fail(reply.Result, 0, s.ThreePhase);

    // The slot's settings from its header.
    const SlotHeaderReply& header = reply.Header;
    s.Used = true;
    s.StartBlock = header.StartBlock;
    s.Loop = header.Flags & flag::Loop;
    s.ThreePhase = header.Flags & flag::ThreePhase;
    s.Rate8k = header.Flags & flag::Rate8k;
    s.Momentary = header.Flags & flag::Momentary;
    // Only A1's header speaks for the A1 output; the other slots leave the selector alone.
    if (slot == core::SlotA1) {
        state_.A1Switch = (header.Flags & flag::A1Switch) != 0;
        (state_.A1Switch ? c_.A1Schalt : c_.A1Servo).SetChecked(true);
    }
    const std::int32_t expected = ExpectedBytes(header);
    s.TrackFromFile = false;
    const bool headerThreePhase = s.ThreePhase;

    // An empty slot: nothing to fetch. Any slot with a length is fetched, the shortest
    // click included: its bytes are in the module as much as a long sound's.
    if (!HeaderHasBytes(header)) {
        link_.Send(CmdEndRead);
        if (!link_.ReadEndsQuietly()) return fail(damaged, 0, headerThreePhase);
        TakeLengthsFromBytes(slot, 0, headerThreePhase);
        outcome.Result = SlotOutcome::Kind::Whole;
        return;
    }

    // The blocks. No slot is longer than the module's memory, and no read of all slots
    // fetches more than the memory holds: a module that keeps sending blocks that never end
    // stops there, as one whose blocks run past its header does. A slot may end in the
    // memory's last block, also when that block is not a whole one.
    link_.BeginBlocks();
    const std::int64_t memoryBlocks = MemoryBlocks();
    const std::int64_t budget = std::min(blocksLeft_, memoryBlocks);
    std::int64_t n = 0;
    // Whichever way the slot ends, the blocks it took count against the read.
    struct Spend {
        ModuleRead& r;
        const std::int64_t& n;
        ~Spend() { r.blocksLeft_ = std::max<std::int64_t>(r.blocksLeft_ - n, 0); }
    } spend{*this, n};
    for (;;) {
        if (n >= budget) return fail(damaged, n, headerThreePhase);
        const ModuleLink::BlockReply block = link_.NextBlock();
        if (block.Result != ModuleLink::ReadAnswer::Ok)
            return fail(block.Result, n, headerThreePhase);
        data.insert(data.end(), block.Data.begin(), block.Data.end());
        // Every block of A1 keeps its servo value: the track grows with A1 (n stays below the
        // memory's blocks).
        if (slot == core::SlotA1) {
            core::GrowServoTrack(state_.ServoTrack, n + 1);
            if (n < static_cast<std::int64_t>(state_.ServoTrack.size()))
                state_.ServoTrack[static_cast<std::size_t>(n)] = block.Data.front();
        }
        ++n;
        outcome.Bytes = n * BlockDataLength;
        if (observer) observer->Progress(slot, outcome.Bytes, expected);
        const std::uint8_t last = block.Data.back();
        if (ReadRunsPast(n, expected, last)) return fail(damaged, n, headerThreePhase);
        if (!BlockContinues(last)) break;
    }
    // A block the module sends beyond the last one, or a byte after it, is damage too.
    if (!link_.ReadEndsQuietly()) return fail(damaged, n, headerThreePhase);

    // The phases found in the bytes.
    TakeLengthsFromBytes(slot, n, headerThreePhase);
    s.Modified = false;
    outcome.Result = SlotOutcome::Kind::Whole;
}

std::int64_t ModuleRead::MemoryBlocks() const {
    return (std::int64_t{std::max<std::int32_t>(state_.MemorySize, 0)} + BlockDataLength - 1) /
           BlockDataLength;
}

TransferOutcome ModuleRead::ReadSlots(std::initializer_list<int> slots, bool servoPoints,
                                      TransferObserver* observer) {
    // The slots lie apart in the memory, so together they hold no more than it does; each
    // slot after the first may end in the first block of the one it follows (a module that
    // sends its memory as it is ends a read only at a block whose last byte is 0).
    blocksLeft_ = MemoryBlocks() + core::SlotCount - 1;
    return Run([&](TransferOutcome& outcome, int& current) {
        for (int s = 1; s <= core::SlotCount; ++s)
            if (std::find(slots.begin(), slots.end(), s) == slots.end())
                outcome.Of(s).Result = SlotOutcome::Kind::Skipped;
        for (int slot : slots) {
            // A channel's second slot is left out when the first one's header gave the
            // channel the button function.
            const bool second = slot == core::SlotA2 || slot == core::SlotB2;
            if (second && slots.size() == core::SlotCount && state_.Slots[slot - 1].Momentary) {
                outcome.Of(slot).Result = SlotOutcome::Kind::Skipped;
                continue;
            }
            // After a slot that showed the module not answering as it should, the later
            // slots are not asked for: each would take what the module still sends as its
            // own answer.
            if (outcome.FailedSlot() != 0) continue;
            current = slot;
            if (observer) observer->SlotBegins(slot);
            ReadSlot(slot, outcome.Of(slot), observer);
            if (observer) observer->SlotEnds(slot, outcome.Of(slot));
            if (hooks_.ShowSlotModes) hooks_.ShowSlotModes(slot);
            if (hooks_.ApplySlotSettings) hooks_.ApplySlotSettings(slot);
            if (servoPoints && slot <= core::SlotA2 && hooks_.ServoTrackToPoints)
                hooks_.ServoTrackToPoints(slot);
        }
    });
}

TransferOutcome ModuleRead::ReadAll(TransferObserver* observer) {
    return ReadSlots({core::SlotA1, core::SlotA2, core::SlotB1, core::SlotB2}, true, observer);
}

void ModuleRead::ReadInWindow(std::initializer_list<int> slots, bool servoPoints,
                              std::function<void()> onEnd) {
    TransferScope scope(app_, c_, hooks_);
    scope.OnEnd = std::move(onEnd);
    TransferView view(c_, dialogs_, Operation::Read);
    const TransferOutcome outcome = ReadSlots(slots, servoPoints, &view);
    RenderOutcome(c_, dialogs_, scope, outcome, Operation::Read);
}

bool ModuleRead::MayReplace(std::initializer_list<int> slots) {
    std::vector<std::string_view> names;
    for (int slot : slots)
        if (HoldsUnsavedChanges(state_.Slots[slot])) names.push_back(SlotName(slot));
    if (names.empty()) return true;
    return core::AskYesNo(dialogs_,
                          core::UnsavedQuestion(names, core::UnsavedLoss::ReadFromModule));
}

void ModuleRead::MIUploadallClick(platform::Control&) {
    if (!MayReplace({1, 2, 3, 4})) return;
    ReadInWindow({core::SlotA1, core::SlotA2, core::SlotB1, core::SlotB2}, true);
}

void ModuleRead::AUploadClick(platform::Control& sender) {
    const int first = sender.Tag() == core::SlotB1 ? core::SlotB1 : core::SlotA1;
    if (!MayReplace({first, first + 1})) return;
    sender.SetEnabled(false);
    // The pressed button comes back also when the port fails on the way.
    ReadInWindow({first, first + 1}, false, [&sender] { sender.SetEnabled(true); });
    if (first == core::SlotA1 && hooks_.ServoTrackToPoints) {
        hooks_.ServoTrackToPoints(1);
        hooks_.ServoTrackToPoints(2);
    }
}

void ModuleRead::POUploadClick(platform::Control& sender) {
    const int slot = SlotOfTag(sender);
    if (!MayReplace({slot})) return;
    ReadInWindow({slot}, true);
}

}  // namespace transfer
