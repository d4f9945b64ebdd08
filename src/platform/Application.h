#pragma once
// The application object: the UI thread's event loop and the services around it. Every
// handler of the program runs on the UI thread; other threads reach it only through
// Synchronize and Post.

#include <functional>
#include <string>

#include "platform/Clock.h"

namespace platform {

enum class Cursor { Default, HourGlass };

struct ScreenSize {
    int Width = 0;
    int Height = 0;
};

class Application {
public:
    virtual ~Application() = default;

    // Runs one pending event (a posted call, a hand-over or a due timer); when none is
    // pending, blocks until one comes. Never spins.
    virtual void HandleMessage() = 0;
    // Runs everything that is pending now, without blocking.
    virtual void ProcessMessages() = 0;
    // From any thread: runs fn on the UI thread and returns when it has run. On the UI
    // thread it runs fn at once. Returns false, without running fn, once the application
    // has terminated.
    virtual bool Synchronize(std::function<void()> fn) = 0;
    // From any thread: queues fn for the UI thread and returns at once. Also wakes a
    // blocked HandleMessage.
    virtual void Post(std::function<void()> fn) = 0;
    virtual bool IsUiThread() const = 0;

    // Repeating timers on the UI thread. Returns an id for StopTimer.
    virtual int StartTimer(int intervalMs, std::function<void()> tick) = 0;
    virtual void StopTimer(int id) = 0;
    // The time the timers run on. Waits that end at a time-out rather than at a timer (the
    // serial component's) measure it here too, so that on a test's manual clock they pass
    // as the timers do. The steady clock unless the application runs on another.
    virtual Clock& GetClock();

    virtual ScreenSize PrimaryScreen() const = 0;
    // What a top-level window's frame and title bar add to its client area (width,
    // height); the view reports the real figure once it knows it.
    virtual ScreenSize FrameExtra() const { return frameExtra_; }
    void SetFrameExtra(ScreenSize extra) { frameExtra_ = extra; }

    virtual void SetCursor(Cursor cursor) { cursor_ = cursor; }
    Cursor GetCursor() const { return cursor_; }

    // The hint of the control under the mouse; OnHint runs on every change, also to empty.
    const std::string& Hint() const { return hint_; }
    void SetHint(std::string hint);
    std::function<void()> OnHint;
    bool ShowHint() const { return showHint_; }
    void SetShowHint(bool show) { showHint_ = show; }

    // Ends the run loop; Synchronize refuses from then on.
    virtual void Terminate() = 0;
    virtual bool Terminated() const = 0;
    // Runs events until Terminate.
    virtual void Run();

private:
    Cursor cursor_ = Cursor::Default;
    ScreenSize frameExtra_{8, 34};
    std::string hint_;
    bool showHint_ = false;
};

}  // namespace platform
