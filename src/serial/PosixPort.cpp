#include "serial/PosixPort.h"

#include <fcntl.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <thread>

#include "serial/Termios2.h"

namespace serial {

namespace {

// How often the wait looks at the modem lines, the output queue and a parked input
// queue. The kernel has no wake-up for these that a close can interrupt.
constexpr int TickMs = 10;
// How long a close lets queued output leave before it discards the rest.
constexpr int DrainMs = 250;

int ErrnoOr(int fallback) {
    return errno != 0 ? errno : fallback;
}

speed_t StandardSpeed(std::uint32_t rate) {
    switch (rate) {
        case 110:
            return B110;
        case 300:
            return B300;
        case 600:
            return B600;
        case 1200:
            return B1200;
        case 2400:
            return B2400;
        case 4800:
            return B4800;
        case 9600:
            return B9600;
        case 19200:
            return B19200;
        case 38400:
            return B38400;
        case 57600:
            return B57600;
        case 115200:
            return B115200;
        case 230400:
            return B230400;
        default:
            return B0;
    }
}

}  // namespace

PosixPort::PosixPort(SysCalls& sys, platform::Clock& clock) : sys_(sys), clock_(clock) {
    wakeFd_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
}

PosixPort::~PosixPort() {
    if (IsOpen()) Close();
    if (wakeFd_ >= 0) ::close(wakeFd_);
}

int PosixPort::Ioctl(unsigned long request, void* argument) {
    const int fd = fd_.load();
    int result;
    do
        result = sys_.Ioctl(fd, request, argument);
    while (result < 0 && errno == EINTR);
    return result < 0 ? ErrnoOr(EIO) : 0;
}

int PosixPort::Open(const std::string& path) {
    int fd;
    do
        fd = sys_.Open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) return ErrnoOr(ENOENT);

    int error = 0;
    int result;
    do
        result = sys_.Flock(fd, LOCK_EX | LOCK_NB);
    while (result < 0 && errno == EINTR);
    if (result < 0) error = (errno == EWOULDBLOCK) ? EBUSY : ErrnoOr(EBUSY);
    if (error == 0) {
        do
            result = sys_.Ioctl(fd, TIOCEXCL, nullptr);
        while (result < 0 && errno == EINTR);
        // Only a terminal takes TIOCEXCL: anything else is no serial port.
        if (result < 0) error = ErrnoOr(ENOTTY);
    }
    if (error != 0) {
        sys_.Close(fd);
        return error;
    }

    released_ = false;
    hungUp_ = false;
    rxParked_ = false;
    parkedAt_ = {};
    txPending_ = false;
    DrainWake();
    fd_ = fd;

    // Which modem-line view the device offers decides whether the wait must tick. A pty
    // has none; that is no failure.
    serial_icounter_struct counts{};
    int status = 0;
    if (Ioctl(TIOCGICOUNT, &counts) == 0) {
        modemLines_ = ModemLines::Counters;
        counters_ = {counts.cts, counts.dsr, counts.dcd, counts.rng, counts.brk};
    } else if (Ioctl(TIOCMGET, &status) == 0) {
        modemLines_ = ModemLines::States;
        lineStates_ = static_cast<unsigned>(status);
    } else {
        modemLines_ = ModemLines::None;
    }
    watchLines_ = false;
    rebaseLines_ = false;
    baselineFresh_ = true;
    return 0;
}

