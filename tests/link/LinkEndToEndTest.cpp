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

// No Brio+ answers: the port is silent, or what answers is not the identify's six bytes
// alone (a stray byte before them, another device's sentence).
TEST(LinkEndToEndNoModule, SilenceOrAnotherAnswerIsReportedAsNoModule) {
    const std::string nmea =
        "$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*47\r\n";
    struct Case {
        const char* what;
        sim::FaultOptions faults;
    };
    sim::FaultOptions mute;
    mute.Mute = true;
    sim::FaultOptions stray;
    stray.StrayBytes = 1;
    stray.StrayValue = 0xFF;
    sim::FaultOptions gps;
    gps.ReplaceIdentify = true;
    gps.IdentifyReply.assign(nmea.begin(), nmea.end());
    for (const Case& c : {Case{"silence", mute}, Case{"a stray byte before the answer", stray},
                          Case{"a GPS receiver's sentence", gps}}) {
        ModuleRig rig;
        sim::RunnerOptions options;
        options.Config.Faults = c.faults;
        rig.StartModule(options);
        rig.StartWindow();
        rig.UserClick(*rig.PortItem("COM1"));
        EXPECT_EQ(rig.Form->Status.SimpleText(), core::texts::Modul1) << c.what;
        ASSERT_EQ(rig.Dialogs.Shown.size(), 1u) << c.what;
        EXPECT_EQ(rig.Dialogs.Shown[0].Text, core::texts::Modul1) << c.what;
        EXPECT_FALSE(rig.Form->DownLoad.Enabled()) << c.what;
    }
}

TEST_F(LinkEndToEnd, SizesTheWireCannotAddressAreRefusedAndNothingIsOffered) {
    // A module that reports 4 GiB made every read zero-fill gigabytes.
    struct Case {
        const char* what;
        std::vector<std::uint8_t> reply;
        int strayFF;
        std::string said;
    };
    for (const Case& c : {
             Case{"all ones",
                  {0xFF, 0xFF, 0xFF, 0xFF, 0x10, 0x00},
                  0,
                  "paměť 4294967295 B, stránka 4096 B"},
             Case{"no memory", {0, 0, 0, 0, 0x10, 0}, 0, "paměť 0 B, stránka 4096 B"},
             Case{"just past 16 MiB",
                  {0x01, 0x00, 0x00, 0x01, 0x10, 0x00},
                  0,
                  "paměť 16777217 B, stránka 4096 B"},
             Case{"no page", {0, 0x10, 0, 0, 0, 0}, 0, "paměť 1048576 B, stránka 0 B"},
             Case{"page past the memory",
                  {0, 0, 0x10, 0, 0x20, 0},
                  0,
                  "paměť 4096 B, stránka 8192 B"},
             // A page that is not whole 256-byte blocks puts a slot inside the one before.
             Case{"page of 255", {0, 0, 0x40, 0, 0x00, 0xFF}, 0, "paměť 16384 B, stránka 255 B"},
             Case{"page of 257", {0, 0, 0x40, 0, 0x01, 0x01}, 0, "paměť 16384 B, stránka 257 B"},
             Case{"page of 1", {0, 0, 0x40, 0, 0x00, 0x01}, 0, "paměť 16384 B, stránka 1 B"},
             // A genuine 1 MiB / 4096 reply behind one stray 0x00.
             Case{"a stray 0x00 first",
                  {0x00, 0x00, 0x10, 0x00, 0x00, 0x10},
                  0,
                  "paměť 4096 B, stránka 16 B"},
             // Two pages: no page left for B1 and B2.
             Case{"pages for two slots only",
                  {0, 1, 0, 0, 0x80, 0},
                  0,
                  "paměť 65536 B, stránka 32768 B"},
         }) {
        ModuleRig rig;
        sim::RunnerOptions options;
        options.Config.Faults.ReplaceIdentify = true;
        options.Config.Faults.IdentifyReply = c.reply;
        options.Config.Faults.StrayBytes = c.strayFF;
        options.Config.Faults.StrayValue = 0xFF;
        rig.StartModule(options);
        rig.StartWindow();
        rig.UserClick(*rig.PortItem("COM1"));
        const std::string text = std::string(core::texts::ModulSize1) + " " + c.said;
        EXPECT_EQ(rig.Form->Status.SimpleText(), text) << c.what;
        ASSERT_EQ(rig.Dialogs.Shown.size(), 1u) << c.what;
        EXPECT_EQ(rig.Dialogs.Shown[0].Text, text) << c.what;
        EXPECT_EQ(rig.Form->State().MemorySize, 1048576) << c.what;
        EXPECT_FALSE(rig.Form->DownLoad.Enabled()) << c.what;
        EXPECT_FALSE(rig.Form->MIUploadall->Enabled()) << c.what;
        EXPECT_FALSE(rig.Form->AUpload.Enabled()) << c.what;
    }
    // The largest the wire can address is taken.
    ModuleRig rig;
    sim::RunnerOptions options;
    options.Config.Faults.ReplaceIdentify = true;
    options.Config.Faults.IdentifyReply = {0x01, 0x00, 0x00, 0x00, 0x01, 0x00};
    rig.Connect(options);
    EXPECT_EQ(rig.Form->State().MemorySize, 16777216);
    EXPECT_EQ(rig.Form->State().PageSize, 256);
}

