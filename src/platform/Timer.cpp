#include "platform/Timer.h"

#include "platform/SilentAbort.h"

namespace platform {

Timer::Timer(std::string name, Application& app, int intervalMs, bool enabled)
    : Control(std::move(name), nullptr, Rect{}), app_(app), interval_(intervalMs) {
    SetTimerEnabled(enabled);
}

Timer::~Timer() {
    Stop();
}

void Timer::SetTimerEnabled(bool enabled) {
    if (enabled == running_) return;
    if (enabled)
        Start();
    else
        Stop();
}

void Timer::SetInterval(int intervalMs) {
    if (interval_ == intervalMs) return;
    interval_ = intervalMs;
    if (running_) {
        Stop();
        Start();
    }
}

void Timer::Start() {
    running_ = true;
    if (interval_ <= 0) return;
    // A tick is a dispatch point: an abort ends the tick's handler, not the loop that
    // runs it.
    id_ = app_.StartTimer(interval_, [this] { Dispatch([this] { Fire(OnTimer, *this); }); });
}

void Timer::Stop() {
    if (id_ != 0) app_.StopTimer(id_);
    id_ = 0;
    running_ = false;
}

}  // namespace platform
