#include "serial/TEventThread.h"

#include <algorithm>
#include <array>

#include "serial/TSerial.h"

namespace serial {

namespace {
// Idle turn while the port is closed, and the pause after a failed event wait.
constexpr int IdleMs = 100;
}  // namespace

TEventThread::TEventThread(TSerial& serial, PosixPort& port) : Serial(serial), port_(port) {}

TEventThread::~TEventThread() {
    Terminate();
    if (thread_.joinable()) thread_.join();
}

void TEventThread::Resume() {
    if (started_) return;
    started_ = true;
    thread_ = std::thread([this] { Execute(); });
}

void TEventThread::Terminate() {
    terminated_ = true;
    port_.Wake();
}

void TEventThread::Retire() {
    retired_ = true;
    Terminate();
}

bool TEventThread::Serving() const {
    return !retired_ && Serial.active_;
}

bool TEventThread::HandOver(const std::function<void()>& fn) {
    if (retired_) return false;
    return Serial.app_.Synchronize([this, &fn] {
        ++handOverDepth_;
        try {
            fn();
        } catch (...) {
        }
        --handOverDepth_;
        // A handler may have set or cleared the line handlers.
        if (!retired_) Serial.WatchLinesIfHeard();
    });
}

void TEventThread::Report(int error) {
    TSerial& s = Serial;
    // Looked at on the UI thread, where closes happen: no close can come in between.
    HandOver([this, &s, error] {
        if (Serving()) s.ReportSystemError(error);
    });
}

void TEventThread::Execute() {
    TSerial& s = Serial;
    // Only the first of a run of failed waits is reported: a device that keeps failing
    // must not flood the UI thread.
    bool failing = false;
    while (!terminated_) {
        if (!s.active_) {
            s.ThreadWaiting = false;
            failing = false;
            port_.IdleWait(IdleMs);
            continue;
        }
        s.ThreadWaiting = true;
        // Looked at again after the flag is up: a close clears Active and then waits for
        // the flag to fall, so either it sees the flag and waits for this turn, or this
        // turn sees the port closed and leaves it alone. Without this a close that comes
        // right after an open can release the descriptor (and the next open set up its
        // state) under a turn that still serves the old port.
        if (!s.active_) continue;
        unsigned events = 0;
        const int error = port_.WaitEvent(events);
        if (error != 0) {
            if (Serving() && !failing) Report(error);
            failing = true;
            if (!terminated_) port_.IdleWait(IdleMs);
            continue;
        }
        failing = false;
        if (s.Closing || !s.active_) continue;
        HandleEvents(events);
    }
    // A retired thread leaves the component alone: its flags are the next thread's.
    if (retired_)
        port_.Close();
    else
        s.ThreadWaiting = false;
    finished_ = true;
}

void TEventThread::HandleEvents(unsigned events) {
    TSerial& s = Serial;
    // Each line state is read just before its own hand-over.
    auto lineState = [this](unsigned bit) {
        unsigned status = 0;
        port_.ModemStatus(status);
        return (status & bit) != 0;
    };
    if ((events & PortEvent::Cts) && !retired_) {
        s.CtsOn = lineState(ModemBit::Cts);
        HandOver([&s] {
            if (s.OnSignalChange) s.OnSignalChange(s, msCTS, s.CtsOn);
        });
    }
    if ((events & PortEvent::Dsr) && !retired_) {
        s.DsrOn = lineState(ModemBit::Dsr);
        HandOver([&s] {
            if (s.OnSignalChange) s.OnSignalChange(s, msDSR, s.DsrOn);
        });
    }
    if ((events & PortEvent::Rlsd) && !retired_) {
        s.RlsdOn = lineState(ModemBit::Rlsd);
        HandOver([&s] {
            if (s.OnSignalChange) s.OnSignalChange(s, msRLSD, s.RlsdOn);
        });
    }
    if (events & PortEvent::TxEmpty)
        HandOver([&s] {
            if (s.OnTxEmpty) s.OnTxEmpty(s);
        });
    if (events & PortEvent::Break)
        HandOver([&s] {
            if (s.OnBreak) s.OnBreak(s);
        });
    if (events & PortEvent::Ring)
        HandOver([&s] {
            if (s.OnRing) s.OnRing(s);
        });
    if ((events & PortEvent::RxChar) && !retired_) Receive();
}

void TEventThread::Receive() {
    TSerial& s = Serial;
    if (s.rxEventMode_ == rxMessage) {
        const Batches taken = ReceiveBatches();
        if (taken == Batches::Drained) return;
        if (taken == Batches::Full) {
            // Nobody frames what was taken (no OnMessage): the rest stays in the driver,
            // watched by its count like bytes a handler leaves.
            if (Serving()) port_.AfterReceive(port_.MarkReceive());
            return;
        }
    }
    const PosixPort::RxMark before = port_.MarkReceive();
    // Normal mode: the handler takes the bytes; what it leaves stays queued for the next
    // event.
    HandOver([&s] {
        if (s.OnRxData) s.OnRxData(s);
    });
    if (Serving()) port_.AfterReceive(before);
}

TEventThread::Batches TEventThread::ReceiveBatches() {
    TSerial& s = Serial;
    // A USB adapter delivers bytes in packets: one read takes what has come, and one
    // hand-over gives it to the UI thread, which frames it there (TSerial::TakeReceived).
    // The bytes are read from this thread's own port, not through ReadByte: a close
    // between a look at Active and the read would have ReadByte report the port as
    // closed, an error of the close's own making. Here a closed port just ends the reading.
    std::array<std::uint8_t, BatchBytes> batch;
    while (Serving() && !s.Closing && s.rxEventMode_ == rxMessage) {
        int room = s.RxTakenRoom();
        if (room <= 0) {
            // What the line sends is not ours to hold without bound: the owner gets the
            // held bytes once more (OnMessage may have been set since), then reading stops.
            HandOver([&s] { s.TakeReceived(nullptr, 0); });
            room = s.RxTakenRoom();
            if (room <= 0) return Batches::Full;
        }
        const int want = std::min(room, BatchBytes);
        int error = 0;
        const int got = port_.ReadSome(batch.data(), want, error);
        if (got < 0) {
            Report(error);
            return Batches::Drained;
        }
        if (got > 0) HandOver([&s, &batch, got] { s.TakeReceived(batch.data(), got); });
        // A read that took less than it asked for emptied the driver's queue. Inside a
        // frame the rest is on its way at the line's rate: waiting for a part of it, rather
        // than waking for every byte of a line that delivers bytes singly (an on-board
        // UART), takes them in batches too. A close or a write wakes the wait early.
        if (got < want) {
            const int lingerMs = got > 0 ? s.FrameRestMs() : 0;
            if (lingerMs > 0 && Serving() && !s.Closing) {
                port_.IdleWait(lingerMs);
                continue;
            }
            if (Serving()) port_.ReceivedAll();
            return Batches::Drained;
        }
    }
    // Switched to normal mode with bytes perhaps still queued: they are normal mode's.
    return Serving() && !s.Closing ? Batches::NormalMode : Batches::Drained;
}

}  // namespace serial
