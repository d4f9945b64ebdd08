// The component over real pseudo-terminals: open and settings, reopen rules, modem lines,
// exclusive open, the error policy and the system-call seam.

#include "serial/TSerial.h"

#include <gtest/gtest.h>

#include <termios.h>
#include <filesystem>

#include "SerialTestSupport.h"
#include "platform/HeadlessApplication.h"
#include "platform/ScriptedDialogs.h"
#include "platform/SilentAbort.h"
#include "serial/Termios2.h"

namespace serial::test {
namespace {

class SerialFixture : public ::testing::Test {
protected:
    SerialFixture() {
        Number = Machine.Publish("module", Line.SlavePath);
        Serial.SetPort(static_cast<sPorts>(Number));
        // A pty takes only 8 bits without parity; what else the component asks for is
        // read from the seam.
        Serial.SetDataBits(d8bit);
    }
    // What the line really is now.
    termios LineNow() const {
        termios t{};
        ::tcgetattr(Line.Master, &t);
        return t;
    }

    std::shared_ptr<TestClock> Clock = std::make_shared<TestClock>();
    platform::HeadlessApplication App{Clock};
    platform::ScriptedDialogs Dialogs;
    FakeMachine Machine;
    Pty Line;
    ScriptedSysCalls Sys;
    int Number = 0;
    TSerial Serial{App, Dialogs, Machine.Directory, Sys};
};

TEST_F(SerialFixture, OwnerThatSetsNothingAsksForSevenDataBitsNoParityOneStopBit9600) {
    TSerial fresh(App, Dialogs, Machine.Directory, Sys);
    fresh.SetNotifyErrors(neNone);
    fresh.SetPort(static_cast<sPorts>(Number));
    fresh.SetActive(true);
    ASSERT_TRUE(fresh.Active());
    const termios asked = Sys.Asked();
    EXPECT_EQ(asked.c_cflag & CSIZE, static_cast<tcflag_t>(CS7));
    EXPECT_EQ(asked.c_cflag & (PARENB | CSTOPB | CRTSCTS), 0u);
    EXPECT_EQ(cfgetospeed(&asked), static_cast<speed_t>(B9600));
    EXPECT_EQ(fresh.PortSettings().ByteSize, 7);
    EXPECT_EQ(fresh.PortSettings().BaudRate, 9600u);
    // Raw: no echo, no line editing, reads that return at once.
    const termios t = LineNow();
    EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ISIG), 0u);
    EXPECT_EQ(t.c_cc[VMIN], 0);
    EXPECT_EQ(t.c_cc[VTIME], 0);
}

// A line that refuses 7 data bits: the refusal is reported whatever the rate, and the line
// still goes raw at the rate asked for.
class RefusedSettings : public SerialFixture, public ::testing::WithParamInterface<int> {};

