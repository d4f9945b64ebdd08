// The receive handlers and the timed waits: bytes into RxBuffer and the reply flags, the
// 100 ms floor, waits that block on the event loop, and the silent abort.

#include "link/ModuleLink.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

#include "../serial/SerialTestSupport.h"
#include "platform/HeadlessApplication.h"
#include "platform/ScriptedDialogs.h"
#include "platform/SilentAbort.h"

using namespace std::chrono_literals;
using linklayer::ModuleLink;
using platform::HeadlessApplication;
using platform::ManualClock;
using platform::ScriptedDialogs;

namespace {

// The link on the manual clock: waiting jumps the clock instead of sleeping.
struct WaitFixture : ::testing::Test {
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    HeadlessApplication app{clock};
    core::ProgramState state;
    platform::Timer timer1{"Timer1", app, 500, false};
    ModuleLink link{app, state, timer1};

    long ElapsedMs(ManualClock::TimePoint since) {
        return static_cast<long>(
            std::chrono::duration_cast<std::chrono::milliseconds>(clock->Now() - since).count());
    }
};

TEST_F(WaitFixture, TimeOutsNeverRunShorterThan100Ms) {
    struct Case {
        int timeoutMs;
        long waitedMs;
    };
    for (const Case c :
         {Case{50, 100}, Case{0, 100}, Case{100, 100}, Case{500, 500}, Case{3000, 3000}}) {
        const auto start = clock->Now();
        EXPECT_TRUE(link.WaitForBytes(c.timeoutMs, 1)) << c.timeoutMs;
        EXPECT_EQ(ElapsedMs(start), c.waitedMs) << c.timeoutMs;
        EXPECT_FALSE(timer1.TimerEnabled());

        const auto again = clock->Now();
        state.ReplyArrived = false;
        EXPECT_TRUE(link.WaitForReply(c.timeoutMs)) << c.timeoutMs;
        EXPECT_EQ(ElapsedMs(again), c.waitedMs) << c.timeoutMs;
    }
}

TEST_F(WaitFixture, WaitsAlreadySatisfiedReturnAtOnce) {
    state.RxCount = 6;
    const auto start = clock->Now();
    EXPECT_FALSE(link.WaitForBytes(500, 6));
    EXPECT_FALSE(link.WaitForBytes(500, 2));
    state.ReplyArrived = true;
    EXPECT_FALSE(link.WaitForReply(3000));
    EXPECT_EQ(ElapsedMs(start), 0);
    EXPECT_FALSE(state.TimedOut);
    EXPECT_FALSE(timer1.TimerEnabled());
    // The wait leaves ReplyArrived for its caller to clear.
    EXPECT_TRUE(state.ReplyArrived);
}

TEST_F(WaitFixture, AReplyDuringTheWaitEndsItAndTheWaitBlocksMeanwhile) {
    // The reply comes as an event while the wait runs; between events the wait blocks.
    app.Post([this] { state.ReplyArrived = true; });
    state.ReplyArrived = false;
    const long blockedBefore = app.BlockedWaits();
    EXPECT_FALSE(link.WaitForReply(3000));
    EXPECT_EQ(app.BlockedWaits(), blockedBefore);  // the reply was already queued

    state.ReplyArrived = false;
    EXPECT_TRUE(link.WaitForReply(3000));
    // Nothing came: one blocked call until the timer, not a loop of empty passes.
    EXPECT_EQ(app.BlockedWaits(), blockedBefore + 1);
}

TEST_F(WaitFixture, TheTimerThatFiresWithTheReplyStillCountsAsATimeOut) {
    // Both are due in the same pass of the loop: the wait says timed out.
    state.RxCount = 0;
    timer1.OnTimer = [this](platform::Control& sender) {
        state.RxCount = 6;
        link.Timer1Timer(sender);
    };
    EXPECT_TRUE(link.WaitForBytes(500, 6));
    EXPECT_EQ(state.RxCount, 6);
}

TEST_F(WaitFixture, AnAbortInAnotherHandlerEndsThatHandlerOnlyNotTheWait) {
    bool afterAbort = false;
    app.Post([&] {
        throw platform::SilentAbort();
        afterAbort = true;
    });
    app.Post([this] { state.ReplyArrived = true; });
    state.ReplyArrived = false;
    EXPECT_FALSE(link.WaitForReply(3000));
    EXPECT_FALSE(afterAbort);
}

TEST_F(WaitFixture, APortFailureDuringTheWaitEndsTheWaitingOperation) {
    serial::test::FakeMachine machine;
    ScriptedDialogs dialogs;
    serial::TSerial port(app, dialogs, machine.Directory);
    bool restAfterWait = false;
    app.Post([&] { link.Serial1Error(port); });
    platform::Dispatch([&] {
        state.ReplyArrived = false;
        link.WaitForReply(3000);
        restAfterWait = true;
    });
    EXPECT_FALSE(restAfterWait);
    EXPECT_FALSE(timer1.TimerEnabled());
    // The next wait is not haunted by the old failure.
    state.ReplyArrived = true;
    EXPECT_FALSE(link.WaitForReply(3000));
}

TEST_F(WaitFixture, AWaitEndsSilentlyOnceTheApplicationHasEnded) {
    app.Post([this] { app.Terminate(); });
    state.ReplyArrived = false;
    EXPECT_THROW(link.WaitForReply(3000), platform::SilentAbort);
    EXPECT_FALSE(timer1.TimerEnabled());
}

TEST(ModuleLinkFrames, BlocksFillRxBufferFromTheThirdByte) {
    HeadlessApplication app;
    ScriptedDialogs dialogs;
    serial::test::FakeMachine machine;
    serial::TSerial port(app, dialogs, machine.Directory);
    core::ProgramState state;
    platform::Timer timer1{"Timer1", app, 500, false};
    ModuleLink link(app, state, timer1);

    auto frame = [](std::size_t dataBytes) {
        serial::ByteString f{0xFF, 0x00};
        for (std::size_t i = 0; i < dataBytes; ++i)
            f.push_back(static_cast<std::uint8_t>(i + 1));
        return f;
    };
    // 258 bytes: data 1..256 (as bytes) into RxBuffer[0..255].
    link.Serial1Message(port, frame(256));
    EXPECT_TRUE(state.ReplyArrived);
    EXPECT_EQ(state.RxBuffer[0], 1);
    EXPECT_EQ(state.RxBuffer[255], 0);  // 256 as a byte
    // 259 bytes: one extra byte; bytes 3..258 are taken, the last one is lost.
    state.RxBuffer.fill(0xEE);
    link.Serial1Message(port, frame(257));
    EXPECT_EQ(state.RxBuffer[0], 1);
    EXPECT_EQ(state.RxBuffer[255], 0);
    // Shorter frames copy what they have; a bare start and end copies nothing.
    state.RxBuffer.fill(0xEE);
    state.ReplyArrived = false;
    link.Serial1Message(port, frame(3));
    EXPECT_EQ(state.RxBuffer[2], 3);
    EXPECT_EQ(state.RxBuffer[3], 0xEE);
    state.RxBuffer.fill(0xEE);
    link.Serial1Message(port, {0xFF});
    EXPECT_EQ(state.RxBuffer[0], 0xEE);
    EXPECT_TRUE(state.ReplyArrived);
    EXPECT_EQ(state.RxCount, 0);  // message mode leaves RxCount alone
}

// Normal-mode bytes through a real port on a pty.
struct RxFixture : ::testing::Test {
    void SetUp() override {
        ASSERT_EQ(machine.Publish("brio0", module.SlavePath), 1);
        port.SetBaudrate(57600);
        port.SetDataBits(serial::d8bit);
        port.SetActive(true);
        ASSERT_TRUE(port.Active());
    }
    // Sends bytes from the module's side and waits until the port has them queued.
    void Arrive(const std::vector<std::uint8_t>& bytes) {
        module.Send(bytes);
        const auto until = std::chrono::steady_clock::now() + 5s;
        while (port.RxWaiting() < static_cast<std::int32_t>(bytes.size()) &&
               std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(1ms);
        ASSERT_EQ(port.RxWaiting(), static_cast<std::int32_t>(bytes.size()));
    }
    serial::test::FakeMachine machine;
    serial::test::Pty module;
    HeadlessApplication app;
    ScriptedDialogs dialogs;
    // No OnRxData: the test calls the handler itself, so it sees exactly one call.
    serial::TSerial port{app, dialogs, machine.Directory};
    core::ProgramState state;
    platform::Timer timer1{"Timer1", app, 500, false};
    ModuleLink link{app, state, timer1};
};

TEST_F(RxFixture, OneCallTakesEveryQueuedByteAndMoreThanAwaitedAreKept) {
    state.RxCount = 0;
    state.CaptureOn = true;
    Arrive({1, 2, 3, 4, 5, 6, 7, 8});
    link.Serial1RxData(port);
    EXPECT_EQ(state.RxCount, 8);
    EXPECT_EQ(state.RxBuffer[7], 8);
    EXPECT_EQ(state.LastByte, 8);
    EXPECT_TRUE(state.ReplyArrived);
    EXPECT_EQ(port.RxWaiting(), 0);
    EXPECT_FALSE(link.WaitForBytes(500, 6));
}

TEST_F(RxFixture, WithoutCaptureEveryByteResetsTheCountButStillCountsAsAReply) {
    state.RxCount = 5;
    state.CaptureOn = false;
    state.ReplyArrived = false;
    Arrive({0x41, 0x42});
    link.Serial1RxData(port);
    EXPECT_EQ(state.RxCount, 0);
    EXPECT_TRUE(state.ReplyArrived);
    EXPECT_EQ(state.LastByte, 0x42);
}

TEST_F(RxFixture, CaptureStopsAtTheBufferEndAndKeepsTheFirstBytes) {
    state.RxCount = 0;
    state.CaptureOn = true;
    std::vector<std::uint8_t> many(300);
    for (std::size_t i = 0; i < many.size(); ++i)
        many[i] = static_cast<std::uint8_t>(i * 7 + 1);
    Arrive(many);
    link.Serial1RxData(port);
    EXPECT_EQ(state.RxCount, 256);
    for (std::size_t i = 0; i < 7; ++i)
        EXPECT_EQ(state.RxBuffer[i], many[i]);
    EXPECT_EQ(state.RxBuffer[255], many[255]);
    EXPECT_EQ(state.LastByte, many[299]);
}

TEST_F(RxFixture, IdentifyDropsStaleBytesAndReadsTheSixByteReply) {
    link.Attach(port);
    state.CaptureOn = false;
    state.RxCount = 3;
    Arrive({0x99, 0x98});  // left over from earlier: thrown away before 'S' goes out
    std::vector<std::uint8_t> sent;
    std::thread moduleSide([&] {
        sent = module.Receive(1, 3000);
        if (sent == std::vector<std::uint8_t>{0x53})
            module.Send({0x00, 0x08, 0x00, 0x00, 0x01, 0x00});
    });
    const auto reply = link.Identify();
    moduleSide.join();
    EXPECT_EQ(sent, std::vector<std::uint8_t>{0x53});
    ASSERT_TRUE(reply.has_value());
    EXPECT_EQ(reply->MemorySize, 524288);
    EXPECT_EQ(reply->PageSize, 256);
    EXPECT_EQ(state.RxCount, 6);
    EXPECT_EQ(state.RxBuffer[1], 0x08);
    EXPECT_TRUE(state.CaptureOn);  // identify leaves capturing on
}

TEST_F(RxFixture, IdentifyOfASilentModuleTimesOut) {
    link.Attach(port);
    EXPECT_FALSE(link.Identify().has_value());
    EXPECT_EQ(module.Receive(2, 200), std::vector<std::uint8_t>{0x53});
}

}  // namespace