int PosixPort::ApplySettings(const LineSettings& s) {
    termios t{};
    const int fd = fd_.load();
    int result;
    do
        result = sys_.TcGetAttr(fd, &t);
    while (result < 0 && errno == EINTR);
    if (result < 0) return ErrnoOr(EIO);

    cfmakeraw(&t);
    t.c_cflag &= ~(CSIZE | CSTOPB | PARENB | PARODD | CMSPAR | CRTSCTS);
    t.c_cflag |= CREAD | CLOCAL | (s.ByteSize == 7 ? CS7 : CS8);
    switch (s.Parity) {
        case 1:
            t.c_cflag |= PARENB | PARODD;
            break;
        case 2:
            t.c_cflag |= PARENB;
            break;
        case 3:
            t.c_cflag |= PARENB | CMSPAR | PARODD;
            break;
        case 4:
            t.c_cflag |= PARENB | CMSPAR;
            break;
        default:
            break;
    }
    if (s.StopBits == 2) t.c_cflag |= CSTOPB;
    t.c_iflag &= ~(INPCK | IXON | IXOFF | IXANY);
    if ((s.Flags & LineFlag::Parity) && s.Parity != 0) t.c_iflag |= INPCK;
    if (s.Flags & (LineFlag::OutxCtsFlow | LineFlag::RtsHandshake)) t.c_cflag |= CRTSCTS;
    // DTR/DSR flow control has no termios counterpart; those flags change nothing here.
    if (s.Flags & LineFlag::OutX) t.c_iflag |= IXON;
    if (s.Flags & LineFlag::InX) t.c_iflag |= IXOFF;
    t.c_cc[VSTART] = s.XonChar;
    t.c_cc[VSTOP] = s.XoffChar;
    // Reads return at once with what is queued, even nothing.
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;

    const speed_t speed = StandardSpeed(s.BaudRate);
    cfsetispeed(&t, speed != B0 ? speed : B38400);
    cfsetospeed(&t, speed != B0 ? speed : B38400);
    do
        result = sys_.TcSetAttr(fd, &t);
    while (result < 0 && errno == EINTR);
    int error = result < 0 ? ErrnoOr(EIO) : 0;
    if (error == EINVAL && (t.c_cflag & (CSIZE | PARENB)) != CS8) {
        // Some lines (ptys) take only 8 bits without parity and refuse the whole record
        // otherwise. The refusal is reported, but the line still goes raw, or it would
        // keep echoing and editing lines.
        t.c_cflag = (t.c_cflag & ~(CSIZE | PARENB | PARODD | CMSPAR)) | CS8;
        t.c_iflag &= ~INPCK;
        do
            result = sys_.TcSetAttr(fd, &t);
        while (result < 0 && errno == EINTR);
    }
    if (result < 0) return ErrnoOr(EIO);
    // The rate goes on after a refusal above; that refusal stays the one reported.
    if (speed == B0)
        if (const int rateError = SetCustomBaudrate(sys_, fd, static_cast<int>(s.BaudRate)))
            error = rateError;
    return error;
}

void PosixPort::RequestLowLatency() {
    driverChanged_ = false;
    serial_struct before{};
    if (Ioctl(TIOCGSERIAL, &before) != 0) return;
    serial_struct wanted = before;
    wanted.flags |= ASYNC_LOW_LATENCY;
    wanted.closing_wait = ASYNC_CLOSING_WAIT_NONE;
    bool changed = false;
    if (wanted.flags != before.flags || wanted.closing_wait != before.closing_wait) {
        changed = Ioctl(TIOCSSERIAL, &wanted) == 0;
        // Without the right to change closing_wait the driver refuses the whole record
        // (EPERM); the low-latency flag alone is anybody's.
        if (!changed && wanted.closing_wait != before.closing_wait) {
            wanted.closing_wait = before.closing_wait;
            changed = wanted.flags != before.flags && Ioctl(TIOCSSERIAL, &wanted) == 0;
        }
    }
    if (changed) {
        driverBefore_ = before;
        closingWaitSet_ = wanted.closing_wait;
        driverChanged_ = true;
    }
}

void PosixPort::RestoreDriver() {
    if (!driverChanged_ || fd_.load() < 0) return;
    driverChanged_ = false;
    serial_struct back = driverBefore_;
    // Output the far side no longer takes would hold the last close for the driver's
    // closing_wait (30 s by default, whatever the descriptor's flags), and the program's
    // exit with it: while any is queued, the close that does not wait stays.
    if (OutputQueued()) back.closing_wait = closingWaitSet_;
    Ioctl(TIOCSSERIAL, &back);
}

bool PosixPort::OutputQueued() {
    int queued = 0;
    return fd_.load() >= 0 && Ioctl(TIOCOUTQ, &queued) == 0 && queued > 0;
}

