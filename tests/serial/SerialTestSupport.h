#pragma once
// Pseudo-terminal pairs published the way the virtual module publishes its ports, and a
// system-call seam that records and fails calls on request.

#include <fcntl.h>
#include <pty.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/Application.h"
#include "platform/Clock.h"
#include "serial/PortDirectory.h"
#include "serial/SysCalls.h"
#include "serial/TSerial.h"

namespace serial::test {

// Real time plus the time the test skipped. While skipping, a wait for a deadline on the
// clock (an application timer, the component's time-outs) moves the clock there at once
// instead of sleeping, as on ManualClock; whatever is not waited for on the clock (other
// threads, the kernel, the component's waits for its event thread) keeps real time, so
// a wait the test does not skip still ends.
class TestClock : public platform::Clock {
public:
    TimePoint Now() override {
        std::lock_guard<std::mutex> guard(mutex_);
        return std::chrono::steady_clock::now() + skipped_;
    }
    void WaitUntil(std::condition_variable& cv, std::unique_lock<std::mutex>& lock,
                   TimePoint deadline) override {
        std::chrono::steady_clock::duration skipped;
        {
            std::lock_guard<std::mutex> guard(mutex_);
            const TimePoint now = std::chrono::steady_clock::now() + skipped_;
            if (skipping_) {
                if (deadline > now) skipped_ += deadline - now;
                return;
            }
            skipped = skipped_;
        }
        cv.wait_until(lock, deadline - skipped);
    }
    // Only the test's waits for the component's own time-outs skip: a test that waits for
    // the line with a timer as its bound needs that bound in real time.
    void SetSkipping(bool skipping) {
        std::lock_guard<std::mutex> guard(mutex_);
        skipping_ = skipping;
    }
    void Advance(std::chrono::milliseconds time) {
        std::lock_guard<std::mutex> guard(mutex_);
        skipped_ += time;
    }
    std::chrono::milliseconds Skipped() {
        std::lock_guard<std::mutex> guard(mutex_);
        return std::chrono::duration_cast<std::chrono::milliseconds>(skipped_);
    }
    long long MsSince(TimePoint start) {
        return std::chrono::duration_cast<std::chrono::milliseconds>(Now() - start).count();
    }

private:
    std::mutex mutex_;
    bool skipping_ = false;
    std::chrono::steady_clock::duration skipped_{0};
};

// A private temporary folder, removed with everything in it.
class TempDir {
public:
    TempDir() {
        char name[] = "/tmp/brio-serial-XXXXXX";
        Path = ::mkdtemp(name);
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(Path, ec);
    }
    std::string Path;
};

// One pty: the test holds the master side, the component opens the slave by its path.
class Pty {
public:
    Pty() {
        int slave = -1;
        char name[256] = {};
        if (::openpty(&Master, &slave, name, nullptr, nullptr) == 0) {
            SlavePath = name;
            ::close(slave);
            ::fcntl(Master, F_SETFL, ::fcntl(Master, F_GETFL) | O_NONBLOCK);
        }
    }
    ~Pty() { CloseMaster(); }
    void CloseMaster() {
        if (Master >= 0) ::close(Master);
        Master = -1;
    }
    void Send(const std::vector<std::uint8_t>& bytes) const {
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::write(Master, bytes.data() + done, bytes.size() - done);
            if (n > 0)
                done += static_cast<std::size_t>(n);
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    // Everything that has arrived within the time.
    std::vector<std::uint8_t> Receive(std::size_t want, int timeoutMs = 2000) const {
        std::vector<std::uint8_t> got;
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (got.size() < want && std::chrono::steady_clock::now() < until) {
            std::uint8_t buffer[512];
            const ssize_t n = ::read(Master, buffer, sizeof buffer);
            if (n > 0)
                got.insert(got.end(), buffer, buffer + n);
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return got;
    }
    int Master = -1;
    std::string SlavePath;
};

// A fake machine: an empty /dev and sysfs, and a virtual-module folder in which each pty
// is published as a link, so port n is the n-th published pty.
class FakeMachine {
public:
    FakeMachine() {
        std::filesystem::create_directory(Root.Path + "/dev");
        std::filesystem::create_directory(Root.Path + "/sys");
        std::filesystem::create_directory(Root.Path + "/run");
        ::chmod((Root.Path + "/run").c_str(), 0700);
    }
    // Publishes a link and scans; returns the port number it got.
    int Publish(const std::string& name, const std::string& target) {
        std::filesystem::create_symlink(target, Root.Path + "/run/" + name);
        Directory.Refresh();
        for (const auto& entry : Directory.Present())
            if (entry.Path == Root.Path + "/run/" + name) return entry.Number;
        return 0;
    }
    // A tty the kernel has: its sysfs class entry with a `device` link (a hardware port)
    // or without one (a console, a pty), and its node in /dev, a link to `target` (a pty,
    // so that it can be opened) or, without a target, a plain file.
    void Tty(const std::string& name, const std::string& target = "", bool hardware = true) {
        std::filesystem::create_directories(Root.Path + "/sys/" + name);
        if (hardware) std::filesystem::create_directories(Root.Path + "/sys/" + name + "/device");
        if (target.empty())
            std::ofstream(Root.Path + "/dev/" + name);
        else
            std::filesystem::create_symlink(target, Root.Path + "/dev/" + name);
    }
    TempDir Root;
    PortDirectory Directory{Root.Path + "/dev", Root.Path + "/sys", Root.Path + "/run"};
};

// Forwards to the kernel, records the modem-line requests and opens, and fails the next
// calls of an operation with the errno values queued for it (0 for Write = short write).
class ScriptedSysCalls : public SysCalls {
public:
    enum Op { OpOpen, OpRead, OpWrite, OpIoctl, OpPoll, OpFlock, OpTcSetAttr, OpTcFlush };

    void Fail(Op op, int error, int times = 1) {
        std::lock_guard<std::mutex> guard(mutex_);
        for (int i = 0; i < times; ++i)
            faults_[op].push_back(error);
    }
    // Every later call of the operation fails with `error`, until Clear.
    void FailAlways(Op op, int error) {
        std::lock_guard<std::mutex> guard(mutex_);
        always_[op] = error;
    }
    void Clear() {
        std::lock_guard<std::mutex> guard(mutex_);
        always_.clear();
        faults_.clear();
    }
    // The terminal settings the component asked for first after the last open.
    termios Asked() {
        std::lock_guard<std::mutex> guard(mutex_);
        return askedAtOpen_ < asked_.size() ? asked_[askedAtOpen_] : termios{};
    }
    std::vector<std::string> Lines() {
        std::lock_guard<std::mutex> guard(mutex_);
        return lines_;
    }
    void ClearLines() {
        std::lock_guard<std::mutex> guard(mutex_);
        lines_.clear();
    }
    int Opens() {
        std::lock_guard<std::mutex> guard(mutex_);
        return opens_;
    }
    // Every ioctl request made, in order.
    std::vector<unsigned long> Ioctls() {
        std::lock_guard<std::mutex> guard(mutex_);
        return ioctls_;
    }
    // While full, the port takes no byte and never reports room, as a driver's queue
    // that the far side does not empty.
    void SetFull(bool full) {
        std::lock_guard<std::mutex> guard(mutex_);
        full_ = full;
    }
    // Calls that were made on a descriptor that was not open.
    int BadDescriptors() {
        std::lock_guard<std::mutex> guard(mutex_);
        return badDescriptors_;
    }
    std::size_t SetAttrs() {
        std::lock_guard<std::mutex> guard(mutex_);
        return asked_.size();
    }

    int Open(const char* path, int flags) override {
        if (int e = 0; Take(OpOpen, e)) return Failed(e);
        {
            std::lock_guard<std::mutex> guard(mutex_);
            ++opens_;
            askedAtOpen_ = asked_.size();
        }
        return SysCalls::Open(path, flags);
    }
    // Hooks for tests that need a call to meet another thread's step; set them before the
    // port opens. OnRead answers an errno value to fail the read with, or 0; OnWrite runs
    // before every write.
    std::function<int()> OnRead;
    std::function<void()> OnWrite;
    std::function<void(unsigned long request, void* argument)> OnIoctl;

    ssize_t Read(int fd, void* buffer, size_t count) override {
        if (OnRead)
            if (const int e = OnRead()) return Failed(e);
        if (int e = 0; Take(OpRead, e)) return Failed(e);
        return Noted(SysCalls::Read(fd, buffer, count));
    }
    ssize_t Write(int fd, const void* buffer, size_t count) override {
        if (OnWrite) OnWrite();
        int e = 0;
        if (Full()) return 0;
        if (Take(OpWrite, e)) return e == 0 ? 0 : Failed(e);
        return Noted(SysCalls::Write(fd, buffer, count));
    }
    int Ioctl(int fd, unsigned long request, void* argument) override {
        if (OnIoctl) OnIoctl(request, argument);
        {
            std::lock_guard<std::mutex> guard(mutex_);
            ioctls_.push_back(request);
        }
        if (request == TIOCMBIS || request == TIOCMBIC) {
            const int bits = *static_cast<int*>(argument);
            std::lock_guard<std::mutex> guard(mutex_);
            lines_.push_back(std::string(bits & TIOCM_DTR ? "DTR" : "RTS") +
                             (request == TIOCMBIS ? "+" : "-"));
        }
        if (int e = 0; Take(OpIoctl, e)) return Failed(e);
        if (request == TIOCOUTQ) {
            std::lock_guard<std::mutex> guard(mutex_);
            if (outQueue_ >= 0) {
                *static_cast<int*>(argument) = outQueue_;
                return 0;
            }
        }
        return Noted(SysCalls::Ioctl(fd, request, argument));
    }
    // The output queue as TIOCOUTQ reports it from now on, as an adapter that cannot send
    // (a stalled device, flow control); -1: what the kernel says.
    void SetOutQueue(int bytes) {
        std::lock_guard<std::mutex> guard(mutex_);
        outQueue_ = bytes;
    }
    int Poll(pollfd* fds, nfds_t count, int timeoutMs) override {
        if (int e = 0; Take(OpPoll, e)) return Failed(e);
        bool asksRoom = false;
        for (nfds_t i = 0; i < count; ++i)
            asksRoom |= (fds[i].events & POLLOUT) != 0;
        if (!asksRoom || !Full()) {
            const int result = Noted(SysCalls::Poll(fds, count, timeoutMs));
            for (nfds_t i = 0; i < count; ++i)
                if (result > 0 && (fds[i].revents & POLLNVAL)) Noted(-1, EBADF);
            return result;
        }
        // Full: wait for the other events only, in slices, until the queue has room again.
        std::vector<short> asked(count);
        for (nfds_t i = 0; i < count; ++i) {
            asked[i] = fds[i].events;
            fds[i].events &= ~POLLOUT;
        }
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        int result;
        for (;;) {
            result = SysCalls::Poll(fds, count, timeoutMs == 0 ? 0 : 5);
            if (result != 0) break;
            if (!Full()) {
                for (nfds_t i = 0; i < count; ++i)
                    fds[i].events = asked[i];
                return SysCalls::Poll(fds, count, 0);
            }
            if (timeoutMs >= 0 && std::chrono::steady_clock::now() >= until) break;
        }
        for (nfds_t i = 0; i < count; ++i)
            fds[i].events = asked[i];
        return result;
    }
    int TcSetAttr(int fd, const termios* settings) override {
        {
            std::lock_guard<std::mutex> guard(mutex_);
            asked_.push_back(*settings);
        }
        if (int e = 0; Take(OpTcSetAttr, e)) return Failed(e);
        return SysCalls::TcSetAttr(fd, settings);
    }
    int TcFlush(int fd, int queues) override {
        if (int e = 0; Take(OpTcFlush, e)) return Failed(e);
        return SysCalls::TcFlush(fd, queues);
    }
    int Close(int fd) override { return Noted(SysCalls::Close(fd)); }
    int Flock(int fd, int operation) override {
        if (int e = 0; Take(OpFlock, e)) return Failed(e);
        return SysCalls::Flock(fd, operation);
    }

private:
    bool Full() {
        std::lock_guard<std::mutex> guard(mutex_);
        return full_;
    }
    int outQueue_ = -1;
    template <typename Result>
    Result Noted(Result result, int error = 0) {
        if (error != 0) errno = error;
        if (result < 0 && errno == EBADF) {
            const int saved = errno;
            {
                std::lock_guard<std::mutex> guard(mutex_);
                ++badDescriptors_;
            }
            errno = saved;
        }
        return result;
    }
    bool Take(Op op, int& e) {
        std::lock_guard<std::mutex> guard(mutex_);
        if (auto it = always_.find(op); it != always_.end()) {
            e = it->second;
            return true;
        }
        auto& list = faults_[op];
        if (list.empty()) return false;
        e = list.front();
        list.pop_front();
        return true;
    }
    static int Failed(int e) {
        errno = e;
        return -1;
    }

    std::mutex mutex_;
    std::map<Op, std::deque<int>> faults_;
    std::map<Op, int> always_;
    std::vector<termios> asked_;
    std::size_t askedAtOpen_ = 0;
    std::vector<std::string> lines_;
    std::vector<unsigned long> ioctls_;
    int opens_ = 0;
    bool full_ = false;
    int badDescriptors_ = 0;
};

// Runs the UI thread's events until done() or the time is up; true if done.
template <typename Done>
bool PumpUntil(platform::Application& app, Done done, int timeoutMs = 3000) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done()) {
        if (std::chrono::steady_clock::now() >= until) return false;
        app.ProcessMessages();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// An OnRxData handler that takes every queued byte into got.
inline TNotifyEvent ReadAllInto(ByteString& got) {
    return [&got](TSerial& s) {
        std::uint8_t b;
        while (s.ReadByte(b) == 1)
            got.push_back(b);
    };
}

}  // namespace serial::test
