// The runner on real pseudo-terminals, each test in a private folder.

#include "sim/PtyRunner.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

namespace sim {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Bytes = std::vector<uint8_t>;

// Each test runs in its own mkdtemp folder, which TearDown deletes. folder_ is only a path inside
// it: the runner is expected to create it, and tests that need it to exist beforehand make it
// themselves.
class PtyRunnerTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/sim-runner-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dir_ = pattern;
        folder_ = (dir_ / "brioprog").string();
    }
    void TearDown() override { fs::remove_all(dir_); }

    // Runner options that differ from the defaults only in pointing at this test's folder.
    RunnerOptions Options() const {
        RunnerOptions options;
        options.Folder = folder_;
        return options;
    }

    fs::path dir_;
    std::string folder_;
};

// Opens the published port as the program would, raw.
int OpenPort(const std::string& path) {
    // O_NOCTTY keeps the terminal from becoming this process's controlling terminal. Raw mode lets
    // reply bytes such as 0x0A, 0x0D and 0x00 through untranslated and stops the local side from
    // echoing them.
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return fd;
    termios tio{};
    ::tcgetattr(fd, &tio);
    ::cfmakeraw(&tio);
    ::tcsetattr(fd, TCSANOW, &tio);
    return fd;
}

// Reads up to count bytes within the time limit.
Bytes ReadFor(int fd, size_t count, std::chrono::milliseconds limit) {
    // Returns whatever arrived before the limit, which may be fewer than count bytes, so callers
    // check the length. Timeout, poll failure, hang-up without data and end of file each stop the
    // loop.
    Bytes got;
    const auto end = std::chrono::steady_clock::now() + limit;
    while (got.size() < count) {
        // Working out the time left on every pass keeps the total wait within limit when the reply
        // comes in several pieces.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            end - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
        // A hang-up reports POLLHUP without POLLIN; leaving the loop here keeps it from spinning
        // on a closed line.
        if ((p.revents & POLLIN) == 0) break;
        uint8_t buffer[512];
        // Never reads more than is still wanted, so bytes that follow the reply stay in the line
        // for the next read.
        const ssize_t n = ::read(fd, buffer, std::min(sizeof buffer, count - got.size()));
        if (n <= 0) break;
        got.insert(got.end(), buffer, buffer + n);
    }
    return got;
}

// Writes the whole request, then waits up to 3 s for exactly replyLength bytes. A short or missing
// answer shows up as a size or content mismatch in the caller.
Bytes Ask(int fd, const Bytes& request, size_t replyLength) {
    EXPECT_EQ(::write(fd, request.data(), request.size()), ssize_t(request.size()));
    return ReadFor(fd, replyLength, 3s);
}

// Identify answer of a default module: memory 0x00100000 (1 MiB) and page size 0x1000 (4096), both
// big-endian.
const Bytes DefaultIdentify{0x00, 0x10, 0x00, 0x00, 0x10, 0x00};

TEST_F(PtyRunnerTest, PublishedPortIdentifiesReopensAndIsRemovedOnStop) {
    PtyRunner runner(Options());
    std::string error;
    ASSERT_TRUE(runner.Start(error)) << error;
    const std::string link = runner.LinkPath();
    EXPECT_EQ(fs::path(link).parent_path(), fs::path(folder_));
    EXPECT_EQ(fs::read_symlink(link).string(), runner.SlavePath());
    struct stat folderInfo {};
    ASSERT_EQ(::stat(folder_.c_str(), &folderInfo), 0);
    // Only the permission bits are compared: the published folder must be private to its owner,
    // 0700.
    EXPECT_EQ(folderInfo.st_mode & 0777, 0700u);

    // Opening and closing the port twice shows that a plain close leaves the same terminal working
    // for the next open.
    for (int round = 0; round < 2; ++round) {
        const int fd = OpenPort(link);
        ASSERT_GE(fd, 0) << round;
        EXPECT_EQ(Ask(fd, {'S'}, 6), DefaultIdentify) << round;
        ::close(fd);
    }
    EXPECT_EQ(runner.LinesMade(), 1) << "an ordinary close keeps the terminal";
    EXPECT_EQ(runner.Received(), (Bytes{'S', 'S'}));

    runner.Stop();
    // symlink_status is used because exists would follow the link to a terminal that may already
    // be gone.
    EXPECT_FALSE(fs::exists(fs::symlink_status(link)));
    // The folder itself stays, but Stop removes both the link and its lock file.
    EXPECT_TRUE(fs::is_empty(folder_)) << "no lock file left";
}

