// The silent abort ends the operation that raised it at the nearest place where an event
// entered the program, and nowhere else.

#include "platform/SilentAbort.h"

#include <gtest/gtest.h>

#include <thread>

#include "platform/Controls.h"
#include "platform/HeadlessApplication.h"
#include "platform/Timer.h"

using namespace platform;

namespace {

TEST(SilentAbort, EndsTheEventThatRaisedItAndTheLoopRunsOn) {
    auto clock = std::make_shared<ManualClock>();
    HeadlessApplication app(clock);
    std::vector<std::string> ran;
    // A posted call, a timer tick and a hand-over each end where they entered.
    app.Post([&] {
        ran.push_back("posted");
        throw SilentAbort();
    });
    Timer timer("Timer1", app, 100, true);
    timer.OnTimer = [&](Control&) {
        ran.push_back("tick");
        timer.SetTimerEnabled(false);
        throw SilentAbort();
    };
    bool handedOverReturned = false;
    std::thread other([&] {
        handedOverReturned = app.Synchronize([&] {
            ran.push_back("handed over");
            throw SilentAbort();
        });
    });
    while (ran.size() < 3)
        EXPECT_NO_THROW(app.HandleMessage());
    other.join();
    EXPECT_EQ(ran.size(), 3u);
    // The caller of a hand-over that ended in an abort is released, and told it ran.
    EXPECT_TRUE(handedOverReturned);
    app.Post([&] { ran.push_back("after"); });
    app.ProcessMessages();
    EXPECT_EQ(ran.back(), "after");
}

TEST(SilentAbort, ACodeSetValueRunsTheHandlerWhoseAbortReachesTheCode) {
    // Setting a value from code is no dispatch point: the abort ends the operation that
    // set it, as the event rule makes the handler part of it.
    HeadlessApplication app;
    CheckBox box("Box", nullptr, {0, 0, 10, 10}, "x");
    box.OnClick = [](Control&) { throw SilentAbort(); };
    bool rest = false;
    Dispatch([&] {
        box.SetChecked(true);
        rest = true;
    });
    EXPECT_FALSE(rest);
    EXPECT_TRUE(box.Checked());
}

TEST(SilentAbort, AWaitStepRaisesItOnceTheApplicationHasEnded) {
    auto clock = std::make_shared<ManualClock>();
    HeadlessApplication app(clock);
    int steps = 0;
    app.Post([&] { app.Terminate(); });
    EXPECT_THROW(
        for (;;) {
            WaitStep(app);
            ++steps;
        },
        SilentAbort);
    EXPECT_EQ(steps, 0);
    EXPECT_THROW(AbortIfTerminated(app), SilentAbort);
}

}  // namespace
