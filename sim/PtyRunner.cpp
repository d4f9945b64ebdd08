#include "sim/PtyRunner.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <deque>
#include <filesystem>

#include "sim/RuntimeFolder.h"

namespace sim {

namespace {

using Clock = std::chrono::steady_clock;

struct TimedByte {
    uint8_t Byte;
    Clock::time_point Due;
};

std::string Errno(const std::string& what) {
    return what + ": " + std::strerror(errno);
}

// Takes the name's lock file; a running runner holds its lock for its whole life, so a lock
// we can take means the name is free and any link of that name is left over.
int TakeName(const std::string& lockPath) {
    const int fd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return -1;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Links of runners that died without cleaning up may point to terminal numbers that other
// programs use by now: remove every link whose lock nobody holds.
void RemoveStaleLinks(const std::string& folder) {
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
        const std::string path = entry.path().string();
        if (entry.path().extension() != ".lock") continue;
        const int fd = TakeName(path);
        if (fd < 0) continue;
        const std::string link = path.substr(0, path.size() - 5);
        struct stat info {};
        if (::lstat(link.c_str(), &info) == 0 && S_ISLNK(info.st_mode)) ::unlink(link.c_str());
        ::close(fd);
    }
}

int MillisecondsUntil(Clock::time_point due, Clock::time_point now) {
    if (due <= now) return 0;
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(due - now).count();
    return ms > INT_MAX ? INT_MAX : static_cast<int>(ms);
}

}  // namespace

PtyRunner::PtyRunner(RunnerOptions options)
    : options_(std::move(options)), module_(options_.Config) {}

PtyRunner::~PtyRunner() {
    Stop();
}

void PtyRunner::Log(const std::string& line) const {
    if (options_.Log) options_.Log(line);
}

bool PtyRunner::OpenLine(std::string& error) {
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (master < 0) {
        error = Errno("cannot open a pseudo-terminal");
        return false;
    }
    char name[128];
    if (::grantpt(master) != 0 || ::unlockpt(master) != 0 ||
        ::ptsname_r(master, name, sizeof name) != 0) {
        error = Errno("cannot set up the pseudo-terminal");
        ::close(master);
        return false;
    }
    // Raw bytes both ways until the program sets its own line settings: no echo, no line
    // editing, no newline translation that would corrupt binary replies.
    termios tio{};
    if (::tcgetattr(master, &tio) == 0) {
        ::cfmakeraw(&tio);
        ::cfsetispeed(&tio, B57600);
        ::cfsetospeed(&tio, B57600);
        ::tcsetattr(master, TCSANOW, &tio);
    }
    if (master_ >= 0) ::close(master_);
    master_ = master;
    {
        std::lock_guard lock(mutex_);
        slavePath_ = name;
    }
    return true;
}

bool PtyRunner::OpenDevice(std::string& error) {
    const std::string& path = options_.Device;
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        error = Errno("cannot open " + path);
        return false;
    }
    int fd = -1;
    if (S_ISSOCK(info.st_mode)) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        if (path.size() >= sizeof address.sun_path) {
            error = "socket path too long: " + path;
            return false;
        }
        std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
        fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::fcntl(fd, F_SETFL, O_NONBLOCK) != 0) {
            error = Errno("cannot connect to " + path);
            if (fd >= 0) ::close(fd);
            return false;
        }
        socket_ = true;
    } else if (S_ISCHR(info.st_mode)) {
        fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) {
            error = Errno("cannot open " + path);
            return false;
        }
        // Raw as our own terminal is: the device's line discipline would otherwise echo the
        // program's bytes back to it and translate newlines in binary data.
        termios tio{};
        if (::tcgetattr(fd, &tio) != 0) {
            error = Errno(path + " is no terminal");
            ::close(fd);
            return false;
        }
        ::cfmakeraw(&tio);
        tio.c_cflag |= CLOCAL | CREAD;
        ::cfsetispeed(&tio, B57600);
        ::cfsetospeed(&tio, B57600);
        if (::tcsetattr(fd, TCSANOW, &tio) != 0) {
            error = Errno("cannot set the line of " + path);
            ::close(fd);
            return false;
        }
    } else {
        error = path + " is neither a terminal nor a socket";
        return false;
    }
    master_ = fd;
    {
        std::lock_guard lock(mutex_);
        slavePath_ = path;
        lines_ = 1;
    }
    changed_.notify_all();
    return true;
}

