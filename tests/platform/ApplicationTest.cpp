#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "Eventually.h"
#include "platform/HeadlessApplication.h"
#include "platform/Timer.h"

using namespace platform;
using namespace std::chrono_literals;

namespace {

using testsupport::Eventually;

}  // namespace

TEST(HeadlessApplication, SynchronizeRunsOnTheUiThreadAndReturnsAfterTheCall) {
    HeadlessApplication app;
    std::thread::id ranOn;
    std::atomic<bool> returned{false};
    bool ok = false;
    std::thread worker([&] {
        ok = app.Synchronize([&] {
            ranOn = std::this_thread::get_id();
            EXPECT_FALSE(returned.load());
        });
        returned = true;
    });
    // The worker is blocked until the UI thread handles its call.
    app.HandleMessage();
    worker.join();
    EXPECT_EQ(ranOn, std::this_thread::get_id());
    EXPECT_TRUE(ok);
}

TEST(HeadlessApplication, PostWakesABlockedHandleMessage) {
    HeadlessApplication app;
    bool ran = false;
    std::thread worker([&] {
        // Posted only once the UI thread sleeps: the post is what wakes it.
        EXPECT_TRUE(Eventually([&] { return app.BlockedWaits() == 1; }));
        app.Post([&] { ran = true; });
    });
    app.HandleMessage();  // blocks until the post arrives
    worker.join();
    EXPECT_TRUE(ran);
    EXPECT_EQ(app.BlockedWaits(), 1);
}

TEST(HeadlessApplication, TerminateReleasesAWaitingSynchronizeWithoutRunningIt) {
    HeadlessApplication app;
    std::atomic<bool> ran{false};
    std::atomic<bool> result{true};
    std::thread worker([&] { result = app.Synchronize([&] { ran = true; }); });
    // The call is queued and its caller waits; the UI thread never runs it.
    EXPECT_TRUE(Eventually([&] { return app.PendingCalls() == 1; }));
    app.Terminate();
    worker.join();
    EXPECT_FALSE(result);
    EXPECT_FALSE(ran);
    // Later hand-overs are refused at once.
    std::thread late([&] { result = app.Synchronize([&] { ran = true; }); });
    late.join();
    EXPECT_FALSE(result);
    EXPECT_FALSE(ran);
}

TEST(Timer, FiresOnTheManualClockWithoutSleepingAndStopsWhenDisabled) {
    auto clock = std::make_shared<ManualClock>();
    HeadlessApplication app(clock);
    Timer timer("Timer2", app, 750, false);
    std::vector<long> firedAt;
    const auto start = clock->Now();
    timer.OnTimer = [&](Control&) {
        firedAt.push_back(
            std::chrono::duration_cast<std::chrono::milliseconds>(clock->Now() - start).count());
        if (firedAt.size() == 3) timer.SetTimerEnabled(false);
    };
    timer.SetTimerEnabled(true);
    for (int i = 0; i < 3; ++i)
        app.HandleMessage();
    EXPECT_EQ(firedAt, (std::vector<long>{750, 1500, 2250}));
    app.ProcessMessages();
    clock->Advance(5000ms);
    app.ProcessMessages();
    EXPECT_EQ(firedAt.size(), 3u);
}

TEST(Timer, SwitchingOnARunningTimerDoesNotRestartItsCount) {
    auto clock = std::make_shared<ManualClock>();
    HeadlessApplication app(clock);
    Timer timer("T", app, 750, true);
    int fired = 0;
    timer.OnTimer = [&](Control&) { ++fired; };
    clock->Advance(500ms);
    timer.SetTimerEnabled(true);
    clock->Advance(250ms);
    app.ProcessMessages();
    EXPECT_EQ(fired, 1);
}

TEST(Application, HintRunsOnEveryChangeIncludingEmpty) {
    HeadlessApplication app;
    std::vector<std::string> seen;
    app.OnHint = [&] { seen.push_back(app.Hint()); };
    app.SetHint("a");
    app.SetHint("a");
    app.SetHint("");
    EXPECT_EQ(seen, (std::vector<std::string>{"a", ""}));
}

TEST(HeadlessApplication, AfterTerminateHandleMessageStillBlocksForARunningTimer) {
    auto clock = std::make_shared<ManualClock>();
    HeadlessApplication app(clock);
    app.Terminate();
    // Nothing to wait for: it returns at once instead of blocking for ever.
    app.HandleMessage();
    Timer timer("Timer1", app, 500, true);
    int fired = 0;
    timer.OnTimer = [&](Control&) { ++fired; };
    // A wait that runs on after the end (a close during a module wait) sleeps until the
    // timer is due rather than returning empty-handed over and over.
    const long blockedBefore = app.BlockedWaits();
    app.HandleMessage();
    EXPECT_EQ(fired, 1);
    EXPECT_EQ(app.BlockedWaits(), blockedBefore + 1);
}

TEST(HeadlessApplication, TerminateWakesAHandleMessageBlockedOnATimer) {
    HeadlessApplication app;
    Timer timer("Timer1", app, 60000, true);
    int fired = 0;
    timer.OnTimer = [&](Control&) { ++fired; };
    std::thread closer([&] {
        // Only once the UI thread sleeps on the timer.
        EXPECT_TRUE(Eventually([&] { return app.BlockedWaits() == 1; }));
        app.Terminate();
    });
    app.HandleMessage();  // returns on Terminate, long before the timer is due
    closer.join();
    EXPECT_EQ(fired, 0);
    EXPECT_TRUE(app.Terminated());
}
