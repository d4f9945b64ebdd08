// Probing ports for the scan without disturbing devices that other programs use.

#include "serial/PortProbe.h"

#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <fstream>

#include "SerialTestSupport.h"

namespace serial::test {
namespace {

namespace fs = std::filesystem;

// A process other than ours that holds a device open until it is let go.
class Holder {
public:
    // Forks a child that opens the path and, when `lock` is set, also takes an exclusive flock on
    // it. The child reports over the `ready` pipe whether that worked, then blocks on the
    // `release` pipe so the device stays held. If either pipe cannot be made, Pid stays -1 and
    // Holding stays false.
    explicit Holder(const std::string& path, bool lock = false) {
        int ready[2], release[2];
        if (::pipe(ready) != 0 || ::pipe(release) != 0) return;
        Pid = ::fork();
        if (Pid == 0) {
            // Only async-signal-safe calls here: the parent has threads.
            ::close(ready[0]);
            ::close(release[1]);
            const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY);
            // The flock is non-blocking, so a lock already held elsewhere fails at once instead of
            // hanging the child. Either failure sends 0.
            const char ok = fd >= 0 && (!lock || ::flock(fd, LOCK_EX | LOCK_NB) == 0) ? 1 : 0;
            [[maybe_unused]] ssize_t n = ::write(ready[1], &ok, 1);
            char c;
            // This read returns only when the parent closes its end of `release` in the destructor
            // and the read sees end of file. Until then the child's descriptor, and its lock, stay
            // in place.
            n = ::read(release[0], &c, 1);
            ::_exit(0);
        }
        ::close(ready[1]);
        ::close(release[0]);
        // The write end of `release` is kept open here; closing it is the signal that lets the
        // child exit.
        release_ = release[1];
        char ok = 0;
        // Blocks until the child has opened the device. A child that exits without writing makes
        // the read return 0, which leaves Holding false.
        Holding = ::read(ready[0], &ok, 1) == 1 && ok == 1;
        ::close(ready[0]);
    }
    // Closing `release_` must come before waitpid: the child is blocked reading that pipe, so
    // waiting first would never return.
    ~Holder() {
        if (release_ >= 0) ::close(release_);
        if (Pid > 0) ::waitpid(Pid, nullptr, 0);
    }
    pid_t Pid = -1;
    bool Holding = false;

private:
    int release_ = -1;
};

// Compares the modes, every control character and both speeds, so a probe that changed raw mode,
// timing characters or baud rate would show.
bool SameSettings(const termios& a, const termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
           a.c_lflag == b.c_lflag && std::equal(a.c_cc, a.c_cc + NCCS, b.c_cc) &&
           cfgetispeed(&a) == cfgetispeed(&b) && cfgetospeed(&a) == cfgetospeed(&b);
}

class ProbeFixture : public ::testing::Test {
protected:
    // Names a pty as a hardware tty of the fake machine and returns its entry.
    PortEntry Device(const std::string& name, const std::string& target) {
        // Creates a sysfs entry with a `device` link and a /dev node linked to the pty, so the
        // scan lists it as hardware.
        Machine.Tty(name, target);
        return Entry(Machine.Root.Path + "/dev/" + name);
    }
    PortEntry Entry(const std::string& path) {
        // Refreshes first, so nodes created since the last scan are listed. A missing path records
        // a failure and returns a default entry.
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
    // Nothing that reaches a line: no open at all, so no settings, no modem lines.
    void ExpectNothingOpened() {
        // Only calls made through `Sys` are counted. The test's own `::open` calls and the Holder
        // child's opens do not show here.
        EXPECT_EQ(Sys.Opens(), 0);
        EXPECT_EQ(Sys.SetAttrs(), 0u);
        EXPECT_TRUE(Sys.Ioctls().empty());
    }

    FakeMachine Machine;
    ScriptedSysCalls Sys;
    // Declared after Machine and Sys, so both are already built when this member initializer uses
    // them.
    PortProbe Probe{Sys, Machine.Directory.SysTtyDir()};
};

TEST_F(ProbeFixture, FreePortIsOpenableWithoutBeingOpened) {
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
    ExpectNothingOpened();
    termios after{};
    ASSERT_EQ(::tcgetattr(pty.Master, &after), 0);
    EXPECT_TRUE(SameSettings(before, after));
    platform::SteadyClock clock;
    PosixPort port(Sys, clock);
    // A real open through the same seam succeeds after the probe. It runs after
    // ExpectNothingOpened, so it does not count against the probe.
    EXPECT_EQ(port.Open(pty.SlavePath), 0);
}

TEST_F(ProbeFixture, PortHeldByAnotherProcessIsBusy) {
    Pty pty;
    Holder holder(pty.SlavePath);
    ASSERT_TRUE(holder.Holding);

    const ProbeResult result = Probe.Probe(Device("ttyUSB0", pty.SlavePath));
    EXPECT_EQ(result.State, ProbeState::HeldByOther);
    // The reported holder is the child's pid, not ours.
    EXPECT_EQ(result.Holder, holder.Pid);
    EXPECT_EQ(ProbeReasonText(result), "používá jiný program");

    // The virtual module holds its ports' other side by design: there the lock decides.
    fs::create_symlink(pty.SlavePath, Machine.Root.Path + "/run/module");
    // The link in /run makes the scan classify the pty as Virtual. There, a plain open descriptor
    // held by another process does not make the port busy.
    const PortEntry published = Entry(Machine.Root.Path + "/run/module");
    ASSERT_EQ(published.Kind, PortKind::Virtual);
    EXPECT_EQ(Probe.Probe(published).State, ProbeState::Openable);
    ExpectNothingOpened();
}

TEST_F(ProbeFixture, PortLockedByAnotherProcessIsBusyAlsoForTheVirtualModule) {
    Pty pty;
    fs::create_symlink(pty.SlavePath, Machine.Root.Path + "/run/module");
    const PortEntry published = Entry(Machine.Root.Path + "/run/module");
    {
        // Scoped, so the locker's destructor releases its lock before the test takes its own lock
        // below.
        Holder locker(pty.SlavePath, true);
        ASSERT_TRUE(locker.Holding);
        const ProbeResult result = Probe.Probe(published);
        EXPECT_EQ(result.State, ProbeState::HeldByOther);
        EXPECT_EQ(result.Holder, locker.Pid);
    }
    // Our own lock (the port we hold ourselves) is nobody else's.
    const int own = ::open(pty.SlavePath.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(own, 0);
    ASSERT_EQ(::flock(own, LOCK_EX | LOCK_NB), 0);
    // The lock now belongs to this process, and the probe does not count the caller as another
    // holder.
    EXPECT_EQ(Probe.Probe(published).State, ProbeState::Openable);
    ::close(own);
    ExpectNothingOpened();
}

TEST_F(ProbeFixture, LockHoldersAreReadFromTheKernelsLockTable) {
    Pty pty;
    struct stat node {};
    ASSERT_EQ(::stat(pty.SlavePath.c_str(), &node), 0);
    char where[64];
    // Builds the key in the `major:minor:inode` form that /proc/locks uses, with major and minor
    // in hex. For example, device 0:25 and inode 3 give `00:19:3`.
    std::snprintf(where, sizeof where, "%02x:%02x:%llu", ::major(node.st_dev), ::minor(node.st_dev),
                  static_cast<unsigned long long>(node.st_ino));
    char elsewhere[64];
    // Same inode on a major one higher: a line with this key matches only by inode and must not be
    // taken as the holder.
    std::snprintf(elsewhere, sizeof elsewhere, "%02x:%02x:%llu", ::major(node.st_dev) + 1,
                  ::minor(node.st_dev), static_cast<unsigned long long>(node.st_ino));
    const std::string proc = Machine.Root.Path + "/proc";
    fs::create_directories(proc);
    // Reads its lock table from the fake proc folder instead of the real one.
    const PortProbe fake(Sys, Machine.Directory.SysTtyDir(), proc);
    struct Case {
        std::string Locks;
        pid_t Holder;
    };
    const std::string self = std::to_string(::getpid());
    // Expected holders: the FLOCK owner 4242; 78, after skipping the line for the other device; 0
    // for a waiter marked `->`; 0 for our own pid; the -1 in the pid column returned as it stands;
    // 0 for malformed lines.
    for (const Case& c : std::vector<Case>{
             {"1: FLOCK  ADVISORY  WRITE 4242 " + std::string(where) + " 0 EOF\n", 4242},
             {"1: POSIX  ADVISORY  WRITE 77 " + std::string(elsewhere) +
                  " 0 EOF\n"
                  "2: POSIX  ADVISORY  WRITE 78 " +
                  std::string(where) + " 0 EOF\n",
              78},
             // A waiter is no holder; our own lock is not another's.
             {"1: -> FLOCK  ADVISORY  WRITE 99 " + std::string(where) + " 0 EOF\n", 0},
             {"1: FLOCK  ADVISORY  WRITE " + self + " " + where + " 0 EOF\n", 0},
             {"1: OFDLCK ADVISORY  WRITE -1 " + std::string(where) + " 0 EOF\n", -1},
             {"garbage\n1: FLOCK\n", 0},
         }) {
        // Each case rewrites the file whole, because ofstream truncates, so no line carries over
        // from an earlier case.
        std::ofstream(proc + "/locks") << c.Locks;
        EXPECT_EQ(fake.FindLockHolder(node.st_dev, node.st_ino), c.Holder) << c.Locks;
    }
}

// For the owner, only the owner bits count, even when the group or other bits would allow access.
// Next come group bits, when the node's group is the primary group or a supplementary group. Other
// bits apply last. Root passes regardless.
TEST(ProbeAccess, TheModeDecidesByOwnerThenGroupThenOthers) {
    struct Case {
        uid_t Owner;
        gid_t Group;
        mode_t Mode;
        Credentials Who;
        bool Allowed;
    };
    const Credentials user{1000, 1000, {24, 20}};
    for (const Case& c : std::vector<Case>{
             {0, 20, 0660, user, true},                // dialout member
             {0, 20, 0640, user, false},               // group may only read
             {0, 5, 0620, user, false},                // tty group, not a member
             {0, 5, 0666, user, true},                 // everybody
             {1000, 20, 0060, user, false},            // the owner's bits decide for the owner
             {1000, 0, 0600, user, true},              // own device
             {0, 1000, 0660, {1000, 1000, {}}, true},  // primary group
             {0, 20, 0600, {0, 0, {}}, true},          // root
         }) {
        struct stat node {};
        node.st_uid = c.Owner;
        node.st_gid = c.Group;
        // Marked as a character device, like a real tty node.
        node.st_mode = S_IFCHR | c.Mode;
        EXPECT_EQ(ModeAllowsReadWrite(node, c.Who), c.Allowed)
            << c.Owner << ":" << c.Group << " " << std::oct << c.Mode;
    }
}

TEST_F(ProbeFixture, ADeviceOurUserMayNotOpenIsRefusedWithTheReason) {
    Pty pty;
    // Root owner, group 20 and mode 0660: only members of group 20 may open the node.
    ASSERT_EQ(::chown(pty.SlavePath.c_str(), 0, 20), 0);
    ASSERT_EQ(::chmod(pty.SlavePath.c_str(), 0660), 0);
    const PortEntry entry = Device("ttyUSB0", pty.SlavePath);
    // Explicit credentials replace the process's own: this one lacks group 20, so the probe
    // refuses with EACCES without opening. The `member` probe below has the group and gets
    // Openable.
    const PortProbe outsider(Sys, Machine.Directory.SysTtyDir(), "/proc",
                             Credentials{1000, 1000, {}});
    const ProbeResult refused = outsider.Probe(entry);
    EXPECT_EQ(refused.State, ProbeState::Refused);
    EXPECT_EQ(refused.Error, EACCES);
    EXPECT_EQ(ProbeReasonText(refused), "přístup odepřen (skupina dialout)");
    const PortProbe member(Sys, Machine.Directory.SysTtyDir(), "/proc",
                           Credentials{1000, 1000, {20}});
    EXPECT_EQ(member.Probe(entry).State, ProbeState::Openable);
    ExpectNothingOpened();
}

TEST_F(ProbeFixture, OnBoardLineWithoutUartIsSkippedWithoutOpening) {
    Pty none, uart, unknown;
    SysfsType("ttyS0", "0");
    SysfsType("ttyS1", "4");
    PortEntry noUart;
    // Built by hand rather than by a scan, since the directory leaves out a line whose sysfs type
    // is 0, as the directory tests show.
    noUart.Path = Machine.Root.Path + "/dev/ttyS0";
    fs::create_symlink(none.SlavePath, noUart.Path);
    EXPECT_EQ(Probe.Probe(noUart).State, ProbeState::NoUart);
    // A UART, or no word from sysfs: present.
    EXPECT_EQ(Probe.Probe(Device("ttyS1", uart.SlavePath)).State, ProbeState::Openable);
    // ttyS2 has no type file, so sysfs gives no answer and the port counts as present.
    EXPECT_EQ(Probe.Probe(Device("ttyS2", unknown.SlavePath)).State, ProbeState::Openable);
    ExpectNothingOpened();
}

TEST_F(ProbeFixture, MissingDevicesAndOtherFilesAreNotOpened) {
    PortEntry gone;
    gone.Path = Machine.Root.Path + "/dev/ttyUSB7";
    // No node at all gives Absent, not a refusal.
    EXPECT_EQ(Probe.Probe(gone).State, ProbeState::Absent);
    Machine.Tty("ttyUSB3");
    // Tty without a target leaves a plain file, which is refused as ENOTTY judged from the node
    // alone.
    const ProbeResult file = Probe.Probe(Entry(Machine.Root.Path + "/dev/ttyUSB3"));
    EXPECT_EQ(file.State, ProbeState::Refused);
    EXPECT_EQ(file.Error, ENOTTY);
    ExpectNothingOpened();
}

// The busy text covers both an EBUSY refusal and HeldByOther. An unknown errno shows as its
// number. Absent and Openable give no text.
TEST(ProbeReason, TellsWhyInCzech) {
    struct Case {
        ProbeResult Result;
        const char* Reason;
    };
    for (const Case& c : std::vector<Case>{
             {{ProbeState::Refused, EACCES, 0}, "přístup odepřen (skupina dialout)"},
             {{ProbeState::Refused, EBUSY, 0}, "používá jiný program"},
             {{ProbeState::HeldByOther, EBUSY, 12}, "používá jiný program"},
             {{ProbeState::Refused, ENOTTY, 0}, "není sériový port"},
             // Any other error in the program's words for it.
             {{ProbeState::Refused, EIO, 0}, "nelze otevřít (chyba čtení nebo zápisu)"},
             {{ProbeState::Refused, 4321, 0}, "nelze otevřít (systémová chyba 4321)"},
             {{ProbeState::Absent, 0, 0}, ""},
             {{ProbeState::Openable, 0, 0}, ""},
         })
        EXPECT_EQ(ProbeReasonText(c.Result), c.Reason) << static_cast<int>(c.Result.State);
}

}  // namespace
}  // namespace serial::test
