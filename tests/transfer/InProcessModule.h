#pragma once
// The program's transfers against the virtual module in process, with the line between them
// in the test's hands: every byte the program sends reaches the module, and each answer of
// the module (what one received byte made it send) reaches the program as the line lets it
// through, by default whole and at once, as the event thread hands it over.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "../link/InProcessPort.h"
#include "core/MessageTexts.h"
#include "core/ProgramState.h"
#include "files/FileSystem.h"
#include "files/ModuleSet.h"
#include "files/SampleImport.h"
#include "link/ModuleLink.h"
#include "link/Protocol.h"
#include "platform/Clock.h"
#include "platform/Controls.h"
#include "platform/HeadlessApplication.h"
#include "platform/ScriptedDialogs.h"
#include "platform/Timer.h"
#include "sim/Module.h"
#include "transfer/ModuleRead.h"
#include "transfer/ModuleVerify.h"
#include "transfer/ModuleWrite.h"

namespace transfer::test {

using Bytes = std::vector<std::uint8_t>;

// What reaches the program of one answer: pieces, each handed over as an event of its own,
// delayMs after the answer (0: at once, after what is already on its way).
struct Arrival {
    Bytes Data;
    int DelayMs = 0;
};

// Passes every byte to the module and its answers back through the line; notes every end
// marker that lands outside the memory, and counts the block requests of reads.
class ModulePort : public linklayer::test::InProcessPort {
public:
    ModulePort(platform::Application& app, linklayer::ModuleLink& link, sim::Module& module)
        : InProcessPort(app, link), module_(module) {}

    // What the line makes of an answer; empty: it passes whole, at once.
    std::function<std::vector<Arrival>(const Bytes& answer)> Line;
    // The line drops when the program sends its byte number HangUpAt (1-based; 0: never):
    // the module gets no more, the program's port fails at once and at every later write.
    long HangUpAt = 0;
    // When on, every byte the module gets is kept in Recorded.
    bool Record = false;
    Bytes Recorded;

    void WriteByte(std::uint8_t b) override {
        std::size_t taken = 0;
        Take(std::span<const std::uint8_t>(&b, 1), taken);
    }
    // A run goes to the module at once when the line passes answers whole (each run the
    // program sends ends where the module answers); a line that bends answers gets each
    // byte's answer on its own.
    void WriteBytes(std::span<const std::uint8_t> bytes, std::size_t& taken) override {
        if (Line)
            InProcessPort::WriteBytes(bytes, taken);
        else
            Take(bytes, taken);
    }
    int Outside() const { return outside_; }
    long BlockRequests() const { return blockRequests_; }
    long Sent() const { return sent_; }

private:
    // The bytes reach the module and its answer goes back; a line that drops inside them
    // lets those before the dropped one through, then the port fails.
    void Take(std::span<const std::uint8_t> bytes, std::size_t& taken) {
        std::span<const std::uint8_t> through = bytes;
        const bool drops = HangUpAt > 0 && sent_ + static_cast<long>(bytes.size()) >= HangUpAt;
        if (drops)
            through = bytes.first(static_cast<std::size_t>(std::max(HangUpAt - 1 - sent_, 0L)));
        sent_ += static_cast<long>(through.size());
        if (Record) Recorded.insert(Recorded.end(), through.begin(), through.end());
        if (MessageMode())
            blockRequests_ += std::count(through.begin(), through.end(), linklayer::CmdNextBlock);
        out_.Clear();
        module_.Feed(through, out_);
        taken += through.size();
        Answer();
        if (drops) {
            ++sent_;
            Link().PortFailed();
        }
    }
    // What the module made of the bytes it just took goes back through the line.
    void Answer() {
        for (const std::string& line : out_.Log) {
            // Only the write's header and end-marker lines are looked into.
            if (line.empty() || (line[0] != 'w' && line[0] != 'e')) continue;
            unsigned block = 0;
            unsigned long count = 0;
            char name[4] = {};
            if (std::sscanf(line.c_str(), "write header %2[AB12]: start block %u", name, &block) ==
                2)
                start_ = std::int64_t{block} * 256;
            if (std::sscanf(line.c_str(), "end marker %2[AB12]: %lu data bytes", name, &count) ==
                    2 &&
                start_ + static_cast<std::int64_t>(count) >=
                    static_cast<std::int64_t>(module_.Flash().size()))
                ++outside_;
        }
        if (out_.Bytes.empty()) return;
        if (!Line) {
            Receive(out_.Bytes);
            return;
        }
        bool first = true;
        for (const Arrival& a : Line(out_.Bytes)) {
            if (first && a.DelayMs == 0)
                Receive(a.Data);
            else
                ReceiveLater(a.Data, a.DelayMs);
            first = false;
        }
    }