bool PtyRunner::Publish(std::string& error) {
    const std::string slave = SlavePath();
    const std::string temp = linkPath_ + ".new";
    ::unlink(temp.c_str());
    if (::symlink(slave.c_str(), temp.c_str()) != 0 ||
        ::rename(temp.c_str(), linkPath_.c_str()) != 0) {
        error = Errno("cannot publish " + linkPath_);
        ::unlink(temp.c_str());
        return false;
    }
    {
        std::lock_guard lock(mutex_);
        ++lines_;
    }
    changed_.notify_all();
    return true;
}

bool PtyRunner::Start(std::string& error) {
    if (started_) {
        error = "already started";
        return false;
    }
    if (!options_.Device.empty()) {
        stopFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        if (stopFd_ < 0) error = Errno("cannot create an event");
        if (stopFd_ < 0 || !OpenDevice(error)) {
            Stop();
            return false;
        }
        started_ = true;
        thread_ = std::thread([this] { Run(); });
        return true;
    }
    const std::string folder = options_.Folder.empty() ? DefaultRuntimeFolder() : options_.Folder;
    if (!PrepareRuntimeFolder(folder, error)) return false;
    RemoveStaleLinks(folder);

    std::vector<std::string> names;
    if (!options_.Name.empty()) {
        if (options_.Name.find('/') != std::string::npos || options_.Name[0] == '.') {
            error = "invalid port name " + options_.Name;
            return false;
        }
        names.push_back(options_.Name);
    } else {
        for (int i = 1; i <= 16; ++i)
            names.push_back("module" + std::to_string(i));
    }
    for (const auto& name : names) {
        lockPath_ = folder + "/" + name + ".lock";
        lockFd_ = TakeName(lockPath_);
        if (lockFd_ >= 0) {
            linkPath_ = folder + "/" + name;
            break;
        }
    }
    if (lockFd_ < 0) {
        error = options_.Name.empty() ? "no free port name in " + folder
                                      : "port " + options_.Name + " is in use in " + folder;
        return false;
    }

    stopFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (stopFd_ < 0) error = Errno("cannot create an event");
    if (stopFd_ < 0 || !OpenLine(error) || !Publish(error)) {
        Stop();
        return false;
    }
    started_ = true;
    thread_ = std::thread([this] { Run(); });
    return true;
}

void PtyRunner::Stop() {
    if (thread_.joinable()) {
        const uint64_t one = 1;
        [[maybe_unused]] ssize_t n = ::write(stopFd_, &one, sizeof one);
        thread_.join();
    }
    if (lockFd_ >= 0) {
        // While we hold the name's lock no other runner can have replaced the link.
        ::unlink(linkPath_.c_str());
        ::unlink(lockPath_.c_str());
        ::close(lockFd_);
        lockFd_ = -1;
    }
    if (master_ >= 0) ::close(master_);
    master_ = -1;
    if (stopFd_ >= 0) ::close(stopFd_);
    stopFd_ = -1;
}

std::string PtyRunner::LinkPath() const {
    return linkPath_;
}

std::string PtyRunner::SlavePath() const {
    std::lock_guard lock(mutex_);
    return slavePath_;
}

int PtyRunner::LinesMade() const {
    std::lock_guard lock(mutex_);
    return lines_;
}

bool PtyRunner::WaitForLines(int count, std::chrono::milliseconds timeout) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return lines_ >= count; });
}

std::vector<uint8_t> PtyRunner::Received() const {
    std::lock_guard lock(mutex_);
    return received_;
}

bool PtyRunner::WaitForReceived(size_t count, std::chrono::milliseconds timeout) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return receivedCount_ >= count; });
}