TEST_P(RefusedSettings, AreReportedAndTheLineStillGoesRaw) {
    Sys.Fail(ScriptedSysCalls::OpTcSetAttr, EINVAL);
    Serial.SetDataBits(d7bit);
    Serial.SetBaudrate(GetParam());
    Serial.SetActive(true);
    EXPECT_TRUE(Serial.Active());
    EXPECT_EQ(Serial.ErrorCode(), EINVAL);
    ASSERT_EQ(Dialogs.Shown.size(), 1u);
    EXPECT_EQ(Dialogs.Shown[0].Text, "Invalid argument");
    const termios t = LineNow();
    EXPECT_EQ(t.c_lflag & (ICANON | ECHO), 0u);
    EXPECT_EQ(t.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    EXPECT_EQ(CurrentBaudrate(Line.Master), GetParam());
}

// 9600 has a standard speed code; 14400 and 256000 go through termios2.
INSTANTIATE_TEST_SUITE_P(Rates, RefusedSettings, ::testing::Values(9600, 14400, 256000));

TEST_F(SerialFixture, OpenRaisesDtrAndRtsAndCloseDropsThem) {
    Serial.SetActive(true);
    EXPECT_EQ(Sys.Lines(), (std::vector<std::string>{"DTR+", "RTS+"}));
    Sys.ClearLines();
    Serial.SetActive(true);  // on an open port: close and reopen
    EXPECT_EQ(Sys.Lines(), (std::vector<std::string>{"DTR-", "RTS-", "DTR+", "RTS+"}));
    EXPECT_EQ(Sys.Opens(), 2);
    Sys.ClearLines();
    Serial.SetSignal(0, false);
    Serial.SetSignal(1, true);
    Serial.SetSignal(7, true);  // no line: nothing asked
    Serial.SetActive(false);
    EXPECT_EQ(Sys.Lines(), (std::vector<std::string>{"RTS-", "DTR+", "DTR-", "RTS-"}));
    // A pty refuses the modem-line calls: that is no failure of the port.
    EXPECT_TRUE(Dialogs.Shown.empty());
    EXPECT_EQ(Serial.ErrorCode(), 0);
}

struct SettingCase {
    const char* Name;
    std::function<void(TSerial&)> Change;
    int OpensAfter;  // 1 = no reopen
    // Given what the component asked for and the master side of the line.
    std::function<bool(const termios&, int fd)> Holds;
};

class SettingReopen : public SerialFixture, public ::testing::WithParamInterface<SettingCase> {};

TEST_P(SettingReopen, ChangesTheLineAndReopensWhenItMust) {
    Serial.SetNotifyErrors(neNone);  // a pty refuses parity and 7 bits
    Serial.SetActive(true);
    ASSERT_EQ(Sys.Opens(), 1);
    GetParam().Change(Serial);
    EXPECT_TRUE(Serial.Active());
    EXPECT_EQ(Sys.Opens(), GetParam().OpensAfter);
    EXPECT_TRUE(GetParam().Holds(Sys.Asked(), Line.Master));
}

const SettingCase SettingCases[] = {
    {"DataBits7", [](TSerial& s) { s.SetDataBits(d7bit); }, 2,
     [](const termios& t, int) { return (t.c_cflag & CSIZE) == CS7; }},
    {"DataBitsSame", [](TSerial& s) { s.SetDataBits(d8bit); }, 1,
     [](const termios& t, int) { return (t.c_cflag & CSIZE) == CS8; }},
    {"ParityEvenChecked", [](TSerial& s) { s.SetParity(paEven); }, 2,
     [](const termios& t, int) {
         return (t.c_cflag & PARENB) && !(t.c_cflag & PARODD) && (t.c_iflag & INPCK);
     }},
    {"ParityOddUnchecked",
     [](TSerial& s) {
         s.SetCheckParity(false);
         s.SetParity(PaOdd);
     },
     3, [](const termios& t, int) { return (t.c_cflag & PARODD) && !(t.c_iflag & INPCK); }},
    {"TwoStopBits", [](TSerial& s) { s.SetStopBits(st2bit); }, 2,
     [](const termios& t, int) { return (t.c_cflag & CSTOPB) != 0; }},
    {"RtsCts", [](TSerial& s) { s.SetFlowMode(fcRTS_CTS); }, 2,
     [](const termios& t, int) { return (t.c_cflag & CRTSCTS) != 0; }},
    {"XonXoff", [](TSerial& s) { s.SetFlowMode(fcXON_XOF); }, 2,
     [](const termios& t, int) {
         return (t.c_iflag & IXON) && (t.c_iflag & IXOFF) && t.c_cc[VSTART] == 0x11 &&
                t.c_cc[VSTOP] == 0x13;
     }},
    {"Baud57600", [](TSerial& s) { s.SetBaudrate(57600); }, 2,
     [](const termios&, int fd) { return CurrentBaudrate(fd) == 57600; }},
    {"Baud256000ThroughTermios2", [](TSerial& s) { s.SetBaudrate(256000); }, 2,
     [](const termios&, int fd) { return CurrentBaudrate(fd) == 256000; }},
    {"Baud14400ThroughTermios2", [](TSerial& s) { s.SetBaudrate(14400); }, 2,
     [](const termios&, int fd) { return CurrentBaudrate(fd) == 14400; }},
    {"BaudSame", [](TSerial& s) { s.SetBaudrate(9600); }, 1,
     [](const termios&, int fd) { return CurrentBaudrate(fd) == 9600; }},
    {"PortSame", [](TSerial& s) { s.SetPort(1); }, 1, [](const termios&, int) { return true; }},
    {"RxQueueSizeSameStillReopens", [](TSerial& s) { s.SetRxQueueSize(s.RxQueueSize()); }, 2,
     [](const termios&, int) { return true; }},
    {"TxQueueSizeSameStillReopens", [](TSerial& s) { s.SetTxQueueSize(s.TxQueueSize()); }, 2,
     [](const termios&, int) { return true; }},
    {"TimeoutChanged", [](TSerial& s) { s.SetTimeout(500); }, 2,
     [](const termios&, int) { return true; }},
    {"ModeAndFramingOnlyStored",
     [](TSerial& s) {
         s.SetRxEventMode(rxMessage);
         s.SetMessageStartChar(0xFF);
         s.SetNotifyErrors(neNone);
     },
     1, [](const termios&, int) { return true; }},
};

INSTANTIATE_TEST_SUITE_P(Settings, SettingReopen, ::testing::ValuesIn(SettingCases),
                         [](const auto& p) { return std::string(p.param.Name); });

TEST_F(SerialFixture, XonXoffLimitsAreAThirdOfTheReceiveQueue) {
    Serial.SetFlowMode(fcXON_XOF);
    Serial.SetActive(true);
    EXPECT_EQ(Serial.PortSettings().XonLim, 341);
    EXPECT_EQ(Serial.PortSettings().XoffLim, 341);
    EXPECT_EQ(Serial.PortSettings().Flags,
              LineFlag::Binary | LineFlag::Parity | LineFlag::OutX | LineFlag::InX);
}

TEST_F(SerialFixture, InvalidBaudrateShowsThePlatformDialogWhateverTheErrorPolicy) {
    Serial.SetNotifyErrors(neNone);
    Serial.SetActive(true);
    Serial.SetBaudrate(300000);
    ASSERT_EQ(Dialogs.Shown.size(), 1u);
    EXPECT_EQ(Dialogs.Shown[0].Text, "Baudrate is not valid");
    EXPECT_EQ(Dialogs.Shown[0].Type, platform::MsgDlgType::Error);
    EXPECT_EQ(Dialogs.Shown[0].Buttons.size(), 1u);
    EXPECT_EQ(Serial.Baudrate(), 9600);
    EXPECT_EQ(Sys.Opens(), 1);
    EXPECT_EQ(Serial.ErrorCode(), 0);
}

TEST_F(SerialFixture, ChangingThePortOfAnOpenPortMovesToTheNewDevice) {
    Pty other;
    const int second = Machine.Publish("second", other.SlavePath);
    Serial.SetActive(true);
    Sys.ClearLines();
    Serial.SetPort(static_cast<sPorts>(second));
    ASSERT_TRUE(Serial.Active());
    EXPECT_EQ(Sys.Lines(), (std::vector<std::string>{"DTR-", "RTS-", "DTR+", "RTS+"}));
    Serial.WriteByte(0x5A);
    Serial.Flush();
    EXPECT_EQ(other.Receive(1), std::vector<std::uint8_t>{0x5A});
    EXPECT_TRUE(Line.Receive(1, 50).empty());
}

TEST_F(SerialFixture, AReportThatEndsTheOperationLeavesTheComponentWhole) {
    // The owner's error handler ends the operation in progress, as the program's does. A
    // report made half-way through an open or a close would leave the component half open.
    Serial.SetNotifyErrors(neEvent);
    int reports = 0;
    Serial.OnError = [&](TSerial&) {
        ++reports;
        throw platform::SilentAbort();
    };
    int received = 0;
    Serial.OnRxData = [&](TSerial& s) {
        std::uint8_t b;
        while (s.ReadByte(b) == 1)
            ++received;
    };

    // Settings refused at the open: reported, and the port serves all the same.
    Sys.Fail(ScriptedSysCalls::OpTcSetAttr, EINVAL);
    platform::Dispatch([&] { Serial.SetActive(true); });
    EXPECT_EQ(reports, 1);
    ASSERT_TRUE(Serial.Active());
    // The line kept its cooked mode: a line end delivers the bytes.
    Line.Send({'a', '\n'});
    ASSERT_TRUE(PumpUntil(App, [&] { return received == 2; }));

    // A failed flush at the close (of output that could not leave): reported, and the port
    // is closed all the same. The time the close lets the output leave is skipped.
    Sys.SetOutQueue(5);
    Sys.Fail(ScriptedSysCalls::OpTcFlush, EINVAL);
    Clock->SetSkipping(true);
    platform::Dispatch([&] { Serial.SetActive(false); });
    Clock->SetSkipping(false);
    Sys.SetOutQueue(-1);
    EXPECT_EQ(reports, 2);
    EXPECT_FALSE(Serial.Active());
    platform::Dispatch([&] { Serial.SetActive(true); });
    EXPECT_TRUE(Serial.Active());
    EXPECT_EQ(reports, 2);
}

TEST_F(SerialFixture, BytesTravelBothWaysAndReadByteNeverWaits) {
    Serial.SetActive(true);
    std::uint8_t b = 0x77;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(Serial.ReadByte(b), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(50));
    EXPECT_EQ(b, 0x77);

    for (std::uint8_t v : {0x00, 0xFF, 0x80})
        Serial.WriteByte(v);
    Serial.Flush();
    EXPECT_EQ(Line.Receive(3), (std::vector<std::uint8_t>{0x00, 0xFF, 0x80}));

    Line.Send({1, 2, 3, 4, 5});
    ASSERT_TRUE(PumpUntil(App, [&] { return Serial.RxWaiting() == 5; }));
    EXPECT_EQ(Serial.TxWaiting(), 0);
    std::vector<std::uint8_t> got;
    while (Serial.ReadByte(b) == 1)
        got.push_back(b);
    EXPECT_EQ(got, (std::vector<std::uint8_t>{1, 2, 3, 4, 5}));
    EXPECT_TRUE(Dialogs.Shown.empty());
}

// The lock keeps out every program that takes it too, root included; the exclusive mark
// keeps out programs that take no lock, except root, which the kernel lets through.
TEST_F(SerialFixture, SecondOpenIsKeptOutByTheLockAndPlainOpensByTheMarkUnlessRoot) {
    Serial.SetActive(true);
    ASSERT_TRUE(Serial.Active());
    TSerial second(App, Dialogs, Machine.Directory);
    second.SetNotifyErrors(neNone);
    second.SetPort(static_cast<sPorts>(Number));
    second.SetActive(true);
    EXPECT_FALSE(second.Active());
    EXPECT_EQ(second.ErrorCode(), EBUSY);

    const int plain = ::open(Line.SlavePath.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    const int plainError = errno;
    if (::geteuid() == 0) {
        EXPECT_GE(plain, 0);
    } else {
        EXPECT_LT(plain, 0);
        EXPECT_EQ(plainError, EBUSY);
    }
    if (plain >= 0) ::close(plain);

    // Released by the close.
    Serial.SetActive(false);
    second.SetActive(true);
    EXPECT_TRUE(second.Active());
}

TEST_F(SerialFixture, CloseTakesTheExclusiveMarkOffTheDevice) {
    // The pty keeps its other side open, as the virtual module does, so the tty outlives
    // the close; a mark left on it would make every later open by a normal user fail.
    const int watch = ::open(Line.SlavePath.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(watch, 0);
    auto exclusive = [watch] {
        int mark = -1;
        ::ioctl(watch, TIOCGEXCL, &mark);
        return mark;
    };
    for (int round = 0; round < 2; ++round) {
        Serial.SetActive(true);
        ASSERT_TRUE(Serial.Active());
        EXPECT_EQ(exclusive(), 1);
        Serial.SetActive(false);
        EXPECT_EQ(exclusive(), 0);
    }
    ::close(watch);
    EXPECT_TRUE(Dialogs.Shown.empty());
}

TEST_F(SerialFixture, AbsentOrForeignDevicesDoNotOpen) {
    Serial.SetNotifyErrors(neNone);
    Serial.SetPort(200);  // no device has this number
    Serial.SetActive(true);
    EXPECT_FALSE(Serial.Active());
    EXPECT_EQ(Serial.ErrorCode(), ENOENT);
    EXPECT_TRUE(Dialogs.Shown.empty());

    // A character device that is no terminal is no serial port.
    Serial.SetPort(static_cast<sPorts>(Machine.Publish("null", "/dev/null")));
    Serial.SetActive(true);
    EXPECT_FALSE(Serial.Active());
    EXPECT_EQ(Serial.ErrorCode(), ENOTTY);

    // A port whose device is gone since the ports were listed: its link now leads nowhere.
    // (Not a closed pty: its number may go at once to a pty that another test opens.)
    Serial.SetNotifyErrors(neDialog);
    const int gone = Machine.Publish("gone", "/dev/null");
    ASSERT_GT(gone, 0);
    const std::string link = Machine.Root.Path + "/run/gone";
    std::filesystem::remove(link);
    std::filesystem::create_symlink(Machine.Root.Path + "/no-such-device", link);
    Serial.SetPort(static_cast<sPorts>(gone));
    Serial.SetActive(true);
    EXPECT_FALSE(Serial.Active());
    ASSERT_EQ(Dialogs.Shown.size(), 1u);
    EXPECT_EQ(Dialogs.Shown[0].Text, TSerial::ErrorText(Serial.ErrorCode()));
    EXPECT_GE(Serial.ErrorCode(), 1);
}

TEST_F(SerialFixture, ClosedPortOperationsFollowTheErrorPolicy) {
    std::uint8_t b = 9;
    // neDialog: the component's own text.
    EXPECT_EQ(Serial.ReadByte(b), 0);
    ASSERT_EQ(Dialogs.Shown.size(), 1u);
    EXPECT_EQ(Dialogs.Shown[0].Text, "The port is not active");
    EXPECT_EQ(Serial.ErrorCode(), 0);
    // Counts of a closed port are 0 and report nothing.
    EXPECT_EQ(Serial.RxWaiting(), 0);
    EXPECT_EQ(Serial.TxWaiting(), 0);
    EXPECT_EQ(Dialogs.Shown.size(), 1u);

    // neEvent without a handler: nothing, ErrorCode keeps its value.
    Serial.SetNotifyErrors(neEvent);
    Serial.WriteByte(1);
    EXPECT_EQ(Serial.ErrorCode(), 0);
    // With a handler: -1 is recorded before it runs.
    int seen = 0;
    Serial.OnError = [&](TSerial& sender) { seen = sender.ErrorCode(); };
    Serial.SetSignal(1, true);
    EXPECT_EQ(seen, -1);
    EXPECT_EQ(Dialogs.Shown.size(), 1u);
}

TEST_F(SerialFixture, InterruptedCallsAreRetried) {
    Sys.Fail(ScriptedSysCalls::OpOpen, EINTR);
    Sys.Fail(ScriptedSysCalls::OpFlock, EINTR);
    Serial.SetActive(true);
    ASSERT_TRUE(Serial.Active());
    Sys.Fail(ScriptedSysCalls::OpWrite, EINTR, 2);
    Serial.WriteByte(0x42);
    Serial.Flush();
    EXPECT_EQ(Line.Receive(1), std::vector<std::uint8_t>{0x42});
    Line.Send({0x43});
    ASSERT_TRUE(PumpUntil(App, [&] { return Serial.RxWaiting() == 1; }));
    Sys.Fail(ScriptedSysCalls::OpRead, EINTR, 3);
    std::uint8_t b = 0;
    EXPECT_EQ(Serial.ReadByte(b), 1);
    EXPECT_EQ(b, 0x43);
    EXPECT_TRUE(Dialogs.Shown.empty());
    EXPECT_EQ(Serial.ErrorCode(), 0);
}

TEST_F(SerialFixture, ShortWriteIsRetriedAndTheByteGoesOutOnce) {
    Serial.SetActive(true);
    Sys.Fail(ScriptedSysCalls::OpWrite, 0);  // wrote nothing
    Sys.Fail(ScriptedSysCalls::OpWrite, EAGAIN);
    Serial.WriteByte(0x11);
    Serial.WriteByte(0x22);
    Serial.Flush();
    EXPECT_EQ(Line.Receive(3, 200), (std::vector<std::uint8_t>{0x11, 0x22}));
    EXPECT_TRUE(Dialogs.Shown.empty());
}

TEST_F(SerialFixture, FullQueueKeepsTheWindowAliveUntilThePortTakesBytesAgain) {
    Serial.SetActive(true);
    // Far more than a pty holds: the writer must find the queue full.
    constexpr long total = 200000;
    // The far side reads only when the window's events run, which happens only while
    // WriteByte waits for room. Its state outlives the test body: the component's close
    // in the fixture may still run a drain that is queued.
    struct FarSide {
        int Master;
        long Received = 0;
        long OutOfOrder = 0;
        int Drains = 0;
        bool Stopped = false;
        void Take() {
            std::uint8_t buffer[4096];
            ssize_t n;
            while ((n = ::read(Master, buffer, sizeof buffer)) > 0)
                for (ssize_t i = 0; i < n; ++i, ++Received)
                    if (buffer[i] != static_cast<std::uint8_t>(Received)) ++OutOfOrder;
        }
    };
    auto far = std::make_shared<FarSide>(FarSide{Line.Master});
    auto drain = std::make_shared<std::function<void()>>();
    *drain = [this, far, weak = std::weak_ptr<std::function<void()>>(drain)] {
        if (far->Stopped) return;
        ++far->Drains;
        far->Take();
        if (far->Received < total)
            if (auto next = weak.lock()) App.Post([next] { (*next)(); });
    };
    App.Post([drain] { (*drain)(); });
    for (long i = 0; i < total; ++i)
        Serial.WriteByte(static_cast<std::uint8_t>(i));
    Serial.Flush();
    far->Stopped = true;
    EXPECT_GT(far->Drains, 0);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (far->Received < total && std::chrono::steady_clock::now() < until)
        far->Take();
    EXPECT_EQ(far->Received, total);
    EXPECT_EQ(far->OutOfOrder, 0);
    EXPECT_TRUE(Dialogs.Shown.empty());
    EXPECT_EQ(Serial.ErrorCode(), 0);
}

TEST_F(SerialFixture, WriteThatStaysPendingIsRecordedButNeverReported) {
    Serial.SetTimeout(50);
    Serial.SetActive(true);
    Sys.FailAlways(ScriptedSysCalls::OpWrite, EAGAIN);
    // Every refused write takes 10 ms of the time-out, on the clock.
    Sys.OnWrite = [this] { Clock->Advance(std::chrono::milliseconds(10)); };
    Serial.WriteByte(0x11);
    Serial.Flush();
    Sys.OnWrite = nullptr;
    Sys.Clear();
    EXPECT_EQ(Serial.ErrorCode(), EAGAIN);
    EXPECT_TRUE(Dialogs.Shown.empty());
    EXPECT_TRUE(Line.Receive(1, 50).empty());
}

TEST_F(SerialFixture, FailingCallsAreReportedWithTheSystemTextAndALostDeviceIsClosed) {
    Serial.SetActive(true);
    // A call that fails on a device that is still there: reported, the port stays open.
    Sys.Fail(ScriptedSysCalls::OpWrite, EINVAL);
    Serial.WriteByte(1);
    Serial.Flush();
    EXPECT_EQ(Serial.ErrorCode(), EINVAL);
    ASSERT_EQ(Dialogs.Shown.size(), 1u);
    EXPECT_EQ(Dialogs.Shown[0].Text, "Invalid argument");
    EXPECT_TRUE(Serial.Active());

    // A device that is gone: reported once, and its descriptor is closed at once.
    Sys.Fail(ScriptedSysCalls::OpRead, EIO, 3);
    std::uint8_t b = 0;
    EXPECT_EQ(Serial.ReadByte(b), 0);
    EXPECT_EQ(Serial.ErrorCode(), EIO);
    ASSERT_EQ(Dialogs.Shown.size(), 2u);
    EXPECT_EQ(Dialogs.Shown[1].Text, "Input/output error");
    EXPECT_EQ(Dialogs.Shown[1].Type, platform::MsgDlgType::Error);
    EXPECT_FALSE(Serial.Active());
    // The device can be opened again at once.
    Sys.Clear();
    Serial.SetActive(true);
    EXPECT_TRUE(Serial.Active());
    EXPECT_EQ(Dialogs.Shown.size(), 2u);
}

TEST(SerialErrorTexts, ComponentCodesAndSystemCodes) {
    EXPECT_EQ(TSerial::ErrorText(-1), "The port is not active");
    EXPECT_EQ(TSerial::ErrorText(-2), "String too long for Tx buffer");
    EXPECT_EQ(TSerial::ErrorText(ENOENT), "No such file or directory");
    EXPECT_EQ(TSerial::ErrorText(EBUSY), "Device or resource busy");
}

}  // namespace
}  // namespace serial::test