TEST_F(LinkEndToEnd, AFailedIdentifyOnAnotherPortTakesTheModuleControlsAway) {
    Connect();
    ASSERT_TRUE(Form->DownLoad.Enabled());
    sim::RunnerOptions mute;
    mute.Config.Faults.Mute = true;
    const auto module = std::move(Runner);
    StartModule(mute);
    UserClick(*Form->Neusuchen1);
    UserClick(*PortItem("COM2"));
    EXPECT_EQ(Form->Status.SimpleText(), core::texts::Modul1);
    // Nothing may be written to a port where no module answered.
    EXPECT_FALSE(Form->DownLoad.Enabled());
    EXPECT_FALSE(Form->MIUploadall->Enabled());
    EXPECT_FALSE(Form->Slot[1].Test->Enabled());
    // Back on the module's port, everything comes back.
    UserClick(*PortItem("COM1"));
    EXPECT_EQ(Form->Status.SimpleText(), core::texts::Modul2);
    EXPECT_TRUE(Form->DownLoad.Enabled());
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

TEST_F(LinkEndToEnd, AModuleLeftInsideASlotIsReachedByTheNextConnect) {
    // Another program wrote a header and `inSlot` data bytes of B1 and went away: the module
    // takes every byte as more of B1 until a 0 ends it, answering only each 256th byte
    // (with the check byte) and the 0 (with the end's acknowledgement, `ackDelayMs` late).
    struct Case {
        int inSlot;
        int ackDelayMs;
    };
    for (const Case& c : {Case{10, 0}, Case{255, 0}, Case{254, 40}, Case{254, 400}}) {
        ModuleRig rig;
        sim::RunnerOptions options;
        options.Config.Faults.AckDelayMs = c.ackDelayMs;
        rig.StartModule(options);
        rig.StartWindow();
        rig.Runner->WithModule([&](sim::Module& m) {
            sim::Output out;
            for (std::uint8_t b : {0x50, 0x02, 0x00, 0x10, 0x00, 0x10, 0x00, 0x00, 0x00, 0x2A})
                m.Feed(b, out);
            for (int i = 0; i < c.inSlot; ++i)
                m.Feed(0x11, out);
        });
        const std::size_t mark = rig.Runner->Received().size();
        rig.UserClick(*rig.PortItem("COM1"));
        EXPECT_EQ(rig.Form->Status.SimpleText(), core::texts::Modul2) << c.inSlot;
        EXPECT_TRUE(rig.Dialogs.Shown.empty()) << c.inSlot;
        EXPECT_EQ(rig.Form->State().MemorySize, 1048576) << c.inSlot;
        EXPECT_EQ(rig.Form->State().PageSize, 4096) << c.inSlot;
        // The identify, the end marker that ends B1, and the identify again.
        const auto r = rig.Runner->Received();
        EXPECT_EQ(std::vector<std::uint8_t>(r.begin() + static_cast<std::ptrdiff_t>(mark), r.end()),
                  (std::vector<std::uint8_t>{0x53, 0x00, 0x53}))
            << c.inSlot;
        // B1 holds what came, the first identify with it, and ends at the 0.
        rig.Runner->WithModule([&](sim::Module& m) {
            const auto at = static_cast<std::size_t>(0x1000 + c.inSlot);
            EXPECT_EQ(m.Flash()[at], 0x53) << c.inSlot;
            EXPECT_EQ(m.Flash()[at + 1], 0x00) << c.inSlot;
        });
    }

    // A port where nothing answers gets the one end marker, and no second identify.
    ModuleRig rig;
    sim::RunnerOptions options;
    options.Config.Faults.Mute = true;
    rig.StartModule(options);
    rig.StartWindow();
    rig.UserClick(*rig.PortItem("COM1"));
    EXPECT_EQ(rig.Form->Status.SimpleText(), core::texts::Modul1);
    EXPECT_EQ(rig.Runner->Received(), (std::vector<std::uint8_t>{0x53, 0x00}));

    // An idle module never sees the 0.
    Connect();
    EXPECT_EQ(Runner->Received(), std::vector<std::uint8_t>{0x53});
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
