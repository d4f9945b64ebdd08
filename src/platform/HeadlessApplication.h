#pragma once
// The application without a window toolkit: a queue, a condition variable and a timer
// list. Used by tests, benchmarks and tools.

#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/Application.h"
#include "platform/Clock.h"

namespace platform {

class HeadlessApplication : public Application {
public:
    // The thread that constructs the application is its UI thread.
    explicit HeadlessApplication(std::shared_ptr<Clock> clock = std::make_shared<SteadyClock>());
    ~HeadlessApplication() override;

    void HandleMessage() override;
    void ProcessMessages() override;
    bool Synchronize(std::function<void()> fn) override;
    void Post(std::function<void()> fn) override;
    bool IsUiThread() const override { return std::this_thread::get_id() == uiThread_; }

    int StartTimer(int intervalMs, std::function<void()> tick) override;
    void StopTimer(int id) override;

    ScreenSize PrimaryScreen() const override { return screen_; }
    void SetPrimaryScreen(ScreenSize size) { screen_ = size; }

    void Terminate() override;
    bool Terminated() const override;

    Clock& GetClock() override { return *clock_; }
    // Count of HandleMessage calls that had to block: lets tests see that waits block.
    // Both counts may be read from any thread.
    long BlockedWaits() const;
    // Posted calls and hand-overs queued and not yet run.
    std::size_t PendingCalls() const;

private:
    struct TimerEntry {
        int intervalMs;
        Clock::TimePoint due;
        std::function<void()> tick;
    };
    // Takes the next runnable event, blocking if asked; returns an empty function if none.
    std::function<void()> Next(bool block);

    std::shared_ptr<Clock> clock_;
    std::thread::id uiThread_;
    mutable std::mutex mutex_;
    std::condition_variable cv_;
    std::deque<std::function<void()>> queue_;
    std::map<int, TimerEntry> timers_;
    int nextTimerId_ = 1;
    bool terminated_ = false;
    long blockedWaits_ = 0;
    ScreenSize screen_{1920, 1080};
};

}  // namespace platform
