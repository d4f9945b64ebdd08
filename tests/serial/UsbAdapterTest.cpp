// The component on what a pty does not show: a fake that behaves as the kernel's USB
// serial drivers do (usb-serial's generic path for ftdi_sio, cp210x, ch341 and pl2303;
// cdc-acm on its own), with a pty below it to carry the bytes.

#include <gtest/gtest.h>
#include <linux/serial.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <set>

#include "SerialTestSupport.h"
#include "platform/HeadlessApplication.h"
#include "platform/ScriptedDialogs.h"
#include "serial/TSerial.h"

namespace serial::test {
namespace {

using namespace std::chrono_literals;

// What the drivers do that a pty does not:
// - TIOCGSERIAL/TIOCSSERIAL keep the port's serial settings, which outlive every
//   descriptor; changing closing_wait needs CAP_SYS_ADMIN (serial_set_serial: EPERM);
// - TIOCGICOUNT counts modem-line changes (ftdi_sio and cdc-acm have get_icount);
// - output the adapter holds: TIOCOUTQ reports it, TCOFLUSH discards none of it (no
//   flush_buffer on usb-serial's generic path), and the last close waits for it up to
//   closing_wait (tty_port_close_start -> tty_wait_until_sent);
// - a stalled cdc-acm line: write() gives EAGAIN and poll() reports no room (room only
//   below 256 buffered bytes, and every busy URB counts as 1280: acm_tty_chars_in_buffer,
//   n_tty_poll);
// - an unplugged adapter: tty_vhangup, after which reads give 0, writes and ioctls EIO and
//   poll every readiness with POLLHUP and POLLERR (hung_up_tty_fops).
class AdapterSysCalls : public ScriptedSysCalls {
public:
    // The closing_wait of a fresh usb-serial port: 30 s, in hundredths.
    static constexpr unsigned short DefaultClosingWait = 3000;

    AdapterSysCalls() {
        driver_.flags = ASYNC_SKIP_TEST;
        driver_.closing_wait = DefaultClosingWait;
        driver_.close_delay = 50;
    }
    void SetAdmin(bool admin) {
        std::lock_guard<std::mutex> guard(m_);
        admin_ = admin;
    }
    serial_struct Driver() {
        std::lock_guard<std::mutex> guard(m_);
        return driver_;
    }
    // Bytes the adapter holds and cannot send.
    void Hold(int bytes) {
        std::lock_guard<std::mutex> guard(m_);
        held_ = bytes;
    }
    // A cdc-acm line whose far end does not read; it takes bytes again after `for`, so
    // that a writer that would wait for ever ends the test late instead of never.
    void Stall(bool stalled, std::chrono::milliseconds forAtMost = 3000ms) {
        {
            std::lock_guard<std::mutex> guard(m_);
            stalled_ = stalled;
            stallEnds_ = std::chrono::steady_clock::now() + forAtMost;
        }
        SetFull(stalled);
    }
    void Unplug() {
        std::lock_guard<std::mutex> guard(m_);
        unplugged_ = true;
    }
    void ChangeCts() {
        std::lock_guard<std::mutex> guard(m_);
        ++counts_.cts;
        cts_ = !cts_;
    }
    int CounterLooks() { return counterLooks_.load(); }
    int PortWrites() { return portWrites_.load(); }
    int PortFd() {
        std::lock_guard<std::mutex> guard(m_);
        return portFd_;
    }
    bool Closed(int fd) {
        std::lock_guard<std::mutex> guard(m_);
        return closed_.count(fd) != 0;
    }
    // The held output leaves: a close waiting for it ends.
    void Drain() {
        {
            std::lock_guard<std::mutex> guard(m_);
            held_ = 0;
        }
        drained_.notify_all();
    }

