#pragma once
// The worker thread of TSerial: waits for events of one port and hands each one to the UI
// thread, waiting there until its handler has run; in rxMessage mode it takes the received
// bytes itself and hands over whole frames. Created with its port, started by the port's
// first open, stopped by the component's destruction.
//
// A close that runs inside one of this thread's own hand-overs cannot wait for the thread
// (the thread is waiting for it). Such a close retires the thread with its port: the thread
// leaves as soon as the hand-over returns, touching nothing more of the component, and
// releases the port's descriptor itself on its way out. The component gets a fresh port
// and thread for its next open and joins the retired one once it has finished.

#include <atomic>
#include <cstdint>
#include <functional>
#include <thread>

namespace serial {

class TSerial;
class PosixPort;

class TEventThread {
public:
    TEventThread(TSerial& serial, PosixPort& port);
    // Stops the thread and joins it; the owner has already let it finish (Finished()).
    ~TEventThread();
    TEventThread(const TEventThread&) = delete;
    TEventThread& operator=(const TEventThread&) = delete;

    // Starts the thread; later calls do nothing.
    void Resume();
    // Asks the thread to end at the top of its next turn.
    void Terminate();
    // UI thread: ends the thread's service for good (see above).
    void Retire();
    // At the component's end, for a retired thread still stuck in the close of its
    // descriptor: lets it finish alone. The object must then outlive the thread.
    void Abandon() {
        if (thread_.joinable()) thread_.detach();
    }
    bool Started() const { return started_; }
    bool Finished() const { return finished_.load(); }
    // UI thread: a handler handed over by this thread is running now, further up the stack.
    bool InHandOver() const { return handOverDepth_ > 0; }

    TSerial& Serial;

private:
    void Execute();
    // Runs fn on the UI thread and waits for it; false, without running it, once the
    // thread is retired. An exception of a handler ends only that handler's work.
    bool HandOver(const std::function<void()>& fn);
    // Hands a failure found here to the component's reporting, unless the port has been
    // closed by the time the UI thread runs it: a failure that a close brought about is
    // no failure of the port.
    void Report(int error);
    // The port is open and still this thread's to serve.
    bool Serving() const;
    void HandleEvents(unsigned events);
    void Receive();
    // Message mode: reads and hands over batches until the driver's queue is empty, the
    // mode has changed to normal (the rest is normal mode's), or the bytes taken and not
    // yet had by anybody have reached their bound.
    enum class Batches { Drained, NormalMode, Full };
    Batches ReceiveBatches();

    // At most this many bytes per read and hand-over: a USB packet fits many times over.
    static constexpr int BatchBytes = 4096;

    PosixPort& port_;
    std::thread thread_;
    bool started_ = false;
    std::atomic<bool> terminated_{false};
    std::atomic<bool> retired_{false};
    std::atomic<bool> finished_{false};
    // UI thread only.
    int handOverDepth_ = 0;
};

}  // namespace serial
