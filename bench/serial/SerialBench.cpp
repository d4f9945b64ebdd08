// Throughput of the serial component on a pseudo-terminal against plain system calls on the
// same kind of line: WriteByte into a peer that echoes, and 258-byte module blocks received
// through the event thread in message mode. The line at 57600 baud carries 5760 bytes/s.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>

#include "platform/HeadlessApplication.h"
#include "platform/ScriptedDialogs.h"
#include "serial/TSerial.h"

namespace {

// Bytes written per iteration in both echo benchmarks; the iteration ends only after every one of
// them has come back from the echo.
constexpr int WriteBlock = 4096;
constexpr int Frames = 16;
// Two header bytes (0xFF, 0x00) plus 256 payload bytes, the size of the frame BlockSender builds;
// 16 frames make 4128 bytes per burst.
constexpr int FrameBytes = 258;

// A pty published in a private folder as the virtual module does it.
struct Line {
    // The slave end is closed at once and reopened by path, through the serial component or
    // OpenRaw, so only the master stays held here.
    Line() {
        int slave = -1;
        char name[256] = {};
        ::openpty(&Master, &slave, name, nullptr, nullptr);
        ::close(slave);
        SlavePath = name;
        char dir[] = "/tmp/brio-serial-bench-XXXXXX";
        Dir = ::mkdtemp(dir);
        std::filesystem::create_directory(Dir + "/dev");
        std::filesystem::create_directory(Dir + "/run");
        ::chmod((Dir + "/run").c_str(), 0700);
        // The link in run/ is what the PortDirectory lists, so the single line appears as the port
        // the benchmarks open.
        std::filesystem::create_symlink(SlavePath, Dir + "/run/module");
        Directory =
            std::make_unique<serial::PortDirectory>(Dir + "/dev", Dir + "/sys", Dir + "/run");
        Directory->Refresh();
    }
    ~Line() {
        if (Master >= 0) ::close(Master);
        std::error_code ec;
        std::filesystem::remove_all(Dir, ec);
    }
    int Master = -1;
    std::string SlavePath;
    std::string Dir;
    std::unique_ptr<serial::PortDirectory> Directory;
};

// The far side: echoes everything back until stopped.
class Echo {
public:
    // thread_ is declared after fd_ and stop_, so both are set before Run starts on the new
    // thread.
    explicit Echo(int fd) : fd_(fd), thread_([this] { Run(); }) {}
    ~Echo() {
        stop_ = true;
        thread_.join();
    }

private:
    // The 20 ms poll timeout bounds how long the destructor's join waits after stop_ is set. A
    // partial write resends the rest, and a failed write waits for POLLOUT before trying again.
    void Run() {
        std::uint8_t buffer[4096];
        while (!stop_) {
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0) continue;
            const ssize_t n = ::read(fd_, buffer, sizeof buffer);
            for (ssize_t done = 0; n > 0 && done < n && !stop_;) {
                const ssize_t w = ::write(fd_, buffer + done, static_cast<size_t>(n - done));
                if (w > 0)
                    done += w;
                else {
                    pollfd o{fd_, POLLOUT, 0};
                    ::poll(&o, 1, 20);
                }
            }
        }
    }
    int fd_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// Sends a burst of module blocks each time it is asked.
class BlockSender {
public:
    // The thread starts before the body fills frame_. Run touches frame_ only after a wakeup from
    // Ask, which takes the mutex after construction, so the frame is complete by then.
    explicit BlockSender(int fd) : fd_(fd), thread_([this] { Run(); }) {
        frame_ = {0xFF, 0x00};
        for (int i = 0; i < 256; ++i)
            frame_.push_back(static_cast<std::uint8_t>(i));
    }
    ~BlockSender() {
        {
            std::lock_guard<std::mutex> guard(mutex_);
            stop_ = true;
        }
        cv_.notify_all();
        thread_.join();
    }
    // Requests are counted, not flagged: two Asks before the thread wakes give two bursts.
    void Ask() {
        {
            std::lock_guard<std::mutex> guard(mutex_);
            ++asked_;
        }
        cv_.notify_all();
    }

private:
    // The lock is dropped while a burst is written, so Ask and the destructor do not wait for it.
    // stop_ is seen only between bursts, so a burst in progress is finished first.
    void Run() {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            cv_.wait(lock, [this] { return stop_ || asked_ > 0; });
            if (stop_) return;
            --asked_;
            lock.unlock();
            for (int f = 0; f < Frames; ++f)
                for (std::size_t done = 0; done < frame_.size();) {
                    const ssize_t w = ::write(fd_, frame_.data() + done, frame_.size() - done);
                    if (w > 0)
                        done += static_cast<std::size_t>(w);
                    else {
                        pollfd o{fd_, POLLOUT, 0};
                        ::poll(&o, 1, 20);
                    }
                }
            lock.lock();
        }
    }
    int fd_;
    serial::ByteString frame_;
    std::mutex mutex_;
    std::condition_variable cv_;
    bool stop_ = false;
    int asked_ = 0;
    std::thread thread_;
};

