// Fuzz target: the module's side of the wire, bent by the input. The virtual module's state
// machine answers every byte the program sends, and the input decides, answer by answer,
// what reaches the program instead: the answer as it is, other bytes of any length, nothing
// (a time-out), or the answer followed by more (stray bytes, a flood of blocks). The
// program identifies the module, then writes the four slots, reads them back or verifies them,
// through the link, the receive framing and the transfers it uses with a real port, on an
// event loop whose clock jumps to the next timer instead of waiting.
//
// Input: bytes 0 and 1 pick the transfer and the slots' lengths and modes; the rest is read
// as answers are made.
// For each answer one control byte: 0-63 pass it, 64-127 replace it with the next n bytes
// (n = the byte after the control byte), 128-191 drop it, 192-223 pass it and add n bytes,
// 224-255 pass it and let n bytes follow as a hand-over of their own (they may come after
// the program's next request). Once the input is used up every answer passes.
//
// Checked after each step: no exception left the transfer, the window's controls are
// unlocked and the port back in normal mode, every slot's lengths lie within its buffer,
// and no buffer is larger than the memory the program accepted allows. A read that reports
// success returns exactly what the module holds: each slot's bytes as the module sends them
// (from its start block up to the block that ends the read) followed by zeros, and the
// header's flags. That holds while the line only adds bytes, drops, splits or delays
// answers; a line that puts bytes of its own in the place of an answer (an answer replaced,
// or one dropped while other bytes were added) can forge a header or a block the protocol
// has no check for, so then only the bounds are checked.

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <memory>
#include <span>
#include <vector>

#include "../tests/link/InProcessPort.h"
#include "core/MemoryAccounting.h"
#include "core/MessageTexts.h"
#include "core/ProgramState.h"
#include "link/ModuleLink.h"
#include "link/Protocol.h"
#include "platform/Clock.h"
#include "platform/Controls.h"
#include "platform/HeadlessApplication.h"
#include "platform/ScriptedDialogs.h"
#include "platform/SilentAbort.h"
#include "platform/Timer.h"
#include "serial/MessageFramer.h"
#include "sim/Module.h"
#include "transfer/ModuleRead.h"
#include "transfer/ModuleVerify.h"
#include "transfer/ModuleWrite.h"

namespace {

void Check(bool ok) {
    if (!ok) std::abort();
}

class Input {
public:
    explicit Input(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
    bool Empty() const { return at_ >= bytes_.size(); }
    std::uint8_t Next() { return Empty() ? 0 : bytes_[at_++]; }

private:
    std::span<const std::uint8_t> bytes_;
    std::size_t at_ = 0;
};

// The program's port, with the module behind it and the input between them.
class ScriptedPort : public linklayer::test::InProcessPort {
public:
    ScriptedPort(platform::Application& app, linklayer::ModuleLink& link, Input& input)
        : InProcessPort(app, link), input_(input), module_(Config()) {}

    static sim::ModuleConfig Config() {
        sim::ModuleConfig c;
        c.MemorySize = 16384;
        c.PageSize = 256;
        return c;
    }

    void WriteByte(std::uint8_t b) override {
        ++written_;
        Check(written_ < 1'000'000);  // every transfer ends long before this
        out_.Clear();
        module_.Feed(b, out_);
        if (out_.Bytes.empty()) return;
        const std::uint8_t control = input_.Empty() ? 0 : input_.Next();
        std::vector<std::uint8_t> answer;
        std::vector<std::uint8_t> later;
        if (control < 64 || control >= 192) answer = out_.Bytes;
        if ((control >= 64 && control < 128) || control >= 192) {
            std::vector<std::uint8_t>& to = control >= 224 ? later : answer;
            const int n = input_.Next();
            for (int i = 0; i < n && !input_.Empty(); ++i)
                to.push_back(input_.Next());
        }
        if (control >= 64 && control < 128 && answer != out_.Bytes) replaced_ = true;
        if (control >= 128 && control < 192) dropped_ = true;
        if (control >= 192 && answer.size() + later.size() > out_.Bytes.size()) added_ = true;
        // The bytes reach the program as the event thread hands them over: as an event.
        Receive(answer);
        ReceiveLater(later, 0);
    }

