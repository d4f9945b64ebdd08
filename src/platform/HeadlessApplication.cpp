#include "platform/HeadlessApplication.h"

#include <future>

#include "platform/SilentAbort.h"

namespace platform {

HeadlessApplication::HeadlessApplication(std::shared_ptr<Clock> clock)
    : clock_(std::move(clock)), uiThread_(std::this_thread::get_id()) {}

HeadlessApplication::~HeadlessApplication() {
    Terminate();
}

std::function<void()> HeadlessApplication::Next(bool block) {
    std::unique_lock<std::mutex> lock(mutex_);
    const bool terminatedAtEntry = terminated_;
    bool counted = false;
    for (;;) {
        if (!queue_.empty()) {
            auto fn = std::move(queue_.front());
            queue_.pop_front();
            return fn;
        }
        // The earliest timer, if any.
        auto earliest = timers_.end();
        for (auto it = timers_.begin(); it != timers_.end(); ++it)
            if (earliest == timers_.end() || it->second.due < earliest->second.due) earliest = it;
        if (earliest != timers_.end()) {
            const auto now = clock_->Now();
            if (earliest->second.due <= now) {
                TimerEntry& t = earliest->second;
                // The next tick counts from now: a late timer does not fire in a burst.
                t.due = now + std::chrono::milliseconds(t.intervalMs);
                return t.tick;
            }
        }
        if (!block) return {};
        // Terminate wakes a blocked call, which then returns. A call made after the end
        // still waits for a running timer, or a wait loop on that timer would spin; with
        // no timer left nothing can come, so it returns.
        if (terminated_ && (!terminatedAtEntry || earliest == timers_.end())) return {};
        if (!counted) {
            ++blockedWaits_;
            counted = true;
        }
        if (earliest != timers_.end())
            clock_->WaitUntil(cv_, lock, earliest->second.due);
        else
            cv_.wait(lock);
    }
}

void HeadlessApplication::HandleMessage() {
    if (auto fn = Next(true)) Dispatch(fn);
}

void HeadlessApplication::ProcessMessages() {
    // Only what is pending now: a timer that re-arms itself cannot keep us here.
    std::size_t budget;
    {
        std::lock_guard<std::mutex> guard(mutex_);
        budget = queue_.size() + timers_.size();
    }
    for (; budget > 0; --budget) {
        auto fn = Next(false);
        if (!fn) break;
        Dispatch(fn);
    }
}

bool HeadlessApplication::Synchronize(std::function<void()> fn) {
    if (IsUiThread()) {
        fn();
        return true;
    }
    auto done = std::make_shared<std::promise<bool>>();
    auto result = done->get_future();
    {
        std::lock_guard<std::mutex> guard(mutex_);
        if (terminated_) return false;
        // If the call is dropped unrun, the promise breaks and the waiter learns "false".
        struct Call {
            std::function<void()> fn;
            std::shared_ptr<std::promise<bool>> done;
            void operator()() {
                // The caller is released also when fn ends through an exception (a silent
                // abort): the call has run.
                struct Release {
                    Call& call;
                    ~Release() {
                        call.done->set_value(true);
                        call.done.reset();
                    }
                } release{*this};
                fn();
            }
            ~Call() {
                if (done) done->set_value(false);
            }
        };
        auto call = std::make_shared<Call>();
        call->fn = std::move(fn);
        call->done = std::move(done);
        queue_.emplace_back([call] { (*call)(); });
    }
    cv_.notify_all();
    return result.get();
}

void HeadlessApplication::Post(std::function<void()> fn) {
    {
        std::lock_guard<std::mutex> guard(mutex_);
        queue_.push_back(std::move(fn));
    }
    cv_.notify_all();
}

int HeadlessApplication::StartTimer(int intervalMs, std::function<void()> tick) {
    std::lock_guard<std::mutex> guard(mutex_);
    const int id = nextTimerId_++;
    timers_[id] = {intervalMs, clock_->Now() + std::chrono::milliseconds(intervalMs),
                   std::move(tick)};
    return id;
}

void HeadlessApplication::StopTimer(int id) {
    std::lock_guard<std::mutex> guard(mutex_);
    timers_.erase(id);
}

void HeadlessApplication::Terminate() {
    // Calls still queued are dropped unrun; dropping a hand-over releases its waiting
    // thread with "false", so nobody stays blocked on a loop that no longer runs.
    std::deque<std::function<void()>> dropped;
    {
        std::lock_guard<std::mutex> guard(mutex_);
        terminated_ = true;
        dropped.swap(queue_);
    }
    cv_.notify_all();
}

long HeadlessApplication::BlockedWaits() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return blockedWaits_;
}

std::size_t HeadlessApplication::PendingCalls() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return queue_.size();
}

bool HeadlessApplication::Terminated() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return terminated_;
}

}  // namespace platform