// Port 1 is the one module published in the Line's folder. The settings come first and SetActive
// last, so the port opens already set to them.
void OpenModule(serial::TSerial& port) {
    port.SetPort(1);
    port.SetBaudrate(57600);
    port.SetDataBits(serial::d8bit);
    port.SetNotifyErrors(serial::neNone);
    port.SetActive(true);
}

// Raw mode with VMIN and VTIME at 0, plus O_NONBLOCK, makes read return at once when nothing is
// waiting. The plain loops then poll for up to 20 ms instead of spinning.
int OpenRaw(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    termios t{};
    ::tcgetattr(fd, &t);
    cfmakeraw(&t);
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;
    ::tcsetattr(fd, TCSANOW, &t);
    return fd;
}

void BM_WriteByteEchoed(benchmark::State& state) {
    Line line;
    Echo echo(line.Master);
    platform::HeadlessApplication app;
    platform::ScriptedDialogs dialogs;
    serial::TSerial port(app, dialogs, *line.Directory);
    long received = 0;
    // Each receive event drains every byte available, so one event can account for many echoed
    // bytes.
    port.OnRxData = [&](serial::TSerial& s) {
        std::uint8_t b;
        while (s.ReadByte(b) == 1)
            ++received;
    };
    OpenModule(port);
    for (auto _ : state) {
        received = 0;
        for (int i = 0; i < WriteBlock; ++i)
            port.WriteByte(static_cast<std::uint8_t>(i));
        // OnRxData runs only while the application handles messages, so this pump is what delivers
        // the echoes.
        while (received < WriteBlock)
            app.HandleMessage();
    }
    state.SetBytesProcessed(state.iterations() * WriteBlock);
    port.SetActive(false);
}

void BM_PlainWriteReadEchoed(benchmark::State& state) {
    Line line;
    Echo echo(line.Master);
    const int fd = OpenRaw(line.SlavePath);
    for (auto _ : state) {
        long received = 0;
        std::uint8_t b;
        for (int i = 0; i < WriteBlock; ++i) {
            b = static_cast<std::uint8_t>(i);
            // When the line's buffer is full and write fails, one echoed byte is read off. Without
            // this, both directions could fill, the echo thread would stall on its own writes, and
            // the loop would never finish.
            while (::write(fd, &b, 1) != 1) {
                if (::read(fd, &b, 1) == 1) ++received;
            }
        }
        while (received < WriteBlock) {
            if (::read(fd, &b, 1) == 1) {
                ++received;
            } else {
                pollfd p{fd, POLLIN, 0};
                ::poll(&p, 1, 20);
            }
        }
    }
    state.SetBytesProcessed(state.iterations() * WriteBlock);
    ::close(fd);
}

void BM_MessageModeBlocks(benchmark::State& state) {
    Line line;
    BlockSender sender(line.Master);
    platform::HeadlessApplication app;
    platform::ScriptedDialogs dialogs;
    serial::TSerial port(app, dialogs, *line.Directory);
    port.SetRxEventMode(serial::rxMessage);
    port.SetMessageStartChar(0xFF);
    port.SetMessageEndChar(0x00);
    port.SetMessageAppendCount(256);
    int frames = 0;
    // Only frames of exactly 258 bytes are counted. A frame split or merged differently keeps the
    // wait loop below running until 16 whole frames have arrived.
    port.OnMessage = [&](serial::TSerial&, const serial::ByteString& frame) {
        if (frame.size() == FrameBytes) ++frames;
    };
    OpenModule(port);
    for (auto _ : state) {
        frames = 0;
        sender.Ask();
        while (frames < Frames)
            app.HandleMessage();
    }
    state.SetBytesProcessed(state.iterations() * Frames * FrameBytes);
    port.SetActive(false);
}

// Baseline for the message-mode benchmark: the same 4128-byte burst, read one byte per system call
// with no framing.
void BM_PlainReadBlocks(benchmark::State& state) {
    Line line;
    BlockSender sender(line.Master);
    const int fd = OpenRaw(line.SlavePath);
    for (auto _ : state) {
        long received = 0;
        sender.Ask();
        std::uint8_t b;
        while (received < Frames * FrameBytes) {
            if (::read(fd, &b, 1) == 1) {
                ++received;
            } else {
                pollfd p{fd, POLLIN, 0};
                ::poll(&p, 1, 20);
            }
        }
    }
    state.SetBytesProcessed(state.iterations() * Frames * FrameBytes);
    ::close(fd);
}

BENCHMARK(BM_WriteByteEchoed)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainWriteReadEchoed)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MessageModeBlocks)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainReadBlocks)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