    const sim::Module& Module() const { return module_; }
    // Bytes of the line's own stood in the place of one of the module's answers.
    bool Substituted() const { return replaced_ || (dropped_ && added_); }

private:
    Input& input_;
    sim::Module module_;
    sim::Output out_;
    long written_ = 0;
    bool replaced_ = false;
    bool dropped_ = false;
    bool added_ = false;
};

struct Program {
    Program()
        : app(std::make_shared<platform::ManualClock>()),
          timer1("Timer1", app, 500, false),
          status("Status", nullptr, {}),
          progGroup("ProgGroup", nullptr, {}, ""),
          gauge("Gauge", nullptr, {}),
          aMomentary("AMomentary", nullptr, {}, ""),
          bMomentary("BMomentary", nullptr, {}, ""),
          a1Servo("A1Servo", nullptr, {}, ""),
          a1Schalt("A1Schalt", nullptr, {}, ""),
          link(app, timer1) {
        state.ServoTrack.assign(4096, 127);
        transfer::TransferControls controls{status,     progGroup, gauge,   aMomentary,
                                            bMomentary, a1Servo,   a1Schalt};
        transfer::TransferHooks hooks;
        hooks.LockUi = [this] { ++locks; };
        hooks.UnlockUi = [this] { --locks; };
        hooks.ClearSlot = [this](int s) {
            state.Slots[s] = {};
            state.Slots[s].Used = true;
            core::ByteBuffer().swap(state.SampleData[s]);
        };
        read = std::make_unique<transfer::ModuleRead>(app, dialogs, state, link, controls, hooks);
        write = std::make_unique<transfer::ModuleWrite>(app, dialogs, state, link, controls, hooks);
        verify =
            std::make_unique<transfer::ModuleVerify>(app, dialogs, state, link, controls, hooks);
    }

    // Every slot's lengths within its buffer, no buffer past the most memory the wire can
    // address (A1 and B1, which every read fetches, past the memory the module reported).
    void CheckSlots(bool afterRead = false) const {
        for (int s = 1; s <= core::SlotCount; ++s) {
            const std::size_t bound =
                (afterRead && (s == 1 || s == 3) ? static_cast<std::size_t>(state.MemorySize)
                                                 : static_cast<std::size_t>(core::MaxMemoryBytes)) +
                256 + 2;
            const core::ByteBuffer& data = state.SampleData[s];
            Check(data.size() <= bound);
            Check(data.capacity() <= 2 * bound + 4096);
            Check(state.Slots[s].TotalLen >= 0);
            Check(static_cast<std::size_t>(state.Slots[s].TotalLen) <= data.size() ||
                  state.Slots[s].Phase1Len == 0);
        }
        Check(link.RxCount() >= 0 &&
              link.RxCount() <= static_cast<std::int32_t>(linklayer::ModuleLink::RxBufferSize));
    }

