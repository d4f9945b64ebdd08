#include "serial/TSerial.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <climits>
#include <cstring>
#include <exception>
#include <optional>
#include <system_error>
#include <thread>

#include <sys/eventfd.h>
#include <unistd.h>

#include "platform/SilentAbort.h"
#include "serial/SerialTexts.h"
#include "serial/TEventThread.h"

namespace serial {

namespace {

// How long a close waits for the event thread to let go of the port.
constexpr int ThreadLeaveMs = 750;
// How long the destruction waits for retired ports to finish their close.
constexpr int RetiredWaitMs = 1500;
// How long WriteByte off the UI thread waits for room before it looks again.
constexpr int FullQueuePollMs = 2;

// Codes that mean the device itself is gone rather than one call failed.
bool DeviceGone(int code) {
    return code == EIO || code == ENXIO || code == ENODEV;
}

}  // namespace

TSerial::TSerial(platform::Application& app, platform::Dialogs& dialogs, PortDirectory& directory,
                 SysCalls& sys)
    : app_(app),
      clock_(app.GetClock()),
      dialogs_(dialogs),
      directory_(directory),
      sys_(sys),
      portLayer_(std::make_unique<PosixPort>(sys, clock_)),
      EventThread(std::make_unique<TEventThread>(*this, *portLayer_)) {}

TSerial::~TSerial() {
    *aliveToken_ = nullptr;
    // An OnError that throws must not end the program from here.
    try {
        SetActive(false);
    } catch (...) {
    }
    if (active_) {
        active_ = false;
        portLayer_->SetEventMask(0);
    }
    EventThread->Terminate();
    // The thread may be waiting for a hand-over to run: keep running them until it ends.
    if (EventThread->Started())
        while (!PumpUntil([this] { return EventThread->Finished(); }, 1000)) {
        }
    EventThread.reset();
    portLayer_->Close();
    // A retired port whose close waits for output the adapter cannot send (a driver that
    // lets the close wait, and no right to shorten the wait) must not hold the program's
    // exit: after a while its thread is left to finish alone, and what it uses with it.
    const auto until = clock_.Now() + std::chrono::milliseconds(RetiredWaitMs);
    for (auto& old : retired_) {
        if (!old.Thread->Started()) continue;
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(until - clock_.Now());
        if (PumpUntil([&old] { return old.Thread->Finished(); },
                      static_cast<int>(std::max<long long>(left.count(), 1))))
            continue;
        old.Thread->Abandon();
        [[maybe_unused]] TEventThread* thread = old.Thread.release();
        [[maybe_unused]] PosixPort* port = old.Port.release();
    }
    retired_.clear();
}

void TSerial::Reopen() {
    SetActive(Active());
}

void TSerial::SetPort(sPorts value) {
    if (value == port_) return;
    port_ = value;
    Reopen();
}

void TSerial::SetBaudrate(std::int32_t value) {
    if (std::find(ValidBaudrates.begin(), ValidBaudrates.end(), value) == ValidBaudrates.end()) {
        platform::ShowPlatformMessage(dialogs_, messages::BaudrateInvalid,
                                      platform::MsgDlgType::Error);
        return;
    }
    if (value == baudrate_) return;
    baudrate_ = value;
    Reopen();
}

void TSerial::SetParity(eParity value) {
    if (value == parity_) return;
    parity_ = value;
    Reopen();
}

void TSerial::SetDataBits(eDataBits value) {
    if (value == dataBits_) return;
    dataBits_ = value;
    Reopen();
}

void TSerial::SetStopBits(eStopBits value) {
    if (value == stopBits_) return;
    stopBits_ = value;
    Reopen();
}

void TSerial::SetRxQueueSize(std::uint16_t value) {
    rxQueueSize_ = value;
    Reopen();
}

void TSerial::SetTxQueueSize(std::uint16_t value) {
    txQueueSize_ = value;
    Reopen();
}

void TSerial::SetFlowMode(eFlowControl value) {
    if (value == flowMode_) return;
    flowMode_ = value;
    Reopen();
}

void TSerial::SetCheckParity(bool value) {
    if (value == checkParity_) return;
    checkParity_ = value;
    Reopen();
}

void TSerial::SetTimeout(std::uint32_t value) {
    if (value == timeout_) return;
    timeout_ = value;
    Reopen();
}

std::string TSerial::DevicePath() const {
    std::string path = directory_.PathFor(port_);
    if (path.empty()) {
        // A device that appeared after the last scan gets its number now.
        directory_.Refresh();
        path = directory_.PathFor(port_);
    }
    return path;
}

void TSerial::SetActive(bool value) {
    if (active_) Close();
    if (value) Open();
}

void TSerial::Open() {
    ReapRetired();
    const std::string path = DevicePath();
    const int error = path.empty() ? ENOENT : portLayer_->Open(path);
    if (error != 0) {
        ReportSystemError(error);
        return;
    }
    deviceLost_ = false;
    // The kernel's queues have a fixed size: RxQueueSize and TxQueueSize ask for nothing.
    active_ = true;
    const int settingsError = ApplyPortSettings();
    portLayer_->RequestLowLatency();
    WatchLinesIfHeard();
    SetSignal(1, true);
    SetSignal(0, true);
    portLayer_->SetEventMask(PortEvent::All);
    EventThread->Resume();
    // Reported once the port serves: the report may end the caller's operation.
    if (settingsError != 0) ReportSystemError(settingsError);
}

void TSerial::Close() {
    ReapRetired();
    // Bytes still queued were given before the close (the stop codes of the window's
    // close): they go first. Failures are reported once the port is closed: a report may
    // end the caller's operation (OnError raises the silent abort), and a close cut short
    // would leave the component open on a device it has given up.
    std::exception_ptr flushFailure;
    if (deviceLost_) outgoing_.clear();
    // What the driver does not take at once is discarded, as the purge discards its queue:
    // a close does not wait on a stalled line.
    flushWithoutWait_ = true;
    try {
        Flush();
    } catch (...) {
        flushFailure = std::current_exception();
    }
    flushWithoutWait_ = false;
    outgoing_.clear();
    const int purgeError = portLayer_->Purge();
    // A device already reported as gone is not reported again for the flush of its close.
    const bool purgeReported = !(deviceLost_ && DeviceGone(purgeError));
    portLayer_->RestoreDriver();
    // A USB adapter discards nothing at the purge, and the tty's last close waits for
    // what it still holds (up to 30 s, whatever the descriptor's flags): a module that
    // stopped reading, or a wedged adapter, would freeze the window that long. Such a port
    // is retired: its marks go at once, and its thread releases the descriptor.
    const bool outputStuck = !deviceLost_ && portLayer_->OutputQueued();
    SetSignal(1, false);
    SetSignal(0, false);
    active_ = false;
    {
        std::lock_guard<std::mutex> guard(rxTakenMutex_);
        rxTaken_.clear();
    }
    Closing = true;
    portLayer_->SetEventMask(0);
    Closing = false;
    // The descriptor is released only after the thread has let go of it: a number closed
    // under a thread still polling it could be reused by the next open of anything. A
    // close inside one of the thread's own hand-overs cannot wait for it: the thread is
    // waiting for this very handler. Then, and if the thread does not come out in time,
    // the thread keeps the descriptor and releases it when it leaves.
    const bool inOwnHandOver = EventThread->InHandOver();
    int closeError = 0;
    if (!inOwnHandOver && !outputStuck &&
        PumpUntil([this] { return !ThreadWaiting; }, ThreadLeaveMs)) {
        closeError = portLayer_->Close();
    } else {
        if (!inOwnHandOver && !outputStuck) ++threadWaitsGivenUp_;
        RetirePort();
    }
    if (flushFailure) std::rethrow_exception(flushFailure);
    if (purgeError != 0 && purgeReported) ReportSystemError(purgeError);
    if (closeError != 0) ReportSystemError(closeError);
}

void TSerial::RetirePort() {
    portLayer_->Release();
    EventThread->Retire();
    retired_.push_back({std::move(portLayer_), std::move(EventThread)});
    portLayer_ = std::make_unique<PosixPort>(sys_, clock_);
    EventThread = std::make_unique<TEventThread>(*this, *portLayer_);
    // The flag is the new thread's from now on; the retired one no longer writes it.
    ThreadWaiting = false;
}

void TSerial::ReapRetired() {
    for (auto it = retired_.begin(); it != retired_.end();) {
        if (!it->Thread->Started() || it->Thread->Finished())
            it = retired_.erase(it);
        else
            ++it;
    }
}

int TSerial::ApplyPortSettings() {
    LineSettings s;
    s.RecordLength = 28;
    s.BaudRate = static_cast<std::uint32_t>(baudrate_);
    s.Flags = LineFlag::Binary;
    if (checkParity_) s.Flags |= LineFlag::Parity;
    switch (flowMode_) {
        case fcRTS_CTS:
            s.Flags |= LineFlag::OutxCtsFlow | LineFlag::RtsHandshake;
            break;
        case fcDTR_DSR:
            s.Flags |= LineFlag::OutxDsrFlow | LineFlag::DtrHandshake;
            break;
        case fcXON_XOF:
            s.Flags |= LineFlag::OutX | LineFlag::InX;
            break;
        case fcNone:
            break;
    }
    s.XonLim = static_cast<std::uint16_t>(rxQueueSize_ / 3);
    s.XoffLim = static_cast<std::uint16_t>(rxQueueSize_ / 3);
    s.ByteSize = dataBits_ == d7bit ? 7 : 8;
    s.Parity = static_cast<std::uint8_t>(parity_);
    s.StopBits = stopBits_ == st1bit ? 0 : 2;
    s.XonChar = 0x11;
    s.XoffChar = 0x13;
    s.ErrorChar = 0x3F;
    portSettings_ = s;
    const int bits = 1 + s.ByteSize + (parity_ != paNone ? 1 : 0) + (stopBits_ == st1bit ? 1 : 2);
    rxByteMicros_ = static_cast<int>(1000000LL * bits / std::max<std::int32_t>(baudrate_, 1));
    // Reads that return at once are part of the raw settings (VMIN 0, VTIME 0); the write
    // time-out is Timeout, applied by WriteByte itself.
    return active_ ? portLayer_->ApplySettings(s) : 0;
}

void TSerial::OnUiThread(const std::function<void()>& fn) {
    if (app_.IsUiThread()) {
        fn();
        return;
    }
    app_.Synchronize([&fn] {
        try {
            fn();
        } catch (...) {
        }
    });
}

bool TSerial::PumpUntil(const std::function<bool()>& done, int timeoutMs) {
    const auto until = clock_.Now() + std::chrono::milliseconds(timeoutMs);
    const bool onUi = app_.IsUiThread();
    for (;;) {
        if (done()) return true;
        if (onUi) app_.ProcessMessages();
        if (done()) return true;
        if (clock_.Now() >= until) return false;
        // What is waited for is another thread's step: the pause between looks is real
        // time, whatever the clock.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

std::int32_t TSerial::ReadByte(std::uint8_t& b) {
    if (!active_) {
        OnUiThread([this] { ReportError(-1); });
        return 0;
    }
    int error = 0;
    {
        std::lock_guard<std::mutex> guard(rxTakenMutex_);
        if (!rxTaken_.empty()) {
            b = rxTaken_.front();
            rxTaken_.pop_front();
            return 1;
        }
    }
    const int result = portLayer_->ReadOne(b, error);
    if (result < 0) {
        OnUiThread([this, error] { ReportSystemError(error); });
        return 0;
    }
    return result;
}

bool TSerial::WaitForRoom(platform::Clock::TimePoint until) {
    while (active_ && !portLayer_->WaitWritable(0)) {
        // Rounded up: the time is not over while part of a millisecond is left.
        const auto left =
            std::chrono::ceil<std::chrono::milliseconds>(until - clock_.Now()).count();
        if (left <= 0) return false;
        if (!app_.IsUiThread()) {
            portLayer_->WaitWritable(static_cast<int>(std::min<long long>(left, FullQueuePollMs)));
            continue;
        }
        WaitForRoomStep(static_cast<int>(std::min<long long>(left, INT_MAX)));
    }
    return true;
}

void TSerial::WaitForRoomStep(int timeoutMs) {
    // The event loop blocks until an event comes. A watcher thread makes room in the port
    // such an event, and a timer of the application the end of the time, which thus passes
    // on the application's clock. The watcher gets the descriptor and the seam by value,
    // not the port object, which a handler run here may retire.
    const int cancel = ::eventfd(0, EFD_CLOEXEC);
    if (cancel < 0) {
        app_.ProcessMessages();
        platform::AbortIfTerminated(app_);
        portLayer_->WaitWritable(std::min(timeoutMs, FullQueuePollMs));
        return;
    }
    std::thread watcher([&app = app_, &sys = sys_, fd = portLayer_->Fd(), cancel] {
        if (PosixPort::WaitRoomOrCancel(sys, fd, cancel, -1)) app.Post([] {});
    });
    const int timer = app_.StartTimer(timeoutMs, [] {});
    auto stopWatcher = [&] {
        app_.StopTimer(timer);
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t n = ::write(cancel, &one, sizeof one);
        watcher.join();
        ::close(cancel);
    };
    try {
        platform::WaitStep(app_);
    } catch (...) {
        stopWatcher();
        throw;
    }
    stopWatcher();
}

void TSerial::WriteByte(std::uint8_t b) {
    if (!active_) {
        ReportError(-1);
        return;
    }
    outgoing_.push_back(b);
    if (outgoing_.size() >= RunBytes) {
        Flush();
        return;
    }
    // Bytes that nobody waits for (a last command before the user's next click) still
    // leave once the UI thread is back in its event loop.
    if (!flushPosted_ && app_.IsUiThread()) {
        flushPosted_ = true;
        app_.Post([token = aliveToken_] {
            if (TSerial* self = *token) {
                self->flushPosted_ = false;
                // Run inside a flush that waits for room: that one writes them.
                if (self->writeDepth_ == 0) self->Flush();
            }
        });
    }
}

void TSerial::Flush() {
    if (outgoing_.empty()) return;
    ++writeDepth_;
    try {
        DrainOutgoing();
    } catch (...) {
        // The operation ends here (a silent abort, or a handler's exception): what it
        // queued goes with it once no waiting call below is left to write it.
        if (--writeDepth_ == 0) outgoing_.clear();
        throw;
    }
    --writeDepth_;
}

void TSerial::DrainOutgoing() {
    std::array<std::uint8_t, RunBytes> run;
    // The time the port has to take bytes again counts from the first refusal; any
    // progress starts it afresh.
    std::optional<platform::Clock::TimePoint> stallEnds;
    while (!outgoing_.empty()) {
        if (!active_) {
            // Closed by a handler while bytes waited: they cannot go out any more.
            outgoing_.clear();
            ReportError(-1);
            return;
        }
        const std::size_t count = std::min(outgoing_.size(), run.size());
        std::copy_n(outgoing_.begin(), count, run.begin());
        int error = 0;
        const int written = portLayer_->WriteSome(run.data(), static_cast<int>(count), error);
        if (written > 0) {
            outgoing_.erase(outgoing_.begin(), outgoing_.begin() + written);
            stallEnds.reset();
            continue;
        }
        if (written < 0) {
            outgoing_.clear();
            ReportSystemError(error);
            return;
        }
        // The port took nothing: its queue is full.
        if (flushWithoutWait_) {
            outgoing_.clear();
            return;
        }
        if (!stallEnds) stallEnds = clock_.Now() + std::chrono::milliseconds(timeout_);
        const auto until = *stallEnds;
        if (waitOnTxFull_ && clock_.Now() < until) {
            // Keep the window alive until it has room again, but not for ever: a stalled
            // device (a cdc-acm line whose far end stopped reading reports room only once
            // its queue is almost empty) would hold the operation for good. A handler run
            // meanwhile may have written the queue already; the loop looks again.
            if (WaitForRoom(until) || outgoing_.empty()) continue;
            outgoing_.clear();
            ReportSystemError(ETIMEDOUT);
            return;
        }
        // Without WaitTxComplete the caller does not wait: the bytes are not sent, and that
        // is not reported either.
        bool room = false;
        if (waitTxComplete_) {
            const auto left =
                std::chrono::ceil<std::chrono::milliseconds>(until - clock_.Now()).count();
            room = left > 0 &&
                   portLayer_->WaitWritable(static_cast<int>(std::min<long long>(left, INT_MAX)));
        }
        if (room) continue;
        outgoing_.clear();
        // Still not taken: the counterpart of a write that is still pending.
        if (waitTxComplete_) ReportSystemError(PendingCode);
        return;
    }
}

void TSerial::SetSignal(std::uint8_t signal, bool state) {
    if (!active_) {
        ReportError(-1);
        return;
    }
    int function = 0;
    if (signal == 0) function = state ? LineFunction::SetRts : LineFunction::ClrRts;
    if (signal == 1) function = state ? LineFunction::SetDtr : LineFunction::ClrDtr;
    // A pty has no modem lines: its refusal is no failure of the port.
    portLayer_->Escape(function);
}

std::int32_t TSerial::RxWaiting() {
    if (!active_) return 0;
    int rx = 0, tx = 0;
    if (const int error = portLayer_->QueueCounts(rx, tx)) ReportSystemError(error);
    std::lock_guard<std::mutex> guard(rxTakenMutex_);
    return rx + static_cast<std::int32_t>(rxTaken_.size());
}

int TSerial::FrameRestMs() const {
    const long long micros = static_cast<long long>(frameRestBytes_) * rxByteMicros_;
    return static_cast<int>(std::min<long long>(micros / 1000, MaxLingerMs));
}

int TSerial::RxTakenRoom() {
    std::lock_guard<std::mutex> guard(rxTakenMutex_);
    return MaxTakenBytes - static_cast<int>(rxTaken_.size());
}

void TSerial::TakeReceived(const std::uint8_t* bytes, int count) {
    // A batch read before a close and handed over while the close waits for the thread
    // belongs to the port that was closed: discarded with its queue.
    if (!active_) return;
    {
        std::lock_guard<std::mutex> guard(rxTakenMutex_);
        if (count > 0) rxTaken_.insert(rxTaken_.end(), bytes, bytes + count);
    }
    // OnMessage may switch the mode, close the port or end by an exception (which ends
    // the batch here and leaves the rest queued).
    while (active_ && rxEventMode_ == rxMessage && OnMessage) {
        std::uint8_t b = 0;
        {
            std::lock_guard<std::mutex> guard(rxTakenMutex_);
            if (rxTaken_.empty()) break;
            b = rxTaken_.front();
            rxTaken_.pop_front();
        }
        if (framer_.Step(b, messageStartChar_, messageEndChar_, messageAppendCount_))
            OnMessage(*this, framer_.FrameText);
    }
    // What is left of the frame under way, for the event thread's wait for it. Before the
    // end character it is a guess: the module's blocks end it at once, the trailer follows.
    int rest = 0;
    if (framer_.FrameState == MessageFramer::InTrailer) rest = framer_.AppendLeft;
    if (framer_.FrameState == MessageFramer::InFrame) rest = 1 + messageAppendCount_;
    frameRestBytes_ = rest;
    bool left = false;
    {
        std::lock_guard<std::mutex> guard(rxTakenMutex_);
        left = !rxTaken_.empty();
    }
    if (left && active_ && rxEventMode_ == rxNormal && OnRxData) OnRxData(*this);
}

std::int32_t TSerial::TxWaiting() {
    if (!active_) return 0;
    int rx = 0, tx = 0;
    if (const int error = portLayer_->QueueCounts(rx, tx)) ReportSystemError(error);
    // Bytes given to WriteByte and not yet handed to the driver are queued too.
    return tx + static_cast<std::int32_t>(outgoing_.size());
}

void TSerial::ReportSystemError(int code) {
    // A failed call that left no cause is still a failure: it must not read as success.
    if (code == 0) code = EIO;
    errorCode_ = code;
    if (code == PendingCode) return;
    if (DeviceGone(code) && active_) {
        if (deviceLost_) return;
        deviceLost_ = true;
        CloseLostDevice();
        errorCode_ = code;
    }
    switch (notifyErrors_) {
        case neDialog:
            ShowErrorMessage(errorCode_);
            break;
        case neEvent:
            if (OnError) OnError(*this);
            break;
        case neNone:
            break;
    }
}

void TSerial::CloseLostDevice() {
    // While a descriptor of an unplugged adapter stays open the kernel keeps its device
    // number: plugged in again it would come back under another name (ttyUSB1), and the
    // open port would name a dead one. The close reports nothing: every call on a device
    // that is gone fails, and the loss itself is what the caller hears of.
    const eNotifyErr notify = notifyErrors_;
    notifyErrors_ = neNone;
    try {
        Close();
    } catch (...) {
    }
    notifyErrors_ = notify;
}

void TSerial::WatchLinesIfHeard() {
    if (active_) portLayer_->WatchModemLines(OnSignalChange || OnBreak || OnRing);
}

void TSerial::ReportError(int code) {
    switch (notifyErrors_) {
        case neDialog:
            ShowErrorMessage(code);
            break;
        case neEvent:
            if (OnError) {
                errorCode_ = code;
                OnError(*this);
            }
            break;
        case neNone:
            break;
    }
}

std::string TSerial::ErrorText(int code) {
    if (code >= 1) return std::system_category().message(code);
    if (code == -1) return messages::PortNotActive;
    if (code == -2) return messages::TxTooLong;
    return std::system_category().message(EIO);
}

void TSerial::ShowErrorMessage(int code) {
    platform::ShowPlatformMessage(dialogs_, ErrorText(code), platform::MsgDlgType::Error);
}

}  // namespace serial
