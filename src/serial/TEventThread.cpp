#include "serial/TEventThread.h"

#include "serial/TSerial.h"

namespace serial {

namespace {
// Idle turn while the port is closed, and the pause after a failed event wait.
constexpr int IdleMs = 100;
}  // namespace

TEventThread::TEventThread(TSerial& serial) : Serial(serial) {}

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
    Serial.portLayer_.Wake();
}

void TEventThread::HandOver(const std::function<void()>& fn) {
    Serial.app_.Synchronize([&fn] {
        try {
            fn();
        } catch (...) {
        }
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
            s.portLayer_.IdleWait(IdleMs);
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
        const int error = s.portLayer_.WaitEvent(events);
        if (error != 0) {
            if (s.active_ && !failing) HandOver([&s, error] { s.ReportSystemError(error); });
            failing = true;
            s.portLayer_.IdleWait(IdleMs);
            continue;
        }
        failing = false;
        if (s.Closing || !s.active_) continue;
        HandleEvents(events);
    }
    s.ThreadWaiting = false;
    finished_ = true;
}

void TEventThread::HandleEvents(unsigned events) {
    TSerial& s = Serial;
    // Each line state is read just before its own hand-over.
    auto lineState = [&s](unsigned bit) {
        unsigned status = 0;
        s.portLayer_.ModemStatus(status);
        return (status & bit) != 0;
    };
    if (events & PortEvent::Cts) {
        s.CtsOn = lineState(ModemBit::Cts);
        HandOver([&s] {
            if (s.OnSignalChange) s.OnSignalChange(s, msCTS, s.CtsOn);
        });
    }
    if (events & PortEvent::Dsr) {
        s.DsrOn = lineState(ModemBit::Dsr);
        HandOver([&s] {
            if (s.OnSignalChange) s.OnSignalChange(s, msDSR, s.DsrOn);
        });
    }
    if (events & PortEvent::Rlsd) {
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
    if (events & PortEvent::RxChar) Receive();
}

void TEventThread::Receive() {
    TSerial& s = Serial;
    const PosixPort::RxMark before = s.portLayer_.MarkReceive();
    if (s.rxEventMode_ == rxNormal) {
        // The handler takes the bytes; what it leaves stays queued for the next event.
        HandOver([&s] {
            if (s.OnRxData) s.OnRxData(s);
        });
    } else {
        // Whether OnMessage is set is asked on the UI thread, which owns the handler.
        bool wanted = false;
        HandOver([&s, &wanted] { wanted = static_cast<bool>(s.OnMessage); });
        std::uint8_t b;
        if (wanted) {
            while (s.active_ && !s.Closing && s.ReadByte(b) == 1) {
                if (s.framer_.Step(b, s.messageStartChar_, s.messageEndChar_,
                                   s.messageAppendCount_))
                    HandOver([&s] {
                        if (s.OnMessage) s.OnMessage(s, s.framer_.FrameText);
                    });
            }
        }
    }
    if (s.active_) s.portLayer_.AfterReceive(before);
}

}  // namespace serial
