#include "qt/QtApplication.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QCursor>
#include <QEventLoop>
#include <QGuiApplication>
#include <QMetaObject>
#include <QScreen>
#include <QThread>
#include <algorithm>
#include <condition_variable>

#include "qt/ModelCall.h"

namespace qt {

struct QtApplication::PendingCall {
    std::function<void()> Fn;
    std::condition_variable Done;
    bool Ran = false;
    bool Dropped = false;
};

QtApplication::QtApplication() : context_(std::make_unique<QObject>()) {
    if (auto* dispatcher = QAbstractEventDispatcher::instance(context_->thread()))
        QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, context_.get(),
                         [this] { ++blockedWaits_; });
}

QtApplication::~QtApplication() {
    Terminate();
    timers_.clear();
    stopped_.clear();
}

void QtApplication::HandleMessage() {
    // Blocks in the event dispatcher (poll on the X connection and the wake-up pipe) until
    // something arrives; one round of dispatching, then back to the caller.
    ReleaseStoppedTimers();
    QEventLoop loop;
    loop.processEvents(QEventLoop::WaitForMoreEvents);
}

void QtApplication::ProcessMessages() {
    ReleaseStoppedTimers();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void QtApplication::ReleaseStoppedTimers() {
    if (tickDepth_ == 0) stopped_.clear();
}

bool QtApplication::Synchronize(std::function<void()> fn) {
    if (Terminated()) return false;
    if (IsUiThread()) {
        fn();
        return true;
    }
    auto call = std::make_shared<PendingCall>();
    call->Fn = std::move(fn);
    std::unique_lock<std::mutex> lock(mutex_);
    if (terminated_) return false;
    pending_.push_back(call);
    QMetaObject::invokeMethod(
        context_.get(),
        [this, call] {
            {
                std::lock_guard<std::mutex> guard(mutex_);
                if (call->Dropped) return;
                // Running: a Terminate from inside the call (a handler that closes the
                // window) must not tell the caller that its call was dropped.
                pending_.erase(std::remove(pending_.begin(), pending_.end(), call), pending_.end());
            }
            // A call that ends through an exception (a silent abort) has run as well: its
            // caller is released and the loop goes on.
            CallModel(call->Fn);
            std::lock_guard<std::mutex> guard(mutex_);
            call->Ran = true;
            call->Done.notify_all();
        },
        Qt::QueuedConnection);
    call->Done.wait(lock, [&] { return call->Ran || call->Dropped; });
    return call->Ran;
}

void QtApplication::Post(std::function<void()> fn) {
    QMetaObject::invokeMethod(
        context_.get(), [fn = std::move(fn)] { CallModel(fn); }, Qt::QueuedConnection);
}

std::size_t QtApplication::PendingCalls() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return pending_.size();
}

bool QtApplication::IsUiThread() const {
    return QThread::currentThread() == context_->thread();
}

int QtApplication::StartTimer(int intervalMs, std::function<void()> tick) {
    ReleaseStoppedTimers();
    auto timer = std::make_unique<QTimer>();
    // Waits of 100 ms and more are measured by these timers; the coarse kind may be off by
    // 5 %, which would shorten a module's reply time noticeably.
    timer->setTimerType(Qt::PreciseTimer);
    timer->setInterval(intervalMs);
    QObject::connect(timer.get(), &QTimer::timeout, timer.get(), [this, tick = std::move(tick)] {
        ++tickDepth_;
        CallModel(tick);
        --tickDepth_;
    });
    timer->start();
    const int id = nextTimerId_++;
    timers_[id] = std::move(timer);
    return id;
}

void QtApplication::StopTimer(int id) {
    auto it = timers_.find(id);
    if (it == timers_.end()) return;
    it->second->stop();
    stopped_.push_back(std::move(it->second));
    timers_.erase(it);
}

platform::ScreenSize QtApplication::PrimaryScreen() const {
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) return {};
    return {screen->size().width(), screen->size().height()};
}

void QtApplication::SetCursor(platform::Cursor cursor) {
    Application::SetCursor(cursor);
    const bool busy = cursor == platform::Cursor::HourGlass;
    if (busy == overrideCursor_) return;
    overrideCursor_ = busy;
    if (busy)
        QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    else
        QGuiApplication::restoreOverrideCursor();
}

void QtApplication::Terminate() {
    {
        std::lock_guard<std::mutex> guard(mutex_);
        terminated_ = true;
        // Threads waiting in Synchronize are released; their calls will not run.
        for (auto& call : pending_) {
            call->Dropped = true;
            call->Done.notify_all();
        }
        pending_.clear();
    }
    // A HandleMessage blocked on the UI thread returns and sees the flag.
    if (auto* dispatcher = QAbstractEventDispatcher::instance(context_->thread()))
        dispatcher->wakeUp();
}

bool QtApplication::Terminated() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return terminated_;
}

}  // namespace qt