TEST_F(PtyRunnerTest, TwoRunnersInOneFolderGetTwoNames) {
    PtyRunner first(Options());
    PtyRunner second(Options());
    std::string error;
    ASSERT_TRUE(first.Start(error)) << error;
    ASSERT_TRUE(second.Start(error)) << error;
    // Two runners started in one folder must pick different names for their links.
    EXPECT_NE(first.LinkPath(), second.LinkPath());

    RunnerOptions named = Options();
    named.Name = fs::path(first.LinkPath()).filename().string();
    PtyRunner clash(named);
    // Asking for a name another live runner holds fails, and that runner's link must stay as it
    // was.
    EXPECT_FALSE(clash.Start(error));
    EXPECT_TRUE(fs::exists(first.LinkPath())) << "the loser leaves the owner's link alone";
}

TEST_F(PtyRunnerTest, LeftOverLinkOfADeadRunnerIsReplaced) {
    ASSERT_EQ(::mkdir(folder_.c_str(), 0700), 0);
    const std::string stale = folder_ + "/module1";
    // A link and lock file left behind with no runner holding them. The new runner takes over the
    // name module1 and points it at its own terminal.
    fs::create_symlink("/dev/null", stale);
    std::ofstream(stale + ".lock").put('x');
    PtyRunner runner(Options());
    std::string error;
    ASSERT_TRUE(runner.Start(error)) << error;
    EXPECT_EQ(runner.LinkPath(), stale);
    EXPECT_EQ(fs::read_symlink(stale).string(), runner.SlavePath());
}

TEST_F(PtyRunnerTest, RefusesAFolderOthersCanWriteOrThatIsALink) {
    ASSERT_EQ(::mkdir(folder_.c_str(), 0700), 0);
    // The chmod is needed because the umask can strip group and other write bits from the mode
    // given to mkdir.
    ASSERT_EQ(::chmod(folder_.c_str(), 0777), 0);
    PtyRunner open(Options());
    std::string error;
    EXPECT_FALSE(open.Start(error));
    EXPECT_NE(error.find("writable"), std::string::npos) << error;

    const std::string elsewhere = (dir_ / "elsewhere").string();
    ASSERT_EQ(::mkdir(elsewhere.c_str(), 0700), 0);
    fs::remove(folder_);
    // A folder that is itself a symbolic link is refused, and nothing may be created in the
    // directory it points to.
    fs::create_directory_symlink(elsewhere, folder_);
    PtyRunner linked(Options());
    EXPECT_FALSE(linked.Start(error));
    EXPECT_TRUE(fs::is_empty(elsewhere));
}

TEST_F(PtyRunnerTest, PortLeftLockedByAKilledProgramIsReplacedUnderTheSameName) {
    PtyRunner runner(Options());
    std::string error;
    ASSERT_TRUE(runner.Start(error)) << error;
    const std::string link = runner.LinkPath();
    const std::string firstSlave = runner.SlavePath();

    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Only async-signal-safe calls here: the parent has threads.
        const int fd = ::open(link.c_str(), O_RDWR | O_NOCTTY);
        if (fd < 0) ::_exit(1);
        ::ioctl(fd, TIOCEXCL);
        const char identify = 'S';
        if (::write(fd, &identify, 1) != 1) ::_exit(2);
        // The child holds the port open until the parent kills it.
        for (;;)
            ::pause();
    }
    // Waiting until the runner has received the 'S' makes sure the child has opened the port and
    // set the mark before it is killed.
    ASSERT_TRUE(runner.WaitForReceived(1, 5s));
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);

    // A second terminal is made, under the same link name but with a new terminal path behind it.
    ASSERT_TRUE(runner.WaitForLines(2, 5s));
    EXPECT_EQ(runner.LinkPath(), link);
    EXPECT_NE(runner.SlavePath(), firstSlave);
    EXPECT_EQ(fs::read_symlink(link).string(), runner.SlavePath());
    const int fd = OpenPort(link);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(Ask(fd, {'S'}, 6), DefaultIdentify);
    ::close(fd);
}