void PosixPort::WatchModemLines(bool watch) {
    if (watch == watchLines_.load()) return;
    // The view taken at the open holds until watching first begins; after a pause in
    // the watch it is stale.
    if (watch && !baselineFresh_.exchange(false)) rebaseLines_ = true;
    watchLines_ = watch;
    // A wait that sleeps without a tick starts ticking now.
    if (watch) Wake();
}

int PosixPort::Escape(int function) {
    int bits;
    unsigned long request;
    switch (function) {
        case LineFunction::SetRts:
            request = TIOCMBIS, bits = TIOCM_RTS;
            break;
        case LineFunction::ClrRts:
            request = TIOCMBIC, bits = TIOCM_RTS;
            break;
        case LineFunction::SetDtr:
            request = TIOCMBIS, bits = TIOCM_DTR;
            break;
        case LineFunction::ClrDtr:
            request = TIOCMBIC, bits = TIOCM_DTR;
            break;
        default:
            return EINVAL;
    }
    return Ioctl(request, &bits);
}

int PosixPort::ModemStatus(unsigned& bits) {
    int status = 0;
    bits = 0;
    if (const int error = Ioctl(TIOCMGET, &status)) return error;
    if (status & TIOCM_CTS) bits |= ModemBit::Cts;
    if (status & TIOCM_DSR) bits |= ModemBit::Dsr;
    if (status & TIOCM_RNG) bits |= ModemBit::Ring;
    if (status & TIOCM_CD) bits |= ModemBit::Rlsd;
    return 0;
}

int PosixPort::QueuedInput(int& count) {
    count = 0;
    return Ioctl(FIONREAD, &count);
}

int PosixPort::QueueCounts(int& rx, int& tx) {
    rx = tx = 0;
    if (const int error = QueuedInput(rx)) return error;
    return Ioctl(TIOCOUTQ, &tx);
}

int PosixPort::ReadOne(std::uint8_t& byte, int& error) {
    return ReadSome(&byte, 1, error);
}

int PosixPort::ReadSome(std::uint8_t* bytes, int count, int& error) {
    const int fd = fd_.load();
    ssize_t n;
    do
        n = sys_.Read(fd, bytes, static_cast<size_t>(count));
    while (n < 0 && errno == EINTR);
    if (n > 0) {
        bytesTaken_.fetch_add(static_cast<std::uint64_t>(n));
        return static_cast<int>(n);
    }
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return 0;
    if (n < 0) {
        error = ErrnoOr(EIO);
        return -1;
    }
    // With VMIN 0 an empty queue reads 0 bytes, and so does a tty whose other side has
    // gone; only the hang-up flag tells them apart.
    pollfd p{fd, 0, 0};
    int result;
    do
        result = sys_.Poll(&p, 1, 0);
    while (result < 0 && errno == EINTR);
    if (result > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL))) {
        error = EIO;
        return -1;
    }
    return 0;
}

int PosixPort::WriteSome(const std::uint8_t* bytes, int count, int& error) {
    const int fd = fd_.load();
    ssize_t n;
    do
        n = sys_.Write(fd, bytes, static_cast<size_t>(count));
    while (n < 0 && errno == EINTR);
    if (n > 0) {
        // The first run of a burst lets the event wait watch for the queue to run empty.
        if (!txPending_.exchange(true)) Wake();
        return static_cast<int>(n);
    }
    if (n == 0 || errno == EAGAIN || errno == EWOULDBLOCK) return 0;
    error = ErrnoOr(EIO);
    return -1;
}

bool PosixPort::WaitWritable(int timeoutMs) {
    pollfd p{fd_.load(), POLLOUT, 0};
    int result;
    do
        result = sys_.Poll(&p, 1, timeoutMs);
    while (result < 0 && errno == EINTR);
    return result > 0 && (p.revents & (POLLOUT | POLLHUP | POLLERR | POLLNVAL));
}

