#pragma once

#include "platform/Application.h"
#include "platform/Control.h"

namespace platform {

// A window timer: OnTimer runs on the UI thread every Interval ms while Enabled. Switching
// an enabled timer on again does not restart its count.
class Timer : public Control {
public:
    Timer(std::string name, Application& app, int intervalMs, bool enabled = true);
    ~Timer() override;

    bool TimerEnabled() const { return running_; }
    void SetTimerEnabled(bool enabled);
    int Interval() const { return interval_; }
    // A new interval restarts the count of a running timer.
    void SetInterval(int intervalMs);

    NotifyEvent OnTimer;

private:
    void Start();
    void Stop();

    Application& app_;
    int interval_;
    bool running_ = false;
    int id_ = 0;
};

}  // namespace platform
