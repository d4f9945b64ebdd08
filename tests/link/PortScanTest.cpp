// The COM menu on the window model: which ports are listed, what a rescan keeps, and the
// connection to the module with the identify command.

#include "link/PortScan.h"

#include <gtest/gtest.h>
#include <poll.h>

#include <atomic>
#include <fstream>
#include <map>
#include <memory>
#include <thread>

#include "../serial/SerialTestSupport.h"
#include "core/MessageTexts.h"
#include "platform/HeadlessApplication.h"
#include "platform/ScriptedDialogs.h"
#include "platform/SilentAbort.h"
#include "ui/Main.h"

using namespace std::chrono_literals;
using platform::HeadlessApplication;
using platform::ScriptedDialogs;
using serial::ProbeResult;
using serial::ProbeState;

namespace {

// A module that answers every identify command with the given reply.
class Responder {
public:
    // The thread is started last in the initializer list, and thread_ is the last field. So pty_,
    // reply_, stop_ and identifies_ are all set before Run begins on the new thread.
    Responder(const serial::test::Pty& pty, std::vector<std::uint8_t> reply)
        : pty_(pty), reply_(std::move(reply)), thread_([this] { Run(); }) {}
    // Run waits in poll for at most 10 ms at a time, so after stop_ is set the join returns within
    // about one poll period.
    ~Responder() {
        stop_ = true;
        thread_.join();
    }
    // Each byte 0x53 that the window writes counts once. Two identify commands sent in one write
    // count as two.
    int Identifies() const { return identifies_; }

private:
    // Polls the master side for bytes from the window and answers each 0x53 byte with one full
    // copy of reply_. It ignores all other bytes. If the read fails, n is negative and the loop
    // body does not run.
    void Run() {
        while (!stop_) {
            pollfd p{pty_.Master, POLLIN, 0};
            // A timeout or poll error goes back to the stop_ check, so the thread never blocks
            // forever in a read.
            if (::poll(&p, 1, 10) <= 0) continue;
            std::uint8_t buffer[64];
            const ssize_t n = ::read(pty_.Master, buffer, sizeof buffer);
            for (ssize_t i = 0; i < n; ++i)
                if (buffer[i] == 0x53) {
                    ++identifies_;
                    pty_.Send(reply_);
                }
        }
    }
    // This holds a reference and no copy, so the Pty must outlive the Responder. In the tests it
    // is declared earlier, so it is destroyed later.
    const serial::test::Pty& pty_;
    std::vector<std::uint8_t> reply_;
    // These are atomic because the test thread writes stop_ and reads identifies_ while Run uses
    // both.
    std::atomic<bool> stop_{false};
    std::atomic<int> identifies_{0};
    std::thread thread_;
};

struct ScanFixture : ::testing::Test {
    // Publishes n module ports (numbers 1..n) before the window starts.
    void Publish(int n) {
        // Ports are numbered in publish order, so the i-th Pty becomes number i + 1 and its device
        // is named "brio" plus i. For example, modules[2] is COM3 at brio2. A failed ASSERT here
        // leaves only Publish, so the test must not go on to use the missing port.
        for (int i = 0; i < n; ++i) {
            modules.push_back(std::make_unique<serial::test::Pty>());
            ASSERT_EQ(machine.Publish("brio" + std::to_string(i), modules.back()->SlavePath),
                      i + 1);
        }
    }
    void Start() {
        ui::MainFormHooks hooks;
        hooks.Ports = &machine.Directory;
        // Stands in for the probe. It counts each call and returns the verdict set for that port
        // number. Any port with no verdict counts as openable with zero error and owner.
        hooks.Probe = [this](const serial::PortEntry& entry) {
            ++probes;
            const auto it = verdicts.find(entry.Number);
            return it != verdicts.end() ? it->second : ProbeResult{ProbeState::Openable, 0, 0};
        };
        // Building the form runs the start-up scan through these hooks, so the verdicts and
        // published ports must be in place before Start.
        form = std::make_unique<ui::TMainForm>(app, dialogs, hooks);
    }
    std::vector<std::string> Captions() const {
        std::vector<std::string> captions;
        // The first two menu items are the search item and the separator, as the empty-scan test
        // shows, so port items begin at index 2.
        for (int i = 2; i < form->MCOM->Count(); ++i)
            captions.push_back(form->MCOM->Item(i).Caption());
        return captions;
    }
    platform::MenuItem& Item(const std::string& caption) {
        for (int i = 2; i < form->MCOM->Count(); ++i)
            if (form->MCOM->Item(i).Caption() == caption) return form->MCOM->Item(i);
        // Throwing turns a missing caption into a test failure instead of a reference to nothing.
        throw std::runtime_error("no item " + caption);
    }
    // A user's click: the abort of a failed open ends at this dispatch point.
    void Click(platform::MenuItem& item) {
        platform::Dispatch([&] { item.Click(); });
    }