TEST_F(PtyRunnerTest, AProgramThatReconnectsAtOnceKeepsItsPort) {
    // A reconnect closes the port and opens it again with the exclusive mark. Here the
    // program is back, mark and all, just when the runner has seen the port closed: that
    // must not read as a port left locked by a killed program.
    RunnerOptions options = Options();
    // link is written after Start while the hook may run on the runner's side, hence the mutex.
    // reopened stays -1 until the hook has reopened the port, and the check at the top of the hook
    // makes it do so only once.
    std::mutex mutex;
    std::string link;
    std::atomic<int> reopened{-1};
    // The hook reopens the port with the exclusive mark just before the runner probes it, as a
    // program that reconnects at once would.
    options.BeforeLockProbe = [&] {
        if (reopened.load() >= 0) return;
        std::lock_guard lock(mutex);
        const int fd = OpenPort(link);
        ::ioctl(fd, TIOCEXCL);
        reopened = fd;
    };
    PtyRunner runner(options);
    std::string error;
    ASSERT_TRUE(runner.Start(error)) << error;
    {
        std::lock_guard lock(mutex);
        link = runner.LinkPath();
    }
    const int fd = OpenPort(runner.LinkPath());
    ASSERT_GE(fd, 0);
    ::ioctl(fd, TIOCEXCL);
    // TIOCNXCL clears this side's mark before the close, as an ordinary disconnect does.
    ASSERT_EQ(Ask(fd, {'S'}, 6), DefaultIdentify);
    ::ioctl(fd, TIOCNXCL);
    ::close(fd);

    const auto until = std::chrono::steady_clock::now() + 5s;
    while (reopened.load() < 0 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(1ms);
    ASSERT_GE(reopened.load(), 0) << "the runner never looked at the closed port";
    // No second terminal within 200 ms: the runner took the reopened, marked port for the live
    // program and not for a locked one.
    EXPECT_FALSE(runner.WaitForLines(2, 200ms));
    // The reopened descriptor still reaches the same module.
    EXPECT_EQ(Ask(reopened.load(), {'S'}, 6), DefaultIdentify);
    ::close(reopened.load());
}

TEST_F(PtyRunnerTest, HangUpFaultDropsTheLineAndOffersAFreshOne) {
    RunnerOptions options = Options();
    // HangUpAfterBytes = 1 drops the line at the very first byte in place of its answer.
    options.Config.Faults.HangUpAfterBytes = 1;
    PtyRunner runner(options);
    std::string error;
    ASSERT_TRUE(runner.Start(error)) << error;
    const int fd = OpenPort(runner.LinkPath());
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, "S", 1), 1);
    pollfd p{fd, POLLIN, 0};
    ASSERT_EQ(::poll(&p, 1, 3000), 1);
    EXPECT_NE(p.revents & POLLHUP, 0) << "the program sees the other side hang up";
    uint8_t byte = 0;
    // After the hang-up a read returns end of file or an error, never the identify reply.
    EXPECT_LE(::read(fd, &byte, 1), 0) << "and no answer";
    ::close(fd);

    // After the drop the runner offers a fresh terminal under the same link.
    ASSERT_TRUE(runner.WaitForLines(2, 5s));
    const int again = OpenPort(runner.LinkPath());
    ASSERT_GE(again, 0);
    EXPECT_EQ(Ask(again, {'S'}, 6), DefaultIdentify);
    ::close(again);
}

