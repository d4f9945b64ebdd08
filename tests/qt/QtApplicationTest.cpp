// The application object on Qt's event loop: hand-over from other threads, blocking waits,
// timers, termination.

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QScreen>
#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

#include "../platform/Eventually.h"
#include "QtTestApp.h"
#include "platform/SilentAbort.h"
#include "platform/Timer.h"
#include "qt/QtApplication.h"

using namespace std::chrono_literals;

namespace {

using testsupport::Eventually;

class QtApplicationTest : public ::testing::Test {
protected:
    QApplication& qapp = qttest::App();
    qt::QtApplication app;
};

TEST_F(QtApplicationTest, SynchronizeFromAnotherThreadRunsOnTheUiThreadAndWaitsForIt) {
    std::atomic<bool> returned{false};
    bool ran = false;
    std::thread::id ranOn;
    bool result = false;
    const long blockedBefore = app.BlockedWaits();
    std::thread worker([&] {
        // Handed over only once the UI thread sleeps: the hand-over is what wakes it.
        EXPECT_TRUE(Eventually([&] { return app.BlockedWaits() > blockedBefore; }));
        result = app.Synchronize([&] {
            ranOn = std::this_thread::get_id();
            // The caller is still waiting while the call runs.
            EXPECT_FALSE(returned.load());
            ran = true;
        });
        returned = true;
    });
    const auto start = std::chrono::steady_clock::now();
    while (!ran && std::chrono::steady_clock::now() - start < 10s)
        app.HandleMessage();
    if (!ran) app.Terminate();  // releases the worker, so a fault fails instead of hanging
    worker.join();
    EXPECT_TRUE(ran);
    EXPECT_TRUE(result);
    EXPECT_GT(app.BlockedWaits(), blockedBefore);
    EXPECT_EQ(ranOn, std::this_thread::get_id());
    // On the UI thread the call runs at once.
    bool direct = false;
    EXPECT_TRUE(app.Synchronize([&] { direct = true; }));
    EXPECT_TRUE(direct);
}

TEST_F(QtApplicationTest, TerminateReleasesAWaitingSynchronizeWithoutRunningIt) {
    std::atomic<bool> ran{false};
    std::atomic<int> result{-1};
    std::thread worker([&] { result = app.Synchronize([&] { ran = true; }) ? 1 : 0; });
    // The call is queued and its caller waits; the application ends without serving it.
    EXPECT_TRUE(Eventually([&] { return app.PendingCalls() == 1; }));
    app.Terminate();
    worker.join();
    app.ProcessMessages();
    EXPECT_EQ(result, 0);
    EXPECT_FALSE(ran);
    EXPECT_FALSE(app.Synchronize([&] { ran = true; }));
    EXPECT_FALSE(ran);
}

TEST_F(QtApplicationTest, ACallThatEndsTheApplicationStillCountsAsRun) {
    // The handed-over call closes the window (which terminates the application) while its
    // caller waits: the caller must learn that the call ran, and must not wait forever.
    std::atomic<int> result{-1};
    std::atomic<bool> ran{false};
    std::thread worker([&] {
        result = app.Synchronize([&] {
            app.Terminate();
            ran = true;
        })
                     ? 1
                     : 0;
    });
    const auto start = std::chrono::steady_clock::now();
    while (!ran && std::chrono::steady_clock::now() - start < 5s)
        app.HandleMessage();
    worker.join();
    EXPECT_TRUE(ran);
    EXPECT_EQ(result, 1);
}

TEST_F(QtApplicationTest, AHandOverThatThrowsReleasesItsCallerAndTheLoopGoesOn) {
    // A silent abort ends the handed-over call (a port failure inside a receive handler);
    // any other exception is a fault, but it must not leave its caller blocked for good
    // nor cross Qt's frames either.
    const std::function<void()> throws[] = {
        [] { throw platform::SilentAbort(); },
        [] { throw std::runtime_error("broken handler"); },
    };
    for (const auto& fn : throws) {
        std::atomic<int> result{-1};
        std::thread worker([&] { result = app.Synchronize(fn) ? 1 : 0; });
        const auto start = std::chrono::steady_clock::now();
        while (result < 0 && std::chrono::steady_clock::now() - start < 5s)
            app.ProcessMessages();
        // A caller still blocked is released the only other way, so the test ends.
        if (result < 0) app.Terminate();
        worker.join();
        EXPECT_EQ(result, 1);
        ASSERT_FALSE(app.Terminated());
        // The loop goes on: the next hand-over is served.
        bool next = false;
        std::thread second([&] { EXPECT_TRUE(app.Synchronize([&] { next = true; })); });
        while (!next && std::chrono::steady_clock::now() - start < 10s)
            app.ProcessMessages();
        if (!next) app.Terminate();
        second.join();
        EXPECT_TRUE(next);
    }
}

TEST_F(QtApplicationTest, PostedCallsAndTimerTicksThatAbortEndThereAndTheLoopGoesOn) {
    std::vector<int> ran;
    app.Post([&] {
        ran.push_back(1);
        throw platform::SilentAbort();
    });
    app.Post([&] { ran.push_back(2); });
    int ticks = 0;
    const int timer = app.StartTimer(1, [&] {
        ++ticks;
        throw platform::SilentAbort();
    });
    const auto start = std::chrono::steady_clock::now();
    while ((ran.size() < 2 || ticks < 2) && std::chrono::steady_clock::now() - start < 5s)
        app.HandleMessage();
    app.StopTimer(timer);
    EXPECT_EQ(ran, (std::vector<int>{1, 2}));
    EXPECT_GE(ticks, 2);
}

TEST_F(QtApplicationTest, HandleMessageBlocksUntilAPostFromAnotherThread) {
    std::atomic<bool> ran{false};
    const long blockedBefore = app.BlockedWaits();
    std::thread worker([&] {
        EXPECT_TRUE(Eventually([&] { return app.BlockedWaits() > blockedBefore; }));
        app.Post([&] { ran = true; });
    });
    const auto start = std::chrono::steady_clock::now();
    while (!ran && std::chrono::steady_clock::now() - start < 10s)
        app.HandleMessage();
    worker.join();
    EXPECT_TRUE(ran);
    EXPECT_GT(app.BlockedWaits(), blockedBefore);
}

TEST_F(QtApplicationTest, ModelTimersTickOnQtTimersAndMayStopThemselves) {
    platform::Timer timer("Timer1", app, 20);
    int ticks = 0;
    timer.OnTimer = [&](platform::Control&) {
        if (++ticks == 3) timer.SetTimerEnabled(false);
    };
    const auto start = std::chrono::steady_clock::now();
    while (timer.TimerEnabled() && std::chrono::steady_clock::now() - start < 5s)
        app.HandleMessage();
    EXPECT_EQ(ticks, 3);
    EXPECT_GE(std::chrono::steady_clock::now() - start, 55ms);
    // Stopped: no more ticks.
    app.ProcessMessages();
    EXPECT_EQ(ticks, 3);
}

TEST_F(QtApplicationTest, PrimaryScreenAndBusyCursor) {
    const QSize size = QGuiApplication::primaryScreen()->size();
    EXPECT_EQ(app.PrimaryScreen().Width, size.width());
    EXPECT_EQ(app.PrimaryScreen().Height, size.height());

    app.SetCursor(platform::Cursor::HourGlass);
    ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
    app.SetCursor(platform::Cursor::HourGlass);  // no second layer
    app.SetCursor(platform::Cursor::Default);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

}  // namespace
