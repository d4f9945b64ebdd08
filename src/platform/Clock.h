#pragma once
// Time source of the application's timers and of the serial component's time-outs. Tests
// use ManualClock, on which waiting for a deadline jumps the clock forward instead of
// sleeping.

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace platform {

class Clock {
public:
    using TimePoint = std::chrono::steady_clock::time_point;
    virtual ~Clock() = default;
    virtual TimePoint Now() = 0;
    // Waits on cv (lock held) until notified or the deadline passes.
    virtual void WaitUntil(std::condition_variable& cv, std::unique_lock<std::mutex>& lock,
                           TimePoint deadline) = 0;
    // Waits until the deadline has passed, with nothing to end the wait early: a pause
    // between looks at something no event announces.
    void SleepUntil(TimePoint deadline) {
        std::mutex mutex;
        std::condition_variable cv;
        std::unique_lock<std::mutex> lock(mutex);
        while (Now() < deadline)
            WaitUntil(cv, lock, deadline);
    }
};

class SteadyClock : public Clock {
public:
    TimePoint Now() override { return std::chrono::steady_clock::now(); }
    void WaitUntil(std::condition_variable& cv, std::unique_lock<std::mutex>& lock,
                   TimePoint deadline) override {
        cv.wait_until(lock, deadline);
    }
};

class ManualClock : public Clock {
public:
    TimePoint Now() override {
        std::lock_guard<std::mutex> guard(mutex_);
        return now_;
    }
    // Nothing else is due before the deadline, so time simply moves there.
    void WaitUntil(std::condition_variable&, std::unique_lock<std::mutex>&,
                   TimePoint deadline) override {
        std::lock_guard<std::mutex> guard(mutex_);
        if (deadline > now_) now_ = deadline;
    }
    void Advance(std::chrono::milliseconds ms) {
        std::lock_guard<std::mutex> guard(mutex_);
        now_ += ms;
    }

private:
    std::mutex mutex_;
    TimePoint now_{};
};

}  // namespace platform