TEST_F(PtyRunnerTest, PacedBlockTakesItsLineTimeAndReplyDelayIsKept) {
    RunnerOptions options = Options();
    options.Paced = true;
    PtyRunner paced(options);
    std::string error;
    ASSERT_TRUE(paced.Start(error)) << error;
    paced.WithModule([](Module& m) {
        // Slot 0 starts at block 0 with length 300 and flags 0. It is filled with 0x42, with a 0
        // end marker at byte 300, so a read sends full blocks.
        m.Directory()[0] = {0, 300, 0};
        std::fill(m.Flash().begin(), m.Flash().begin() + 300, 0x42);
        m.Flash()[300] = 0;
    });
    const int fd = OpenPort(paced.LinkPath());
    ASSERT_GE(fd, 0);
    // The 7-byte slot header comes back first.
    EXPECT_EQ(Ask(fd, {'R', 0x00}, 7).size(), 7u);
    const auto start = std::chrono::steady_clock::now();
    // A block answer is 258 bytes: 0xFF, a 0, then 256 data bytes.
    EXPECT_EQ(Ask(fd, {'*'}, 258).size(), 258u);
    // One request byte in and 258 bytes out at 10 bits a byte: 259 x 173.6 us.
    EXPECT_GE(std::chrono::steady_clock::now() - start, 259 * PtyRunner::ByteTime);
    ::close(fd);

    // Back to default options, so the second runner is not paced and only the reply delay slows
    // it.
    options = Options();
    options.ReplyDelay = 40ms;
    PtyRunner slow(options);
    ASSERT_TRUE(slow.Start(error)) << error;
    const int slowFd = OpenPort(slow.LinkPath());
    ASSERT_GE(slowFd, 0);
    const auto asked = std::chrono::steady_clock::now();
    EXPECT_EQ(Ask(slowFd, {'S'}, 6), DefaultIdentify);
    // The 40 ms reply delay must pass before the identify answer arrives.
    EXPECT_GE(std::chrono::steady_clock::now() - asked, 40ms);
    ::close(slowFd);
}

TEST_F(PtyRunnerTest, PacketPacingDeliversTheLineInMillisecondPacketsWithTheSameBytes) {
    RunnerOptions options = Options();
    options.Paced = true;
    options.PacketTime = 1ms;
    PtyRunner runner(options);
    std::string error;
    ASSERT_TRUE(runner.Start(error)) << error;
    runner.WithModule([](Module& m) {
        m.Directory()[0] = {0, 300, 0};
        for (int i = 0; i < 300; ++i)
            m.Flash()[static_cast<size_t>(i)] = static_cast<uint8_t>(1 + i % 250);
        m.Flash()[300] = 0;
    });
    const int fd = OpenPort(runner.LinkPath());
    ASSERT_GE(fd, 0);
    EXPECT_EQ(Ask(fd, {'R', 0x00}, 7).size(), 7u);
    // The request is written directly, not through Ask, so that each arrival can be counted.
    ASSERT_EQ(::write(fd, "*", 1), 1);
    // Each packet is one write on the module's side, so a reader that waits for every
    // arrival sees whole packets: about six bytes (1 ms of the line) each, never one by one.
    Bytes got;
    int arrivals = 0;
    const auto start = std::chrono::steady_clock::now();
    while (got.size() < 258 && std::chrono::steady_clock::now() - start < 3s) {
        pollfd p{fd, POLLIN, 0};
        // Each arrival is waited for up to 1 s; the loop as a whole stops after 3 s.
        if (::poll(&p, 1, 1000) <= 0) break;
        uint8_t buffer[512];
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n <= 0) break;
        got.insert(got.end(), buffer, buffer + n);
        ++arrivals;
    }
    ASSERT_EQ(got.size(), 258u);
    EXPECT_EQ(got[0], 0xFF);
    EXPECT_EQ(got[1], 0x00);
    for (size_t i = 0; i < 256; ++i)
        ASSERT_EQ(got[2 + i], 1 + i % 250) << i;
    // At most 86 reads for 258 bytes means an average of at least three bytes per read.
    EXPECT_LE(arrivals, 258 / 3) << "bytes came one by one";
    // The line time is kept: 258 bytes take about 45 ms at 57600 baud.
    EXPECT_GE(std::chrono::steady_clock::now() - start, 256 * PtyRunner::ByteTime);
    ::close(fd);
}

