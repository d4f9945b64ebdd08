// Probing ports for the scan without disturbing devices that other programs use.

#include "serial/PortProbe.h"

#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/wait.h>

#include <algorithm>
#include <fstream>

#include "SerialTestSupport.h"

namespace serial::test {
namespace {

namespace fs = std::filesystem;

// A process other than ours that holds a device open until it is let go.
class Holder {
public:
    explicit Holder(const std::string& path) {
        int ready[2], release[2];
        if (::pipe(ready) != 0 || ::pipe(release) != 0) return;
        Pid = ::fork();
        if (Pid == 0) {
            // Only async-signal-safe calls here: the parent has threads.
            ::close(ready[0]);
            ::close(release[1]);
            const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY);
            const char ok = fd >= 0 ? 1 : 0;
            [[maybe_unused]] ssize_t n = ::write(ready[1], &ok, 1);
            char c;
            n = ::read(release[0], &c, 1);
            ::_exit(0);
        }
        ::close(ready[1]);
        ::close(release[0]);
        release_ = release[1];
        char ok = 0;
        Holding = ::read(ready[0], &ok, 1) == 1 && ok == 1;
        ::close(ready[0]);
    }
    ~Holder() {
        if (release_ >= 0) ::close(release_);
        if (Pid > 0) ::waitpid(Pid, nullptr, 0);
    }
    pid_t Pid = -1;
    bool Holding = false;

private:
    int release_ = -1;
};

bool SameSettings(const termios& a, const termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
           a.c_lflag == b.c_lflag && std::equal(a.c_cc, a.c_cc + NCCS, b.c_cc) &&
           cfgetispeed(&a) == cfgetispeed(&b) && cfgetospeed(&a) == cfgetospeed(&b);
}

class ProbeFixture : public ::testing::Test {
protected:
    // Names a pty in the fake /dev and returns its entry.
    PortEntry Device(const std::string& name, const std::string& target) {
        fs::create_symlink(target, Machine.Root.Path + "/dev/" + name);
        return Entry(Machine.Root.Path + "/dev/" + name);
    }
    PortEntry Entry(const std::string& path) {
        Machine.Directory.Refresh();
        for (const auto& entry : Machine.Directory.Present())
            if (entry.Path == path) return entry;
        ADD_FAILURE() << "no entry for " << path;
        return {};
    }
    void SysfsType(const std::string& name, const char* type) {
        fs::create_directories(Machine.Root.Path + "/sys/" + name);
        std::ofstream(Machine.Root.Path + "/sys/" + name + "/type") << type << "\n";
    }
    // Nothing that changes a line: no settings, no modem lines, no exclusive mark.
    void ExpectLineUntouched() {
        EXPECT_EQ(Sys.SetAttrs(), 0u);
        for (unsigned long request : Sys.Ioctls())
            EXPECT_TRUE(request != TIOCMBIS && request != TIOCMBIC && request != TIOCMSET &&
                        request != TIOCEXCL && request != TIOCNXCL)
                << std::hex << request;
    }