    serial::test::FakeMachine machine;
    std::vector<std::unique_ptr<serial::test::Pty>> modules;
    // Verdicts are keyed by port number, not by menu position.
    std::map<int, ProbeResult> verdicts;
    int probes = 0;
    HeadlessApplication app;
    ScriptedDialogs dialogs;
    std::unique_ptr<ui::TMainForm> form;
};

// Port 2 is held by another program, so COM2 is left out. The tag follows the menu position, not
// the port number: COM1 is tag 2, COM3 is tag 3 and COM4 is tag 4.
TEST_F(ScanFixture, StartUpListsTheOpenablePortsWithTagsAndLeavesThePortClosed) {
    Publish(4);
    verdicts[2] = {ProbeState::HeldByOther, EBUSY, 4242};
    Start();
    EXPECT_EQ(Captions(), (std::vector<std::string>{"COM1", "COM3", "COM4"}));
    for (int i = 2; i < form->MCOM->Count(); ++i) {
        EXPECT_EQ(form->MCOM->Item(i).Tag(), i);
        EXPECT_FALSE(form->MCOM->Item(i).Checked());
        EXPECT_TRUE(form->MCOM->Item(i).Enabled());
    }
    EXPECT_EQ(Item("COM3").Hint(), machine.Root.Path + "/run/brio2 – virtuální modul");
    EXPECT_FALSE(form->Serial1->Active());
    // From now on a port failure goes to the link's error handler.
    EXPECT_EQ(form->Serial1->NotifyErrors(), serial::neEvent);
    EXPECT_TRUE(static_cast<bool>(form->Serial1->OnError));
}

// With ten ports published, the scan stops after the eighth openable port, so ports 9 and 10 are
// never probed.
TEST_F(ScanFixture, AtMostEightPortsTheLowestNumbers) {
    Publish(10);
    Start();
    EXPECT_EQ(Captions(), (std::vector<std::string>{"COM1", "COM2", "COM3", "COM4", "COM5", "COM6",
                                                    "COM7", "COM8"}));
    EXPECT_EQ(probes, 8);  // nothing is probed once eight are found
}

TEST_F(ScanFixture, ARefusedUsbAdapterIsNamedWithItsReasonBelowThePorts) {
    Publish(1);
    machine.Tty("ttyUSB0");
    machine.Tty("ttyUSB1");
    // The adapters are added after the published module, so a refresh is needed before they are
    // numbered 2 and 3.
    machine.Directory.Refresh();  // the adapters get numbers 2 and 3
    verdicts[2] = {ProbeState::Refused, EACCES, 0};
    verdicts[3] = {ProbeState::HeldByOther, EBUSY, 99};
    Start();
    ASSERT_EQ(Captions(),
              (std::vector<std::string>{"COM1", "ttyUSB0: přístup odepřen (skupina dialout)",
                                        "ttyUSB1: používá jiný program"}));
    EXPECT_EQ(form->MCOM->Item(2).Tag(), 2);
    EXPECT_FALSE(form->MCOM->Item(3).Enabled());
    EXPECT_FALSE(form->MCOM->Item(4).Enabled());
    EXPECT_EQ(form->MCOM->Item(3).Hint(), machine.Root.Path + "/dev/ttyUSB0");
    // A rescan rebuilds them without doubling.
    form->Neusuchen1->Click();
    EXPECT_EQ(Captions().size(), 3u);
}

// The reply 00 08 00 00 02 00 gives a memory of 0x080000 = 524288 and a page of 0x0200 = 512.
TEST_F(ScanFixture, ChoosingAPortIdentifiesTheModuleAndEnablesItsControls) {
    Publish(3);
    Start();
    // modules[2] is port 3, so only COM3 answers.
    Responder module(*modules[2], {0x00, 0x08, 0x00, 0x00, 0x02, 0x00});
    form->AMomentary.SetChecked(true);  // channel A's button function: A2Test stays off
    Click(Item("COM3"));
    EXPECT_EQ(form->Status.SimpleText(), core::texts::Modul2);
    EXPECT_TRUE(form->Serial1->Active());
    EXPECT_EQ(form->Serial1->Port(), 3);
    EXPECT_TRUE(Item("COM3").Checked());
    EXPECT_FALSE(Item("COM1").Checked());
    EXPECT_EQ(form->State().MemorySize, 524288);
    EXPECT_EQ(form->State().PageSize, 512);
    EXPECT_TRUE(form->Link().CaptureOn());
    for (const char* name :
         {"AUpload", "BUpload", "DownLoad", "A1Test", "B1Test", "B2Test", "POUpload", "Upload1",
          "Upload2", "Upload3", "MIUploadall", "MIDownload"})
        EXPECT_TRUE(form->Find(name)->Enabled()) << name;
    EXPECT_FALSE(form->Find("A2Test")->Enabled());
    EXPECT_TRUE(dialogs.Shown.empty());

    // Clicking the ticked port again opens it anew and asks the module again.
    Click(Item("COM3"));
    EXPECT_EQ(module.Identifies(), 2);
    EXPECT_TRUE(Item("COM3").Checked());
}

// No Responder is running, so the identify gets no reply. The port stays open and ticked, but the
// module controls and the memory size keep their start values.
TEST_F(ScanFixture, ASilentModuleIsReportedAndTheControlsStayAsTheyWere) {
    Publish(1);
    Start();
    Click(Item("COM1"));
    EXPECT_EQ(form->Status.SimpleText(), core::texts::Modul1);
    ASSERT_EQ(dialogs.Shown.size(), 1u);
    EXPECT_EQ(dialogs.Shown[0].Text, core::texts::Modul1);
    EXPECT_TRUE(form->Serial1->Active());
    EXPECT_TRUE(Item("COM1").Checked());
    EXPECT_FALSE(form->DownLoad.Enabled());
    EXPECT_FALSE(form->MIUploadall->Enabled());
    EXPECT_EQ(form->State().MemorySize, core::DefaultMemorySize);
}

// brio1 is COM2's device. Opening it fails, and the abort ends at the dispatch point with no
// dialog and no tick.
TEST_F(ScanFixture, APortThatCannotBeOpenedEndsTheClickSilently) {
    Publish(2);
    Start();
    // The device goes away between the scan and the click.
    std::filesystem::remove(machine.Root.Path + "/run/brio1");
    Click(Item("COM2"));
    EXPECT_EQ(form->Status.SimpleText(), core::texts::Suche1);
    EXPECT_FALSE(Item("COM2").Checked());
    EXPECT_FALSE(Item("COM1").Checked());
    EXPECT_FALSE(form->Serial1->Active());
    EXPECT_TRUE(dialogs.Shown.empty());
}

// The reply gives 0x100000 = 1048576 bytes of memory and 0x1000 = 4096-byte pages.
TEST_F(ScanFixture, ARescanKeepsTheConnectedPortTickedAndOpen) {
    Publish(4);
    Start();
    Responder module(*modules[2], {0x00, 0x10, 0x00, 0x00, 0x10, 0x00});
    Click(Item("COM3"));
    ASSERT_EQ(form->Status.SimpleText(), core::texts::Modul2);

    // On the rescan COM1 is now held, so the list shrinks to COM2 through COM4. The open COM3 is
    // kept without a new identify.
    verdicts[1] = {ProbeState::HeldByOther, EBUSY, 77};  // another program took COM1
    form->Neusuchen1->Click();
    EXPECT_EQ(Captions(), (std::vector<std::string>{"COM2", "COM3", "COM4"}));
    EXPECT_TRUE(Item("COM3").Checked());
    EXPECT_FALSE(Item("COM2").Checked());
    EXPECT_TRUE(form->Serial1->Active());
    EXPECT_EQ(form->Serial1->Port(), 3);
    EXPECT_EQ(form->Status.SimpleText(), core::texts::Ok1);
    EXPECT_EQ(app.GetCursor(), platform::Cursor::Default);
    // Not identified again, and the module controls stay enabled.
    EXPECT_EQ(module.Identifies(), 1);
    EXPECT_TRUE(form->DownLoad.Enabled());
}

// The real probe, with every system call of the serial component and the probe going
// through one seam: neither the start-up scan nor a rescan opens a device; the port the
// user picks is the only one opened.
TEST(ScanSeam, TheScanOpensNoDeviceOnlyThePickedPortIsOpened) {
    // The module is published after the two ttys, so it gets number 2.
    serial::test::FakeMachine machine;
    serial::test::Pty adapter, onboard, module;
    machine.Tty("ttyUSB0", adapter.SlavePath);
    machine.Tty("ttyS0", onboard.SlavePath);
    ASSERT_EQ(machine.Publish("brio", module.SlavePath), 2);
    serial::test::ScriptedSysCalls sys;
    HeadlessApplication app;
    ScriptedDialogs dialogs;
    ui::MainFormHooks hooks;
    hooks.Ports = &machine.Directory;
    hooks.Sys = &sys;
    auto form = std::make_unique<ui::TMainForm>(app, dialogs, hooks);
    platform::Dispatch([&] { form->Neusuchen1->Click(); });
    // There are two fixed items plus three ports. Because sys.Opens() stays 0, none of them was
    // found by opening its device.
    ASSERT_EQ(form->MCOM->Count(), 5);
    EXPECT_EQ(form->MCOM->Item(2).Caption(), "COM1");
    EXPECT_EQ(form->MCOM->Item(3).Caption(), "COM2");
    EXPECT_EQ(form->MCOM->Item(4).Caption(), "COM3");
    EXPECT_EQ(sys.Opens(), 0);

    Responder answering(module, {0x00, 0x10, 0x00, 0x00, 0x10, 0x00});
    // Item 3 is COM2, the published module, and it is the only device that gets opened.
    platform::Dispatch([&] { form->MCOM->Item(3).Click(); });
    EXPECT_EQ(form->Status.SimpleText(), core::texts::Modul2);
    EXPECT_EQ(sys.Opens(), 1);
    // The form is destroyed here, while the responder still runs, so it closes its port before the
    // responder and the ptys go away.
    form.reset();
}

// With nothing published, the menu holds only its two fixed items and no dialog is shown.
TEST_F(ScanFixture, NoOpenablePortLeavesOnlyTheSearchItemAndTheSeparator) {
    Start();
    EXPECT_EQ(form->MCOM->Count(), 2);
    EXPECT_TRUE(dialogs.Shown.empty());
}

}  // namespace