bool PtyRunner::ReplaceLine() {
    // The module does not see the new line: a write it is in stays open.
    std::string error;
    if (!OpenLine(error) || !Publish(error)) {
        Log("cannot replace the port: " + error);
        return false;
    }
    Log("fresh port " + linkPath_ + " -> " + SlavePath());
    return true;
}

void PtyRunner::Run() {
    const int ep = ::epoll_create1(EPOLL_CLOEXEC);
    if (ep < 0) return;
    auto watch = [&](int fd, uint32_t events) {
        epoll_event ev{};
        ev.events = events;
        ev.data.fd = fd;
        ::epoll_ctl(ep, EPOLL_CTL_ADD, fd, &ev);
    };
    watch(stopFd_, EPOLLIN);
    // Edge-triggered: once the slave side has been closed the master reports a hang-up for
    // as long as nobody holds the slave, and a level-triggered wait would spin on it.
    watch(master_, EPOLLIN | EPOLLET);

    std::deque<TimedByte> rx;
    std::deque<TimedByte> tx;
    Clock::time_point rxFree{};
    Clock::time_point txFree{};
    Clock::time_point retryWrite{};
    bool talked = false;  // bytes came in since the last hang-up check
    Output out;
    std::vector<std::string> logLines;

    auto newLine = [&] {
        rx.clear();
        tx.clear();
        talked = false;
        const int old = master_;
        if (ReplaceLine() && master_ != old) watch(master_, EPOLLIN | EPOLLET);
    };

    // Packets are counted from the start of the run.
    const Clock::time_point packetEpoch = Clock::now();
    auto delivered = [&](Clock::time_point onLine) {
        if (!options_.Paced || options_.PacketTime.count() <= 0) return onLine;
        const auto packet = std::chrono::duration_cast<Clock::duration>(options_.PacketTime);
        const auto since = onLine - packetEpoch;
        return packetEpoch + ((since + packet - Clock::duration(1)) / packet) * packet;
    };

    bool precise = true;
    bool stalled = false;
    for (;;) {
        Clock::time_point now = Clock::now();
        bool hangUp = false;
        while (!rx.empty() && rx.front().Due <= now && !hangUp) {
            out.Clear();
            {
                std::lock_guard lock(mutex_);
                module_.Feed(rx.front().Byte, out);
            }
            rx.pop_front();
            for (auto& line : out.Log)
                Log(line);
            hangUp = out.HangUp;
            const Clock::time_point ready = now + options_.ReplyDelay;
            for (size_t i = 0; i < out.Bytes.size(); ++i) {
                const uint8_t b = out.Bytes[i];
                Clock::time_point due = std::max(ready, txFree);
                if (i == out.PauseAt) due += out.Pause;
                if (options_.Paced) due += ByteTime;
                txFree = due;
                tx.push_back({b, delivered(due)});
            }
        }
        if (hangUp) {
            Log("hang-up");
            // A line of somebody else's stays as it is: there is nothing to replace it with.
            if (options_.Device.empty()) newLine();
            continue;
        }

        if (!tx.empty() && tx.front().Due <= now && retryWrite <= now) {
            uint8_t buffer[1024];
            size_t count = 0;
            while (count < tx.size() && count < sizeof buffer && tx[count].Due <= now) {
                buffer[count] = tx[count].Byte;
                ++count;
            }
            // A socket whose far side went away must not end us with SIGPIPE.
            const ssize_t n = socket_ ? ::send(master_, buffer, count, MSG_NOSIGNAL)
                                      : ::write(master_, buffer, count);
            if (n > 0) {
                tx.erase(tx.begin(), tx.begin() + n);
            } else if (n < 0 && errno == EAGAIN) {
                retryWrite = now + std::chrono::milliseconds(1);
            } else if (n < 0 && errno != EINTR) {
                tx.clear();  // nobody is listening on the other side
            }
        }

        Clock::time_point next = Clock::time_point::max();
        if (!rx.empty()) next = std::min(next, rx.front().Due);
        if (!tx.empty()) next = std::min(next, std::max(tx.front().Due, retryWrite));
        // Pacing at the line rate needs the wait to end on time to well under a byte's
        // 174 µs: epoll_pwait2 takes nanoseconds; older kernels have whole milliseconds.
        epoll_event events[4];
        int ready = -1;
        if (precise) {
            timespec wait{};
            if (next != Clock::time_point::max() && next > now) {
                const auto ns =
                    std::chrono::duration_cast<std::chrono::nanoseconds>(next - now).count();
                wait.tv_sec = static_cast<time_t>(ns / 1000000000);
                wait.tv_nsec = static_cast<long>(ns % 1000000000);
            }
            ready = ::epoll_pwait2(ep, events, 4,
                                   next == Clock::time_point::max() ? nullptr : &wait, nullptr);
            if (ready < 0 && errno == ENOSYS) precise = false;
        }
        if (!precise) {
            const int timeout =
                next == Clock::time_point::max() ? -1 : MillisecondsUntil(next, now);
            ready = ::epoll_wait(ep, events, 4, timeout);
        }
        if (ready < 0 && errno != EINTR) break;
        bool stop = false;
        bool slaveClosed = false;
        for (int i = 0; i < ready; ++i) {
            if (events[i].data.fd == stopFd_) stop = true;
            if (events[i].data.fd != master_) continue;
            for (;;) {
                uint8_t buffer[4096];
                size_t wanted = sizeof buffer;
                if (options_.StallAfterBytes > 0) {
                    // Only this thread changes the count.
                    const size_t limit = static_cast<size_t>(options_.StallAfterBytes);
                    wanted = std::min(wanted, limit - std::min(limit, receivedCount_));
                    if (wanted == 0) {
                        if (!stalled) Log("stalled: the line is no longer read");
                        stalled = true;
                        break;
                    }
                }
                const ssize_t n = ::read(master_, buffer, wanted);
                if (n > 0) {
                    talked = true;
                    const Clock::time_point arrived = Clock::now();
                    std::lock_guard lock(mutex_);
                    for (ssize_t k = 0; k < n; ++k) {
                        Clock::time_point due = arrived;
                        if (options_.Paced) due = std::max(arrived, rxFree) + ByteTime;
                        rxFree = due;
                        rx.push_back({buffer[k], due});
                        if (options_.RecordReceived) received_.push_back(buffer[k]);
                    }
                    receivedCount_ += static_cast<size_t>(n);
                    changed_.notify_all();
                    continue;
                }
                if (n < 0 && errno == EINTR) continue;
                if (n < 0 && errno == EIO) slaveClosed = true;
                if (n == 0 && socket_) {
                    // The far side closed the socket: nothing will come any more, and an
                    // edge-triggered wait does not report it again.
                    Log("the line was closed");
                    ::epoll_ctl(ep, EPOLL_CTL_DEL, master_, nullptr);
                }
                break;
            }
        }
        if (stop) break;
        if (slaveClosed && talked && options_.Device.empty()) {
            talked = false;
            // Left locked: nobody holds the port and its exclusive mark is set. A program
            // that closes the port and opens it again (a reconnect) passes through the
            // same states for a moment, so the port counts as abandoned only when it looks
            // so twice, a little apart: a program that is there holds it again by then, and
            // one that closed in order has cleared its mark.
            auto abandoned = [this] {
                pollfd p{master_, 0, 0};
                if (::poll(&p, 1, 0) != 1 || (p.revents & POLLHUP) == 0) return false;
                if (options_.BeforeLockProbe) options_.BeforeLockProbe();
                const int probe =
                    ::open(SlavePath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
                // A privileged runner may open a locked port, so ask the mark itself too.
                int locked = 0;
                if (probe >= 0) {
                    if (::ioctl(probe, TIOCGEXCL, &locked) != 0) locked = 0;
                    ::close(probe);
                } else {
                    locked = errno == EBUSY;
                }
                if (locked == 0) return false;
                pollfd again{master_, 0, 0};
                return ::poll(&again, 1, 0) == 1 && (again.revents & POLLHUP) != 0;
            };
            if (abandoned()) {
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
                if (abandoned()) {
                    Log("the port was left locked by a program that ended");
                    newLine();
                }
            }
        }
    }
    ::close(ep);
}

}  // namespace sim