    FakeMachine Machine;
    ScriptedSysCalls Sys;
    PortProbe Probe{Sys, Machine.Directory.SysTtyDir()};
};

TEST_F(ProbeFixture, FreePortIsOpenableAndKeepsItsLineSettingsAndLock) {
    Pty pty;
    termios before{};
    ASSERT_EQ(::tcgetattr(pty.Master, &before), 0);
    // Settings no open would give by itself, so that a reset would show.
    cfmakeraw(&before);
    cfsetspeed(&before, B57600);
    ASSERT_EQ(::tcsetattr(pty.Master, TCSANOW, &before), 0);

    const ProbeResult result = Probe.Probe(Device("ttyUSB0", pty.SlavePath));
    EXPECT_EQ(result.State, ProbeState::Openable);
    EXPECT_EQ(result.Error, 0);
    EXPECT_EQ(Sys.Opens(), 1);
    ExpectLineUntouched();
    termios after{};
    ASSERT_EQ(::tcgetattr(pty.Master, &after), 0);
    EXPECT_TRUE(SameSettings(before, after));
    // The probe's lock went with its descriptor: the port can be taken at once.
    PosixPort port(Sys);
    EXPECT_EQ(port.Open(pty.SlavePath), 0);
}

TEST_F(ProbeFixture, PortHeldByAnotherProcessIsBusyAndNeverOpened) {
    Pty pty;
    Holder holder(pty.SlavePath);
    ASSERT_TRUE(holder.Holding);

    const ProbeResult result = Probe.Probe(Device("ttyUSB0", pty.SlavePath));
    EXPECT_EQ(result.State, ProbeState::HeldByOther);
    EXPECT_EQ(result.Holder, holder.Pid);
    EXPECT_EQ(ProbeReasonText(result), "používá jiný program");
    EXPECT_EQ(Sys.Opens(), 0);
    ExpectLineUntouched();

    // The virtual module holds its ports' other side by design: there the lock decides.
    fs::create_symlink(pty.SlavePath, Machine.Root.Path + "/run/module");
    const PortEntry published = Entry(Machine.Root.Path + "/run/module");
    ASSERT_EQ(published.Kind, PortKind::Virtual);
    EXPECT_EQ(Probe.Probe(published).State, ProbeState::Openable);
    EXPECT_EQ(Sys.Opens(), 1);
    ExpectLineUntouched();
}

TEST_F(ProbeFixture, PortLockedByAnotherOpenIsRefusedAsBusy) {
    Pty pty;
    // Our own process is left out of the holder search, so only the lock can tell.
    const int other = ::open(pty.SlavePath.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(other, 0);
    ASSERT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0);
    const ProbeResult result = Probe.Probe(Device("ttyACM0", pty.SlavePath));
    EXPECT_EQ(result.State, ProbeState::Refused);
    EXPECT_EQ(result.Error, EBUSY);
    EXPECT_EQ(ProbeReasonText(result), "používá jiný program");
    ::close(other);
    EXPECT_EQ(Probe.Probe(Entry(Machine.Root.Path + "/dev/ttyACM0")).State, ProbeState::Openable);
}

TEST_F(ProbeFixture, OnBoardLineWithoutUartIsSkippedWithoutOpening) {
    Pty none, uart, unknown;
    SysfsType("ttyS0", "0");
    SysfsType("ttyS1", "4");
    const PortEntry noUart = Device("ttyS0", none.SlavePath);
    EXPECT_EQ(Probe.Probe(noUart).State, ProbeState::NoUart);
    EXPECT_EQ(Sys.Opens(), 0);
    // A UART, or no word from sysfs: the open decides.
    EXPECT_EQ(Probe.Probe(Device("ttyS1", uart.SlavePath)).State, ProbeState::Openable);
    EXPECT_EQ(Probe.Probe(Device("ttyS2", unknown.SlavePath)).State, ProbeState::Openable);
    EXPECT_EQ(Sys.Opens(), 2);
}

TEST_F(ProbeFixture, MissingDevicesAndOtherFilesAreNotOpened) {
    PortEntry gone;
    gone.Path = Machine.Root.Path + "/dev/ttyUSB7";
    EXPECT_EQ(Probe.Probe(gone).State, ProbeState::Absent);
    std::ofstream(Machine.Root.Path + "/dev/ttyUSB3") << "plain file\n";
    const ProbeResult file = Probe.Probe(Entry(Machine.Root.Path + "/dev/ttyUSB3"));
    EXPECT_EQ(file.State, ProbeState::Refused);
    EXPECT_EQ(file.Error, ENOTTY);
    EXPECT_EQ(Sys.Opens(), 0);
    ExpectLineUntouched();
}

struct OpenFailure {
    int Error;
    ProbeState State;
    const char* Reason;
};

class ProbeOpenFailure : public ProbeFixture, public ::testing::WithParamInterface<OpenFailure> {};

TEST_P(ProbeOpenFailure, TellsWhyInCzech) {
    Pty pty;
    const PortEntry entry = Device("ttyUSB0", pty.SlavePath);
    Sys.Fail(ScriptedSysCalls::OpOpen, EINTR);
    Sys.Fail(ScriptedSysCalls::OpOpen, GetParam().Error);
    const ProbeResult result = Probe.Probe(entry);
    EXPECT_EQ(result.State, GetParam().State);
    if (result.State == ProbeState::Refused) {
        EXPECT_EQ(result.Error, GetParam().Error);
    }
    EXPECT_EQ(ProbeReasonText(result), GetParam().Reason);
}

INSTANTIATE_TEST_SUITE_P(
    Errors, ProbeOpenFailure,
    ::testing::Values(OpenFailure{EACCES, ProbeState::Refused, "přístup odepřen (skupina dialout)"},
                      OpenFailure{EBUSY, ProbeState::Refused, "používá jiný program"},
                      OpenFailure{EIO, ProbeState::Refused, "nelze otevřít (chyba 5)"},
                      OpenFailure{ENXIO, ProbeState::Absent, ""},
                      OpenFailure{ENODEV, ProbeState::Absent, ""}));

}  // namespace
}  // namespace serial::test