    sim::Module& module_;
    sim::Output out_;
    std::int64_t start_ = 0;
    int outside_ = 0;
    long sent_ = 0;
    long blockRequests_ = 0;
};

struct Program {
    explicit Program(sim::Module& module)
        : app(clock),
          timer1("Timer1", app, 500, false),
          status("Status", nullptr, {}),
          progGroup("ProgGroup", nullptr, {}, ""),
          gauge("Gauge", nullptr, {}),
          aMomentary("AMomentary", nullptr, {}, ""),
          bMomentary("BMomentary", nullptr, {}, ""),
          a1Servo("A1Servo", nullptr, {}, ""),
          a1Schalt("A1Schalt", nullptr, {}, ""),
          link(app, timer1),
          port(app, link, module) {
        platform::RadioButton::Join({&a1Servo, &a1Schalt});
        a1Servo.SetChecked(true);
        link.AttachPort(port);
        // The program's start: four empty slots in use, a flat servo curve.
        for (int s = 1; s <= core::SlotCount; ++s) {
            state.SampleData[s].assign(3, 0);
            state.Slots[s].Used = true;
        }
        state.ServoTrack.assign(static_cast<std::size_t>(state.MemorySize / core::BlockSize), 127);
        transfer::TransferControls controls{status,     progGroup, gauge,   aMomentary,
                                            bMomentary, a1Servo,   a1Schalt};
        transfer::TransferHooks hooks;
        hooks.ClearSlot = [this](int s) { ClearSlot(s); };
        read = std::make_unique<transfer::ModuleRead>(app, dialogs, state, link, controls, hooks);
        write = std::make_unique<transfer::ModuleWrite>(app, dialogs, state, link, controls, hooks);
        verify =
            std::make_unique<transfer::ModuleVerify>(app, dialogs, state, link, controls, hooks);
        import =
            std::make_unique<files::SampleImport>(state, dialogs, fileSystem, files::ImportHooks{});
        files::SetHooks setHooks;
        setHooks.ShowA1Output = [this] { (state.A1Switch ? a1Schalt : a1Servo).SetChecked(true); };
        set = std::make_unique<files::ModuleSet>(state, dialogs, fileSystem, status, setHooks);
    }

    // The slot pop-up's "Vymazat": an empty slot with the channel's button function.
    void ClearSlot(int s) {
        core::SampleDesc_T& d = state.Slots[s];
        d.Phase1Len = d.Phase2Len = d.Phase3Len = d.TotalLen = 0;
        d.Phase1File.clear();
        d.Phase2File.clear();
        d.Phase3File.clear();
        d.Loop = d.ThreePhase = d.Rate8k = d.TrackFromFile = false;
        d.Momentary = (s <= 2 ? aMomentary : bMomentary).Checked();
        if (state.SampleData[s].empty()) state.SampleData[s].resize(1);
        state.SampleData[s][0] = 0;
    }

    // What the window shows of the transfer that just ended (for the tests of its texts).
    std::string Report() const {
        std::string text = "status \"" + status.SimpleText() + "\"";
        for (const auto& box : dialogs.Shown)
            text += ", dialog \"" + box.Text + "\"";
        return text;
    }
    // The time on the program's clock.
    std::int64_t NowMs() const {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   clock->Now().time_since_epoch())
            .count();
    }

    std::shared_ptr<platform::ManualClock> clock = std::make_shared<platform::ManualClock>();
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
    files::FileSystem fileSystem;
    linklayer::ModuleLink link;
    ModulePort port;
    std::unique_ptr<transfer::ModuleRead> read;
    std::unique_ptr<transfer::ModuleWrite> write;
    std::unique_ptr<transfer::ModuleVerify> verify;
    std::unique_ptr<files::SampleImport> import;
    std::unique_ptr<files::ModuleSet> set;
};

}  // namespace transfer::test
