// The application object on Qt's event loop: hand-over from other threads, blocking waits,
// timers, termination.

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QScreen>
#include <atomic>
#include <thread>
#include <vector>

#include "QtTestApp.h"
#include "platform/Timer.h"
#include "qt/QtApplication.h"

using namespace std::chrono_literals;

namespace {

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
    std::thread worker([&] {
        result = app.Synchronize([&] {
            ranOn = std::this_thread::get_id();
            // The caller is still waiting while the call runs.
            EXPECT_FALSE(returned.load());
            ran = true;
        });
        returned = true;
    });
    while (!ran)
        app.HandleMessage();
    worker.join();
    EXPECT_TRUE(result);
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
    // Let the call be queued, then end the application without serving it.
    std::this_thread::sleep_for(50ms);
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

TEST_F(QtApplicationTest, LoopDepthTellsAWaitInsideAHandlerFromTheMainLoop) {
    // The program entry ends the process at once when the window closes inside a wait.
    std::vector<int> depths;
    EXPECT_EQ(app.LoopDepth(), 0);
    app.Post([&] {
        depths.push_back(app.LoopDepth());
        app.Post([&] { depths.push_back(app.LoopDepth()); });
        // A handler waiting the way the module waits do.
        app.ProcessMessages();
    });
    app.HandleMessage();
    app.ProcessMessages();
    EXPECT_EQ(depths, (std::vector<int>{1, 2}));
    EXPECT_EQ(app.LoopDepth(), 0);
}

TEST_F(QtApplicationTest, HandleMessageBlocksUntilAPostFromAnotherThread) {
    std::atomic<bool> ran{false};
    std::thread worker([&] {
        std::this_thread::sleep_for(30ms);
        app.Post([&] { ran = true; });
    });
    while (!ran)
        app.HandleMessage();
    worker.join();
    EXPECT_TRUE(ran);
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