    int Open(const char* path, int flags) override {
        const int fd = ScriptedSysCalls::Open(path, flags);
        std::lock_guard<std::mutex> guard(m_);
        if (fd >= 0) portFd_ = fd;
        unplugged_ = false;
        return fd;
    }
    ssize_t Read(int fd, void* buffer, size_t count) override {
        if (IsGone(fd)) return 0;
        return ScriptedSysCalls::Read(fd, buffer, count);
    }
    ssize_t Write(int fd, const void* buffer, size_t count) override {
        if (fd == PortFd()) ++portWrites_;
        if (IsGone(fd)) return Fail(EIO);
        if (fd == PortFd() && Stalled()) return Fail(EAGAIN);
        return ScriptedSysCalls::Write(fd, buffer, count);
    }
    int Ioctl(int fd, unsigned long request, void* argument) override {
        if (fd != PortFd()) return ScriptedSysCalls::Ioctl(fd, request, argument);
        std::unique_lock<std::mutex> lock(m_);
        if (unplugged_) return Fail(EIO);
        switch (request) {
            case TIOCGSERIAL:
                *static_cast<serial_struct*>(argument) = driver_;
                return 0;
            case TIOCSSERIAL: {
                const auto& asked = *static_cast<const serial_struct*>(argument);
                if (!admin_ && (asked.closing_wait != driver_.closing_wait ||
                                asked.close_delay != driver_.close_delay))
                    return Fail(EPERM);
                driver_ = asked;
                return 0;
            }
            case TIOCGICOUNT:
                ++counterLooks_;
                *static_cast<serial_icounter_struct*>(argument) = counts_;
                return 0;
            case TIOCMGET:
                *static_cast<int*>(argument) = TIOCM_DSR | (cts_ ? TIOCM_CTS : 0);
                return 0;
            case TIOCOUTQ:
                if (held_ > 0) {
                    *static_cast<int*>(argument) = held_;
                    return 0;
                }
                break;
            default:
                break;
        }
        lock.unlock();
        return ScriptedSysCalls::Ioctl(fd, request, argument);
    }
    int Poll(pollfd* fds, nfds_t count, int timeoutMs) override {
        // A wait for room ends with the stall, so that a writer that would wait for ever
        // only comes late.
        if (Stalled()) {
            std::lock_guard<std::mutex> guard(m_);
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                                  stallEnds_ - std::chrono::steady_clock::now())
                                  .count() +
                              1;
            if (timeoutMs < 0 || timeoutMs > left) timeoutMs = static_cast<int>(left);
        }
        for (nfds_t i = 0; i < count; ++i)
            if (IsGone(fds[i].fd)) {
                for (nfds_t j = 0; j < count; ++j)
                    fds[j].revents = 0;
                fds[i].revents =
                    static_cast<short>((fds[i].events & (POLLIN | POLLOUT)) | POLLHUP | POLLERR);
                return 1;
            }
        return ScriptedSysCalls::Poll(fds, count, timeoutMs);
    }
    int Close(int fd) override {
        {
            std::unique_lock<std::mutex> lock(m_);
            if (fd == portFd_ && held_ > 0 && driver_.closing_wait != ASYNC_CLOSING_WAIT_NONE)
                drained_.wait_for(lock, 3s, [this] { return held_ == 0; });
            closed_.insert(fd);
        }
        return ScriptedSysCalls::Close(fd);
    }

private:
    static int Fail(int error) {
        errno = error;
        return -1;
    }
    bool IsGone(int fd) {
        std::lock_guard<std::mutex> guard(m_);
        return unplugged_ && fd == portFd_;
    }
    bool Stalled() {
        bool ended = false;
        {
            std::lock_guard<std::mutex> guard(m_);
            if (stalled_ && std::chrono::steady_clock::now() >= stallEnds_) {
                stalled_ = false;
                ended = true;
            }
            if (!ended) return stalled_;
        }
        SetFull(false);
        return false;
    }

    std::mutex m_;
    std::condition_variable drained_;
    serial_struct driver_{};
    serial_icounter_struct counts_{};
    bool cts_ = false;
    bool admin_ = false;
    int held_ = 0;
    bool stalled_ = false;
    std::chrono::steady_clock::time_point stallEnds_;
    bool unplugged_ = false;
    int portFd_ = -1;
    std::set<int> closed_;
    std::atomic<int> counterLooks_{0};
    std::atomic<int> portWrites_{0};
};

class AdapterFixture : public ::testing::Test {
protected:
    AdapterFixture() {
        Serial = std::make_unique<TSerial>(App, Dialogs, Machine.Directory, Sys);
        Serial->SetPort(static_cast<sPorts>(Machine.Publish("adapter", Line.SlavePath)));
        Serial->SetBaudrate(57600);
        Serial->SetDataBits(d8bit);
        Serial->SetNotifyErrors(neEvent);
        Serial->OnError = [this](TSerial& s) { Errors.push_back(s.ErrorCode()); };
    }
    ~AdapterFixture() override {
        // A close left waiting on held output ends, so that no thread outlives the test.
        Sys.Drain();
        Serial.reset();
    }
    void Open() {
        Serial->SetActive(true);
        ASSERT_TRUE(Serial->Active());
    }