int PosixPort::Purge() {
    const auto until = clock_.Now() + std::chrono::milliseconds(DrainMs);
    int queued = 0;
    int asked = 0;
    // The driver announces no drop in its queue: it is looked at every few milliseconds.
    while ((asked = Ioctl(TIOCOUTQ, &queued)) == 0 && queued > 0 && clock_.Now() < until)
        clock_.SleepUntil(std::min(clock_.Now() + std::chrono::milliseconds(2), until));
    // Only output that is still queued is discarded. A driver that reports nothing queued
    // may still hold what was written last: a pty hands it to the other side's input,
    // and flushing our output there throws away what the other side has not read yet (the
    // '!' that ends a read, written just before the close).
    if (asked == 0 && queued == 0) return 0;
    int result;
    do
        result = sys_.TcFlush(fd_.load(), TCOFLUSH);
    while (result < 0 && errno == EINTR);
    return result < 0 ? ErrnoOr(EIO) : 0;
}

int PosixPort::Close() {
    // The exclusive mark belongs to the tty, not to this descriptor: a pty whose other side
    // stays open (the virtual module) keeps it after the close, and every later open by a
    // user other than root would then fail as busy. Refused by a device that is gone.
    if (fd_.load() >= 0 && !released_) Ioctl(TIOCNXCL, nullptr);
    const int fd = fd_.exchange(-1);
    if (fd < 0) return 0;
    // Not retried: on Linux the descriptor is gone even when close reports EINTR.
    return sys_.Close(fd) < 0 && errno != EINTR ? ErrnoOr(EIO) : 0;
}

void PosixPort::Release() {
    const int fd = fd_.load();
    if (fd < 0 || released_) return;
    Ioctl(TIOCNXCL, nullptr);
    int result;
    do
        result = sys_.Flock(fd, LOCK_UN);
    while (result < 0 && errno == EINTR);
    released_ = true;
}

bool PosixPort::WaitRoomOrCancel(SysCalls& sys, int fd, int cancelFd, int timeoutMs) {
    pollfd fds[2] = {{fd, POLLOUT, 0}, {cancelFd, POLLIN, 0}};
    int result;
    do
        result = sys.Poll(fds, 2, timeoutMs);
    while (result < 0 && errno == EINTR);
    return result >= 0 && fds[1].revents == 0;
}

void PosixPort::SetEventMask(unsigned mask) {
    eventMask_ = mask;
    Wake();
}

void PosixPort::Wake() {
    if (wakeFd_ < 0) return;
    const std::uint64_t one = 1;
    [[maybe_unused]] ssize_t n = ::write(wakeFd_, &one, sizeof one);
}

void PosixPort::DrainWake() {
    if (wakeFd_ < 0) return;
    std::uint64_t count;
    [[maybe_unused]] ssize_t n = ::read(wakeFd_, &count, sizeof count);
}

void PosixPort::IdleWait(int timeoutMs) {
    pollfd p{wakeFd_, POLLIN, 0};
    if (wakeFd_ < 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(timeoutMs));
        return;
    }
    if (::poll(&p, 1, timeoutMs) > 0) DrainWake();
}

unsigned PosixPort::ModemChanges() {
    unsigned events = 0;
    if (!watchLines_.load()) return 0;
    if (rebaseLines_.exchange(false)) {
        // Changes from before the watch began are nobody's: take the present view only.
        serial_icounter_struct c{};
        int status = 0;
        if (modemLines_ == ModemLines::Counters && Ioctl(TIOCGICOUNT, &c) == 0)
            counters_ = {c.cts, c.dsr, c.dcd, c.rng, c.brk};
        else if (modemLines_ == ModemLines::States && Ioctl(TIOCMGET, &status) == 0)
            lineStates_ = static_cast<unsigned>(status);
        return 0;
    }
    if (modemLines_ == ModemLines::Counters) {
        serial_icounter_struct c{};
        if (Ioctl(TIOCGICOUNT, &c) != 0) return 0;
        if (c.cts != counters_.Cts) events |= PortEvent::Cts;
        if (c.dsr != counters_.Dsr) events |= PortEvent::Dsr;
        if (c.dcd != counters_.Dcd) events |= PortEvent::Rlsd;
        if (c.brk != counters_.Brk) events |= PortEvent::Break;
        if (c.rng != counters_.Rng) events |= PortEvent::Ring;
        counters_ = {c.cts, c.dsr, c.dcd, c.rng, c.brk};
    } else if (modemLines_ == ModemLines::States) {
        int status = 0;
        if (Ioctl(TIOCMGET, &status) != 0) return 0;
        const unsigned now = static_cast<unsigned>(status);
        const unsigned changed = now ^ lineStates_;
        if (changed & TIOCM_CTS) events |= PortEvent::Cts;
        if (changed & TIOCM_DSR) events |= PortEvent::Dsr;
        if (changed & TIOCM_CD) events |= PortEvent::Rlsd;
        if ((changed & TIOCM_RNG) && (now & TIOCM_RNG)) events |= PortEvent::Ring;
        lineStates_ = now;
    }
    return events;
}

