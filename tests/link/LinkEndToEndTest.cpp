// Finding and connecting to the virtual module through the real serial component.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>

#include "ModuleRig.h"

using namespace std::chrono_literals;
using linklayer::test::ModuleRig;

namespace {

struct LinkEndToEnd : ::testing::Test, ModuleRig {};

// A child process that holds a terminal open, as another program would.
class Holder {
public:
    explicit Holder(const std::string& path) {
        int ready[2];
        if (::pipe(ready) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
            const char c = fd >= 0 ? 'y' : 'n';
            (void)!::write(ready[1], &c, 1);
            ::pause();
            ::_exit(0);
        }
        char c = 0;
        (void)!::read(ready[0], &c, 1);
        ::close(ready[0]);
        ::close(ready[1]);
        Holding = c == 'y';
    }
    ~Holder() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    bool Holding = false;

private:
    pid_t pid_ = -1;
};

TEST_F(LinkEndToEnd, TheScanListsTheModuleButNotADeviceAnotherProgramHolds) {
    serial::test::Pty other;
    Holder holder(other.SlavePath);
    ASSERT_TRUE(holder.Holding);
    // The held terminal poses as a USB adapter, found before the module's port.
    machine.Tty("ttyUSB0", other.SlavePath);
    StartModule();
    StartWindow();
    ASSERT_EQ(Form->MCOM->Count(), 4);
    EXPECT_EQ(Form->MCOM->Item(2).Caption(), "COM2");
    EXPECT_EQ(Form->MCOM->Item(3).Caption(), "ttyUSB0: používá jiný program");
    EXPECT_FALSE(Form->MCOM->Item(3).Enabled());
    EXPECT_FALSE(Form->Serial1->Active());
}

TEST_F(LinkEndToEnd, ChoosingThePortIdentifiesTheModuleWithItsSizes) {
    struct Case {
        std::uint32_t memory;
        std::uint16_t page;
    };
    for (const Case c : {Case{1048576, 4096}, Case{65536, 256}}) {
        ModuleRig rig;
        sim::RunnerOptions options;
        options.Config.MemorySize = c.memory;
        options.Config.PageSize = c.page;
        rig.Connect(options);
        EXPECT_EQ(rig.Form->State().MemorySize, static_cast<std::int32_t>(c.memory));
        EXPECT_EQ(rig.Form->State().PageSize, c.page);
        EXPECT_TRUE(rig.Form->DownLoad.Enabled());
        EXPECT_TRUE(rig.Form->MIUploadall->Enabled());
        EXPECT_TRUE(rig.PortItem("COM1")->Checked());
        EXPECT_TRUE(rig.Dialogs.Shown.empty());
    }
}

TEST_F(LinkEndToEnd, ASilentModuleIsReported) {
    sim::RunnerOptions options;
    options.Config.Faults.Mute = true;
    StartModule(options);
    StartWindow();
    UserClick(*PortItem("COM1"));
    EXPECT_EQ(Form->Status.SimpleText(), core::texts::Modul1);
    ASSERT_EQ(Dialogs.Shown.size(), 1u);
    EXPECT_EQ(Dialogs.Shown[0].Text, core::texts::Modul1);
    EXPECT_FALSE(Form->DownLoad.Enabled());
}

TEST_F(LinkEndToEnd, ARescanKeepsTheConnectedPortTickedAndOpen) {
    Connect();
    UserClick(*Form->Neusuchen1);
    ASSERT_NE(PortItem("COM1"), nullptr);
    EXPECT_TRUE(PortItem("COM1")->Checked());
    EXPECT_TRUE(Form->Serial1->Active());
    EXPECT_EQ(Form->Status.SimpleText(), core::texts::Ok1);
    // And the module still answers on it.
    UserClick(*PortItem("COM1"));
    EXPECT_EQ(Form->Status.SimpleText(), core::texts::Modul2);
}

TEST_F(LinkEndToEnd, AHangUpDuringAWaitEndsTheOperationSilentlyAndTheWindowStaysUsable) {
    sim::RunnerOptions options;
    // The module drops the line at the identify command of the second connect.
    options.Config.Faults.HangUpAfterBytes = 2;
    StartModule(options);
    StartWindow();
    UserClick(*PortItem("COM1"));  // byte 1: answered
    ASSERT_EQ(Form->Status.SimpleText(), core::texts::Modul2);
    UserClick(*PortItem("COM1"));  // byte 2: the line goes
    // The click ended where the port failed: no Modul1 after a wait, no dialog.
    EXPECT_EQ(Form->Status.SimpleText(), core::texts::Suche1);
    EXPECT_TRUE(Dialogs.Shown.empty());
    EXPECT_FALSE(Form->Timer1.TimerEnabled());
    // The module has put up a fresh line: a rescan and a connect work again.
    ASSERT_TRUE(Runner->WaitForLines(2, 5000ms));
    UserClick(*Form->Neusuchen1);
    ASSERT_NE(PortItem("COM1"), nullptr);
    UserClick(*PortItem("COM1"));
    EXPECT_EQ(Form->Status.SimpleText(), core::texts::Modul2);
}

TEST_F(LinkEndToEnd, ClosingTheWindowStopsEveryTest) {
    Connect();
    Form->Close();
    ASSERT_TRUE(Runner->WaitForReceived(5, 3000ms));
    const auto received = Runner->Received();
    EXPECT_EQ(std::vector<std::uint8_t>(received.end() - 4, received.end()),
              (std::vector<std::uint8_t>{0x21, 0x22, 0xA7, 0x24}));
}

}  // namespace
