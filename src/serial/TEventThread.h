#pragma once
// The worker thread of TSerial: waits for port events and hands each one to the UI thread,
// waiting there until its handler has run; in rxMessage mode it takes the received bytes
// itself and hands over whole frames. Created with the component, started by its first
// open, stopped by its destruction.

#include <atomic>
#include <cstdint>
#include <functional>
#include <thread>

namespace serial {

class TSerial;

class TEventThread {
public:
    explicit TEventThread(TSerial& serial);
    // Stops the thread and joins it; the owner has already let it finish (Finished()).
    ~TEventThread();
    TEventThread(const TEventThread&) = delete;
    TEventThread& operator=(const TEventThread&) = delete;

    // Starts the thread; later calls do nothing.
    void Resume();
    // Asks the thread to end at the top of its next turn.
    void Terminate();
    bool Started() const { return started_; }
    bool Finished() const { return finished_.load(); }

    TSerial& Serial;

private:
    void Execute();
    // Runs fn on the UI thread and waits for it. An exception of a handler ends only that
    // handler's work; the thread goes on.
    void HandOver(const std::function<void()>& fn);
    void HandleEvents(unsigned events);
    void Receive();

    std::thread thread_;
    bool started_ = false;
    std::atomic<bool> terminated_{false};
    std::atomic<bool> finished_{false};
};

}  // namespace serial