    platform::HeadlessApplication app;
    core::ProgramState state;
    platform::Timer timer1;
    platform::StatusBar status;
    platform::GroupBox progGroup;
    platform::Gauge gauge;
    platform::CheckBox aMomentary;
    platform::CheckBox bMomentary;
    platform::RadioButton a1Servo;
    platform::RadioButton a1Schalt;
    platform::ScriptedDialogs dialogs;
    linklayer::ModuleLink link;
    std::unique_ptr<transfer::ModuleRead> read;
    std::unique_ptr<transfer::ModuleWrite> write;
    std::unique_ptr<transfer::ModuleVerify> verify;
    int locks = 0;
};

// A slot loaded as the loaders leave it: sample values 1..254, markers, lengths.
void LoadSlot(core::ProgramState& state, int slot, int phase1, bool three, bool loop) {
    core::SampleDesc_T& s = state.Slots[slot];
    s.Used = true;
    s.Loop = loop || three;
    s.ThreePhase = three;
    s.Phase1Len = phase1;
    s.Phase2Len = three ? 17 : 0;
    s.Phase3Len = three ? 5 : 0;
    core::ByteBuffer data;
    for (int i = 0; i < phase1; ++i)
        data.push_back(static_cast<std::uint8_t>(1 + (i * 7 + slot) % 254));
    if (three) {
        data.push_back(core::PhaseSeparator);
        data.insert(data.end(), 17, 90);
        data.push_back(core::PhaseSeparator);
        data.insert(data.end(), 5, 30);
    }
    data.push_back(core::EndMarker);
    s.TotalLen = static_cast<std::int32_t>(data.size());
    state.SampleData[slot].swap(data);
}

// A read that reports success holds what the module holds, slot by slot: the bytes the
// module sends for it, block by block up to the block whose last byte is 0, then zeros;
// and the header's flags.
void CheckReadIsTheModule(const Program& p, const sim::Module& module) {
    // The question before slots are read over is no report of the outcome.
    const bool failureShown =
        std::any_of(p.dialogs.Shown.begin(), p.dialogs.Shown.end(),
                    [](const auto& box) { return box.Type != platform::MsgDlgType::Confirmation; });
    if (p.status.SimpleText() != core::texts::Ok1 || failureShown) return;
    const std::vector<std::uint8_t>& flash = module.Flash();
    for (int s = 1; s <= core::SlotCount; ++s) {
        const sim::SlotEntry& e = module.Directory()[static_cast<std::size_t>(s - 1)];
        std::vector<std::uint8_t> sent;
        if (e.Length > 0) {
            std::size_t at = std::size_t{e.StartBlock} * 256;
            bool ended = false;
            do {
                for (int i = 0; i < 256; ++i) {
                    std::uint8_t b = 0;
                    if (!ended && at < flash.size()) {
                        b = flash[at++];
                        ended = b == 0;
                    }
                    sent.push_back(b);
                }
            } while (sent.back() != 0);
        }
        const core::ByteBuffer& data = p.state.SampleData[s];
        Check(data.size() >= sent.size());
        Check(std::equal(sent.begin(), sent.end(), data.begin()));
        Check(std::all_of(data.begin() + static_cast<std::ptrdiff_t>(sent.size()), data.end(),
                          [](std::uint8_t b) { return b == 0; }));
        const core::SampleDesc_T& d = p.state.Slots[s];
        Check(d.Loop == ((e.Flags & linklayer::flag::Loop) != 0));
        Check(d.Rate8k == ((e.Flags & linklayer::flag::Rate8k) != 0));
        Check(d.Momentary == ((e.Flags & linklayer::flag::Momentary) != 0));
    }
}

template <class Fn>
void Step(Program& p, Fn&& fn, bool transfer = true, bool read = false) {
    try {
        fn();
    } catch (...) {
        // Nothing the line sends may make a transfer throw past its handler.
        std::abort();
    }
    Check(p.locks == 0);
    // The identify leaves capturing on; a transfer switches it off whichever way it ends.
    Check(!transfer || !p.link.CaptureOn());
    p.CheckSlots(read);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    Input input(std::span<const std::uint8_t>(data + 2, size - 2));
    Program p;
    ScriptedPort port(p.app, p.link, input);
    p.link.AttachPort(port);

    // Byte 0: the transfer (bits 0-1) and A2's mode (bit 7); byte 1: the slots' lengths,
    // around the 255/256-byte edges for A2 and B2 and a few blocks for A1 and B1.
    const std::uint8_t what = data[0];
    const std::uint8_t pick = data[1];
    static constexpr int Lengths[] = {0, 1, 254, 255, 256, 300, 511, 700};
    for (int s = 1; s <= core::SlotCount; ++s) {
        const int length = Lengths[((pick >> (2 * (s - 1))) & 3) + 4 * (s & 1)];
        if (length > 0) LoadSlot(p.state, s, length, s == 2 && (what & 0x80), s == 3);
    }

    // Identify: the sizes are taken only when the program can work with them.
    Step(
        p,
        [&] {
            if (const auto reply = p.link.Identify();
                reply && linklayer::IdentifyReplyUsable(*reply)) {
                Check(reply->MemorySize >= 1 && reply->MemorySize <= 16 * 1024 * 1024);
                p.state.MemorySize = reply->MemorySize;
                p.state.PageSize = reply->PageSize;
            }
        },
        false);
    platform::Control sender("DownLoad", nullptr, {});
    const int transfer = what & 3;
    if (transfer == 0 || transfer == 3) Step(p, [&] { p.write->DownLoadClick(sender); });
    if (transfer == 1) Step(p, [&] { p.verify->Verify(); });
    if (transfer >= 2) {
        p.dialogs.ChoiceAnswers.push_back(0);  // yes, read over the slots
        p.dialogs.Shown.clear();
        Step(
            p, [&] { p.read->MIUploadallClick(sender); }, true, true);
        if (!port.Substituted()) CheckReadIsTheModule(p, port.Module());
    }
    Check(!port.MessageMode());
    return 0;
}
