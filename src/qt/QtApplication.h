#pragma once
// The application object on Qt's event loop. The thread that constructs it (the thread of
// the QApplication) is the UI thread.

#include <QObject>
#include <QTimer>
#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/Application.h"

namespace qt {

class QtApplication : public platform::Application {
public:
    // Needs a QApplication (or QGuiApplication) that outlives this object.
    QtApplication();
    ~QtApplication() override;

    void HandleMessage() override;
    void ProcessMessages() override;
    bool Synchronize(std::function<void()> fn) override;
    void Post(std::function<void()> fn) override;
    bool IsUiThread() const override;

    int StartTimer(int intervalMs, std::function<void()> tick) override;
    void StopTimer(int id) override;

    platform::ScreenSize PrimaryScreen() const override;
    void SetCursor(platform::Cursor cursor) override;

    void Terminate() override;
    bool Terminated() const override;

    // How often the UI thread went to sleep waiting for an event; any thread may read it.
    // Lets tests see that a wait blocks rather than spins.
    long BlockedWaits() const { return blockedWaits_.load(); }
    // Hand-overs whose callers wait and that have not started to run yet.
    std::size_t PendingCalls() const;

private:
    // A call handed over by Synchronize; the caller waits on it until it ran or was dropped.
    struct PendingCall;
    void ReleaseStoppedTimers();

    // Posted events (Post, Synchronize) are delivered to this object on the UI thread.
    std::unique_ptr<QObject> context_;
    mutable std::mutex mutex_;
    bool terminated_ = false;
    std::vector<std::shared_ptr<PendingCall>> pending_;
    std::map<int, std::unique_ptr<QTimer>> timers_;
    // Stopped timers wait here until no tick runs: a tick may stop its own timer, and the
    // QTimer must outlive the signal it is sending. (deleteLater would never run: the
    // program's loop is HandleMessage, not QEventLoop::exec.)
    std::vector<std::unique_ptr<QTimer>> stopped_;
    int tickDepth_ = 0;
    std::atomic<long> blockedWaits_{0};
    int nextTimerId_ = 1;
    bool overrideCursor_ = false;
};

}  // namespace qt