// A line that exists already: the far end of a pseudo-terminal pair made here, as a USB
// gadget's tty would be, and a Unix socket we listen on, as a virtual machine's serial port.
class DeviceLineTest : public PtyRunnerTest {
protected:
    // The test's end of a socket the runner connects to; -1 on failure.
    int Listen(const std::string& path) {
        // The test listens and the runner connects as the client; a backlog of 1 lets that connect
        // finish before accept is called.
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // snprintf cuts off a path longer than sun_path, always leaving room for the terminating
        // zero.
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
        if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(fd, 1) != 0)
            return -1;
        return fd;
    }
};

TEST_F(DeviceLineTest, ServesATerminalRawWithoutPublishingAnything) {
    // The test makes the pair itself: the master is the far end it talks through, and the slave
    // path is handed to the runner as its device.
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(master, 0);
    ASSERT_EQ(::grantpt(master), 0);
    ASSERT_EQ(::unlockpt(master), 0);
    char name[128];
    ASSERT_EQ(::ptsname_r(master, name, sizeof name), 0);
    // The far end's own settings as a fresh terminal has them: echo and line editing on.
    const int keep = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(keep, 0);

    RunnerOptions options = Options();
    // With Device set, the runner serves this existing terminal instead of creating its own.
    options.Device = name;
    PtyRunner runner(options);
    std::string error;
    ASSERT_TRUE(runner.Start(error)) << error;
    EXPECT_EQ(runner.SlavePath(), name);
    // A newline (0x0A) and a carriage return (0x0D) in the reply would be translated by a
    // cooked line, and echo would send the request back ahead of it.
    EXPECT_EQ(Ask(master, {'S'}, 6), DefaultIdentify);
    // Any byte within 200 ms would be the request echoed back.
    EXPECT_TRUE(ReadFor(master, 1, 200ms).empty()) << "nothing echoed";
    EXPECT_EQ(runner.Received(), Bytes{'S'});
    // Serving a given device neither creates the folder nor publishes a link.
    EXPECT_FALSE(fs::exists(folder_)) << "nothing published";
    runner.Stop();
    ::close(keep);
    ::close(master);
}

TEST_F(DeviceLineTest, ConnectsToASocketAndKeepsAnsweringUntilItStallsOnPurpose) {
    const std::string path = (dir_ / "line.sock").string();
    const int listener = Listen(path);
    ASSERT_GE(listener, 0);
    RunnerOptions options = Options();
    options.Device = path;
    // StallAfterBytes = 2: after two bytes the runner stops reading from the line.
    options.StallAfterBytes = 2;
    PtyRunner runner(options);
    std::string error;
    ASSERT_TRUE(runner.Start(error)) << error;
    // The runner connected during Start, so accept returns at once.
    const int line = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    ASSERT_GE(line, 0);

    EXPECT_EQ(Ask(line, {'S'}, 6), DefaultIdentify);
    EXPECT_EQ(Ask(line, {'S'}, 6), DefaultIdentify);
    // The third byte stays in the socket: no answer, and the runner never took it.
    ASSERT_EQ(::write(line, "S", 1), 1);
    // The third request stays unread in the socket, so no answer arrives within 300 ms.
    EXPECT_TRUE(ReadFor(line, 6, 300ms).empty());
    // Received shows only the two bytes the runner actually read.
    EXPECT_EQ(runner.Received(), (Bytes{'S', 'S'}));

    // The far side going away ends nothing but the line: Stop still returns.
    ::close(line);
    ::close(listener);
    runner.Stop();
}

TEST_F(DeviceLineTest, RefusesWhatIsNeitherTerminalNorSocket) {
    const std::string file = (dir_ / "plain").string();
    std::ofstream(file).put('x');
    // A plain file and a path that does not exist are both refused, with the path named in the
    // error.
    for (const std::string& path : {file, (dir_ / "missing").string()}) {
        RunnerOptions options = Options();
        options.Device = path;
        PtyRunner runner(options);
        std::string error;
        EXPECT_FALSE(runner.Start(error)) << path;
        EXPECT_NE(error.find(path), std::string::npos) << error;
    }
}

}  // namespace
}  // namespace sim
