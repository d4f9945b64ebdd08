#pragma once
// The port layer under TSerial: one open tty device and the event wait of the event
// thread, over POSIX calls made through SysCalls. Every operation answers 0 or an errno
// value; the component decides what to report.
//
// Threads: the UI thread opens, configures, writes and closes; the event thread waits for
// events and, in message mode, reads. The wait state (WaitEvent, AfterReceive) belongs to
// the event thread; the UI thread resets it only at open, before it lets the thread in.

#include <atomic>
#include <cstdint>
#include <string>

#include <linux/serial.h>

#include "platform/Clock.h"
#include "serial/LineSettings.h"
#include "serial/SysCalls.h"

namespace serial {

class PosixPort {
public:
    // The close's wait for queued output is measured on `clock`.
    PosixPort(SysCalls& sys, platform::Clock& clock);
    ~PosixPort();
    PosixPort(const PosixPort&) = delete;
    PosixPort& operator=(const PosixPort&) = delete;

    // Opens a tty exclusively as far as Linux allows: flock keeps out every program that
    // takes the lock too (root included), TIOCEXCL keeps out other opens except root's. A
    // busy device gives EBUSY, a device that is not a terminal ENOTTY.
    int Open(const std::string& path);
    bool IsOpen() const { return fd_.load() >= 0; }
    int Fd() const { return fd_.load(); }

    int ApplySettings(const LineSettings& settings);
    // Asks the driver to pass short replies on at once, and to let a close go without
    // waiting for unsent output (the tty's closing_wait, 30 s by default, applies even to
    // a descriptor opened O_NONBLOCK; only an administrator may change it). Drivers without
    // the settings (ptys, most on-board UARTs) are left alone. What the driver had is kept
    // for RestoreDriver.
    void RequestLowLatency();
    // Before the close: gives the driver back the serial flags it had before
    // RequestLowLatency. The low-latency flag outlives the descriptor (until the adapter
    // is unplugged) and would change every later program's timing. While output is still
    // queued, the close that does not wait for it is kept.
    void RestoreDriver();
    // Output still in the driver's queue (after a purge: what it could not discard;
    // usb-serial drivers discard nothing).
    bool OutputQueued();
    // Whether the wait watches the modem lines (CTS, DSR, carrier, ring, break). Where the
    // kernel counts their changes (TIOCGICOUNT, real ports only) that costs a look every
    // few milliseconds, on some USB adapters a control transfer each: only while somebody
    // listens.
    void WatchModemLines(bool watch);

    // One of LineFunction's codes; anything else asks for nothing.
    int Escape(int function);
    // ModemBit flags of the present line states.
    int ModemStatus(unsigned& bits);
    int QueueCounts(int& rx, int& tx);

    // 1 = a byte was taken, 0 = nothing queued; -1 = failure with `error` set. A tty that
    // has hung up reads as EIO.
    int ReadOne(std::uint8_t& byte, int& error);
    // As ReadOne, for up to `count` bytes in one read: how many were taken.
    int ReadSome(std::uint8_t* bytes, int count, int& error);
    // How many of `count` bytes the driver took in one write(), 0 when its queue is full;
    // -1 = failure with `error` set.
    int WriteSome(const std::uint8_t* bytes, int count, int& error);
    // True when a byte can be written now or within timeoutMs.
    bool WaitWritable(int timeoutMs);

    // Before the close: let what is queued for output leave for a short while, then discard
    // the rest, so that a line stuck behind flow control cannot hold close() for seconds.
    int Purge();
    int Close();
    // UI thread, when the event thread must keep the descriptor a while longer (a close
    // from inside one of its own hand-overs): takes the exclusive mark and the lock off the
    // device at once, so that it can be opened again now. The later Close then only
    // releases the descriptor: the mark belongs to the tty, and by then it may be a new
    // open's.
    void Release();

    // Waits until a byte can be written to `fd`, `cancelFd` (an eventfd) is signalled or
    // timeoutMs has passed; false when cancelled or the wait failed. Needs no port object,
    // so that a watcher thread can outlive the port's retirement.
    static bool WaitRoomOrCancel(SysCalls& sys, int fd, int cancelFd, int timeoutMs);

    // 0 stops the event wait: a waiting thread returns at once.
    void SetEventMask(unsigned mask);
    unsigned EventMask() const { return eventMask_.load(); }
    // Wakes a thread in WaitEvent or IdleWait.
    void Wake();
    // Event thread: blocks until a masked event or a wake-up; `events` gets PortEvent bits.
    // A device that hangs up gives EIO once; later waits only wait for the wake-up.
    int WaitEvent(unsigned& events);
    // Bytes in the driver's receive queue now; 0 when that cannot be told.
    int QueuedNow();
    // What the receive side looked like when an event was offered: bytes taken so far by
    // ReadOne (on either thread), then the bytes queued. Taken first, so that a read in
    // between can only make new bytes seem to have come, never hide them.
    struct RxMark {
        std::uint64_t Taken = 0;
        int Queued = 0;
    };
    RxMark MarkReceive();
    // Event thread: after the received bytes were offered at `before`. Bytes left queued
    // are not a new event: the wait then watches the count instead of readiness. Bytes that
    // came in the meantime are a new event and are offered at once. The queue count alone
    // cannot tell these apart: a handler may take as many bytes as arrive meanwhile.
    void AfterReceive(const RxMark& before);
    // Event thread: the receive queue was read empty, so the next byte is a new event.
    void ReceivedAll();
    // Event thread, port closed: waits up to timeoutMs or until woken.
    void IdleWait(int timeoutMs);

private:
    enum class ModemLines { None, Counters, States };
    struct LineCounters {
        int Cts = 0, Dsr = 0, Dcd = 0, Rng = 0, Brk = 0;
    };

    int Ioctl(unsigned long request, void* argument);
    int QueuedInput(int& count);
    // Bytes that came since `mark`: queued now plus taken since, less queued then; `next`
    // gets the mark to compare with from now on.
    std::int64_t ArrivedSince(const RxMark& mark, RxMark& next);
    unsigned ModemChanges();
    void DrainWake();

    SysCalls& sys_;
    platform::Clock& clock_;
    std::atomic<int> fd_{-1};
    // The driver's serial settings before RequestLowLatency changed them.
    bool driverChanged_ = false;
    serial_struct driverBefore_{};
    // The closing_wait RequestLowLatency left the driver with.
    unsigned short closingWaitSet_ = 0;
    std::atomic<bool> watchLines_{false};
    // Set when watching starts again: the counters seen before are stale.
    std::atomic<bool> rebaseLines_{false};
    std::atomic<bool> baselineFresh_{false};
    bool released_ = false;
    int wakeFd_ = -1;
    std::atomic<unsigned> eventMask_{0};
    std::atomic<bool> txPending_{false};
    std::atomic<std::uint64_t> bytesTaken_{0};

    // Event thread's wait state.
    bool hungUp_ = false;
    bool rxParked_ = false;
    RxMark parkedAt_;
    ModemLines modemLines_ = ModemLines::None;
    LineCounters counters_;
    unsigned lineStates_ = 0;
};

}  // namespace serial