int PosixPort::WaitEvent(unsigned& events) {
    events = 0;
    const unsigned mask = eventMask_.load();
    const int fd = fd_.load();
    pollfd fds[2] = {{wakeFd_, POLLIN, 0}, {fd, 0, 0}};
    nfds_t count = 1;
    const bool watchPort = mask != 0 && fd >= 0 && !hungUp_;
    if (watchPort) {
        // A parked queue is watched by count, not by readiness; hang-ups still show.
        fds[1].events = rxParked_ ? 0 : POLLIN;
        count = 2;
    }
    int timeout = -1;
    const bool watchLines = modemLines_ != ModemLines::None && watchLines_.load();
    if (watchPort && (watchLines || txPending_.load() || rxParked_)) timeout = TickMs;
    if (wakeFd_ < 0 && timeout < 0) timeout = 100;

    int result;
    do
        result = sys_.Poll(fds, count, timeout);
    while (result < 0 && errno == EINTR);
    if (result < 0) return ErrnoOr(EIO);
    if (fds[0].revents) DrainWake();
    if (!watchPort || eventMask_.load() == 0) return 0;

    const short revents = fds[1].revents;
    if (revents & POLLNVAL) {
        hungUp_ = true;
        return EBADF;
    }
    if (revents & (POLLHUP | POLLERR)) {
        // A tty whose other side has gone stays readable and reads end-of-file for ever:
        // that is a lasting failure, not data. Bytes still queued are offered first.
        int queued = 0;
        if (!rxParked_ && QueuedInput(queued) == 0 && queued > 0) {
            events |= PortEvent::RxChar;
        } else {
            hungUp_ = true;
            return EIO;
        }
    } else if (revents & POLLIN) {
        events |= PortEvent::RxChar;
    }

    if (rxParked_) {
        // Bytes the UI thread took meanwhile lower the count without new ones coming, so
        // the count is weighed together with the bytes taken.
        RxMark next;
        if (ArrivedSince(parkedAt_, next) > 0)
            events |= PortEvent::RxChar;
        else if (next.Queued == 0)
            rxParked_ = false;
        parkedAt_ = next;
    }
    if (txPending_.load()) {
        int queued = 0;
        if (Ioctl(TIOCOUTQ, &queued) != 0 || queued == 0) {
            txPending_ = false;
            events |= PortEvent::TxEmpty;
        }
    }
    events |= ModemChanges();
    events &= mask;
    return 0;
}

int PosixPort::QueuedNow() {
    int queued = 0;
    return IsOpen() && QueuedInput(queued) == 0 ? queued : 0;
}

PosixPort::RxMark PosixPort::MarkReceive() {
    RxMark mark;
    mark.Taken = bytesTaken_.load();
    mark.Queued = QueuedNow();
    return mark;
}

std::int64_t PosixPort::ArrivedSince(const RxMark& mark, RxMark& next) {
    // The next mark is taken before the comparison: a byte that comes in between is counted
    // as arrived now, and is not hidden in the mark. For the comparison the count is read
    // first and the bytes taken after it, the other way round from a mark, so that a read
    // on the other thread in between can only make the figure larger: the error is an
    // extra event, never a lost one.
    next = MarkReceive();
    const int queued = QueuedNow();
    const std::uint64_t taken = bytesTaken_.load();
    return static_cast<std::int64_t>(queued) + static_cast<std::int64_t>(taken - mark.Taken) -
           mark.Queued;
}

void PosixPort::ReceivedAll() {
    rxParked_ = false;
}

void PosixPort::AfterReceive(const RxMark& before) {
    RxMark next;
    rxParked_ = ArrivedSince(before, next) <= 0 && next.Queued > 0;
    parkedAt_ = next;
}

}  // namespace serial