    std::shared_ptr<TestClock> Clock = std::make_shared<TestClock>();
    platform::HeadlessApplication App{Clock};
    platform::ScriptedDialogs Dialogs;
    FakeMachine Machine;
    Pty Line;
    AdapterSysCalls Sys;
    std::vector<int> Errors;
    std::unique_ptr<TSerial> Serial;
};

TEST_F(AdapterFixture, CloseWithOutputTheAdapterCannotSendReturnsAtOnceAndThePortOpensAgain) {
    Open();
    const int first = Sys.PortFd();
    Sys.Hold(64);
    // The time the close lets the output leave is skipped; the kernel's wait for it is not.
    Clock->SetSkipping(true);
    const auto start = Clock->Now();
    Serial->SetActive(false);
    EXPECT_LT(Clock->MsSince(start), 1000);
    Clock->SetSkipping(false);
    EXPECT_FALSE(Serial->Active());
    // The marks are off the device at once: it opens again while the old descriptor's
    // close still waits in the kernel.
    EXPECT_FALSE(Sys.Closed(first));
    Open();
    Sys.Drain();
    EXPECT_TRUE(PumpUntil(App, [&] { return Sys.Closed(first); }));
    EXPECT_TRUE(Errors.empty());
}

// The low-latency flag and closing_wait belong to the adapter, not to our descriptor: asked
// for at the open (closing_wait only where the right to change it is ours), given back at
// the close.
class DriverSettings : public AdapterFixture, public ::testing::WithParamInterface<bool> {};

TEST_P(DriverSettings, AreAskedForAtTheOpenAndGivenBackAtTheClose) {
    const bool admin = GetParam();
    Sys.SetAdmin(admin);
    const serial_struct before = Sys.Driver();
    Open();
    const serial_struct open = Sys.Driver();
    EXPECT_TRUE(open.flags & ASYNC_LOW_LATENCY);
    EXPECT_EQ(open.flags & ~ASYNC_LOW_LATENCY, before.flags);
    EXPECT_EQ(open.closing_wait,
              admin ? ASYNC_CLOSING_WAIT_NONE : AdapterSysCalls::DefaultClosingWait);
    Serial->SetActive(false);
    const serial_struct after = Sys.Driver();
    EXPECT_EQ(after.flags, before.flags);
    EXPECT_EQ(after.closing_wait, before.closing_wait);
    EXPECT_TRUE(Errors.empty());
}

// Output a stalled far side will not take: the low-latency flag goes back, but the close
// must not wait the driver's 30 s for that output (a command-line run would hang on exit).
TEST_F(AdapterFixture, WithOutputStuckTheDriverKeepsTheCloseThatDoesNotWait) {
    Sys.SetAdmin(true);
    const serial_struct before = Sys.Driver();
    Open();
    const int first = Sys.PortFd();
    Sys.Hold(64);
    Clock->SetSkipping(true);
    Serial->SetActive(false);
    Clock->SetSkipping(false);
    const serial_struct after = Sys.Driver();
    EXPECT_EQ(after.flags, before.flags);
    EXPECT_EQ(after.closing_wait, ASYNC_CLOSING_WAIT_NONE);
    // The old descriptor's close does not wait for the held output (the fake kernel holds
    // such a close 3 s).
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(PumpUntil(App, [&] { return Sys.Closed(first); }));
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
    EXPECT_TRUE(Errors.empty());
}

INSTANTIATE_TEST_SUITE_P(AsUserAndAsAdmin, DriverSettings, ::testing::Values(false, true),
                         [](const auto& param) { return param.param ? "Admin" : "User"; });

// Posts one event after `after`, unless cancelled first.
class LateEvent {
public:
    LateEvent(platform::Application& app, std::chrono::milliseconds after)
        : thread_([this, &app, after] {
              std::unique_lock<std::mutex> lock(mutex_);
              if (!cancel_.wait_for(lock, after, [this] { return cancelled_; })) app.Post([] {});
          }) {}
    ~LateEvent() {
        {
            std::lock_guard<std::mutex> guard(mutex_);
            cancelled_ = true;
        }
        cancel_.notify_all();
        thread_.join();
    }

private:
    std::mutex mutex_;
    std::condition_variable cancel_;
    bool cancelled_ = false;
    std::thread thread_;
};

TEST_F(AdapterFixture, WriteToAStalledCdcAcmLineEndsAfterTheTimeoutWithItsCause) {
    Serial->SetTimeout(300);
    Open();
    Sys.Stall(true);
    // The time-out passes on the clock, without the test waiting it out.
    Clock->SetSkipping(true);
    long long ms = 0;
    {
        // A writer that waits on the event loop for ever would only be woken by an event:
        // one comes after the stall has ended.
        LateEvent late(App, 3500ms);
        const auto start = Clock->Now();
        for (int i = 0; i < 300; ++i)
            Serial->WriteByte(static_cast<std::uint8_t>(i));
        Serial->Flush();
        ms = Clock->MsSince(start);
    }
    Clock->SetSkipping(false);
    EXPECT_GE(ms, 300);
    EXPECT_LT(ms, 2000);
    // Measured on the application's clock: the wait was skipped, not slept.
    EXPECT_GT(Clock->Skipped(), 0ms);
    EXPECT_EQ(Errors, std::vector<int>{ETIMEDOUT});
    EXPECT_TRUE(Serial->Active());
    // The line that takes bytes again serves the next operation.
    Sys.Stall(false);
    Serial->WriteByte(0x42);
    Serial->Flush();
    EXPECT_EQ(Line.Receive(1), ByteString{0x42});
}

// cdc-acm sends every write() as its own URB: the bytes of a command or of a 256-byte
// block go in one call, in their order, and bytes that nobody waits for still leave.
TEST_F(AdapterFixture, BytesReachTheDriverInRunsInTheirOrder) {
    Open();
    std::mutex receivedMutex;
    ByteString received;
    auto receivedSize = [&] {
        std::lock_guard<std::mutex> guard(receivedMutex);
        return received.size();
    };
    std::atomic<bool> stop{false};
    std::thread far([&] {
        while (!stop) {
            std::uint8_t buffer[4096];
            const ssize_t n = ::read(Line.Master, buffer, sizeof buffer);
            if (n > 0) {
                std::lock_guard<std::mutex> guard(receivedMutex);
                received.insert(received.end(), buffer, buffer + n);
            } else {
                std::this_thread::sleep_for(1ms);
            }
        }
    });
    ByteString sent;
    auto put = [&](std::uint8_t b) {
        Serial->WriteByte(b);
        sent.push_back(b);
    };
    const int before = Sys.PortWrites();
    constexpr int Blocks = 64;
    // A header, then blocks of 256 bytes, each followed by the wait for its check byte.
    for (std::uint8_t b : {0x57, 0x00, 0x00, 0x10, 0x00, 0x40, 0x00, 0x01})
        put(b);
    Serial->Flush();
    for (int block = 0; block < Blocks; ++block) {
        for (int i = 0; i < 256; ++i)
            put(static_cast<std::uint8_t>(block * 7 + i));
        Serial->Flush();
    }
    EXPECT_LE(Sys.PortWrites() - before, 1 + 2 * Blocks);
    // A last code nobody waits for is queued, and leaves once the UI thread is back in
    // its event loop.
    put(0xA5);
    EXPECT_GE(Serial->TxWaiting(), 1);
    const int written = Sys.PortWrites();
    EXPECT_TRUE(PumpUntil(App, [&] { return Sys.PortWrites() > written; }));
    // And codes given right before a close go out before it.
    for (std::uint8_t b : {0xA6, 0xA7})
        put(b);
    Serial->SetActive(false);
    const auto until = std::chrono::steady_clock::now() + 3s;
    while (receivedSize() < sent.size() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(1ms);
    stop = true;
    far.join();
    EXPECT_EQ(received, sent);
    EXPECT_TRUE(Errors.empty());
}

TEST_F(AdapterFixture, UnpluggedAdapterIsReportedOnceAndItsDescriptorClosedAtOnce) {
    Open();
    const int fd = Sys.PortFd();
    Sys.Unplug();
    // The hang-up wakes a poll that is already waiting, as tty_vhangup does.
    Line.CloseMaster();
    ASSERT_TRUE(PumpUntil(App, [&] { return !Errors.empty(); }));
    EXPECT_TRUE(PumpUntil(
        App, [&] { return Sys.Closed(fd); }, 1000));
    EXPECT_FALSE(Serial->Active());
    PumpUntil(
        App, [] { return false; }, 100);
    EXPECT_EQ(Errors, std::vector<int>{EIO});
}

TEST_F(AdapterFixture, ModemLinesAreWatchedOnlyWhileAHandlerListens) {
    Open();
    const int looks = Sys.CounterLooks();
    PumpUntil(
        App, [] { return false; }, 300);
    // An idle port with nobody listening to its lines is not looked at.
    EXPECT_LE(Sys.CounterLooks() - looks, 1);

    std::vector<bool> cts;
    Serial->OnSignalChange = [&](TSerial&, eModemInSignal signal, bool state) {
        if (signal == msCTS) cts.push_back(state);
    };
    Open();
    Sys.ChangeCts();
    EXPECT_TRUE(PumpUntil(App, [&] { return !cts.empty(); }));
    EXPECT_EQ(cts, std::vector<bool>{true});
    EXPECT_TRUE(Errors.empty());
}

}  // namespace
}  // namespace serial::test
