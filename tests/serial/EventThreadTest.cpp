// The event thread over real pseudo-terminals: hand-overs to the UI thread, message mode,
// the close handshake, destruction with a hand-over pending, and a device that vanishes.

#include "serial/TEventThread.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <atomic>
#include <condition_variable>
#include <memory>

#include "SerialTestSupport.h"
#include "platform/HeadlessApplication.h"
#include "platform/ScriptedDialogs.h"
#include "platform/SilentAbort.h"
#include "serial/TSerial.h"

namespace serial::test {
namespace {

using namespace std::chrono_literals;

double CpuSeconds() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

class ThreadFixture : public ::testing::Test {
protected:
    ThreadFixture() {
        Serial = std::make_unique<TSerial>(App, Dialogs, Machine.Directory, Sys);
        Serial->SetPort(static_cast<sPorts>(Machine.Publish("module", Line.SlavePath)));
        Serial->SetDataBits(d8bit);
        Serial->SetNotifyErrors(neEvent);
        Serial->OnError = [this](TSerial& s) { Errors.push_back(s.ErrorCode()); };
    }
    // Handlers capture locals of the test: the component, whose destruction still runs
    // pending hand-overs, must go before them.
    struct Closer {
        std::unique_ptr<TSerial>& Serial;
        ~Closer() { Serial.reset(); }
    };
    void Open() {
        Serial->SetActive(true);
        ASSERT_TRUE(Serial->Active());
    }
    // Waits, without running events, until the event thread has handed a call over.
    bool HandOverQueued() {
        const auto until = std::chrono::steady_clock::now() + 3s;
        while (App.PendingCalls() == 0) {
            if (std::chrono::steady_clock::now() >= until) return false;
            std::this_thread::sleep_for(1ms);
        }
        return true;
    }
    // Runs the UI thread for a while, as the program's waits do.
    void PumpFor(std::chrono::milliseconds time) {
        const auto until = std::chrono::steady_clock::now() + time;
        while (std::chrono::steady_clock::now() < until) {
            App.ProcessMessages();
            std::this_thread::sleep_for(1ms);
        }
    }

    platform::HeadlessApplication App;
    platform::ScriptedDialogs Dialogs;
    FakeMachine Machine;
    Pty Line;
    ScriptedSysCalls Sys;
    std::vector<int> Errors;
    std::unique_ptr<TSerial> Serial;
};

TEST_F(ThreadFixture, ReceivedBytesReachAHandlerOnTheUiThreadWhileItBlocksInHandleMessage) {
    ByteString got;
    bool offUiThread = false;
    Serial->OnRxData = [&](TSerial& s) {
        offUiThread |= !App.IsUiThread();
        std::uint8_t b;
        while (s.ReadByte(b) == 1)
            got.push_back(b);
    };
    Closer closer{Serial};
    Open();
    bool timedOut = false;
    const int guard = App.StartTimer(3000, [&] { timedOut = true; });
    std::thread sender([this] {
        std::this_thread::sleep_for(30ms);
        Line.Send({0x10, 0x20, 0x30});
    });
    while (got.size() < 3 && !timedOut)
        App.HandleMessage();
    sender.join();
    App.StopTimer(guard);
    EXPECT_EQ(got, (ByteString{0x10, 0x20, 0x30}));
    EXPECT_FALSE(offUiThread);
    EXPECT_GT(App.BlockedWaits(), 0);
    EXPECT_TRUE(Errors.empty());
}

TEST_F(ThreadFixture, ModuleBlockArrivesAsOneFrameWithItsTrailerBytesTakenAsData) {
    std::vector<ByteString> frames;
    bool offUiThread = false;
    Serial->SetRxEventMode(rxMessage);
    Serial->SetMessageStartChar(0xFF);
    Serial->SetMessageEndChar(0x00);
    Serial->SetMessageAppendCount(256);
    Serial->OnMessage = [&](TSerial&, const ByteString& frame) {
        offUiThread |= !App.IsUiThread();
        frames.push_back(frame);
    };
    Closer closer{Serial};
    Open();
    ByteString block;
    for (int i = 0; i < 256; ++i)
        block.push_back(static_cast<std::uint8_t>(255 - i));
    ByteString wire{0x05, 0xFF, 0x00};
    wire.insert(wire.end(), block.begin(), block.end());
    Line.Send(ByteString(wire.begin(), wire.begin() + 100));
    std::this_thread::sleep_for(20ms);
    Line.Send(ByteString(wire.begin() + 100, wire.end()));
    ASSERT_TRUE(PumpUntil(App, [&] { return !frames.empty(); }));
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].size(), 258u);
    EXPECT_EQ(ByteString(frames[0].begin() + 2, frames[0].end()), block);
    EXPECT_FALSE(offUiThread);
}

TEST_F(ThreadFixture, AReplyRightAfterTheLastBlockReachesOnRxDataNotTheFramer) {
    // The owner takes the last block, switches back to normal mode and sends its next
    // command; a quick module answers before the event thread has left its pass over the
    // framed bytes. That answer is a normal reply.
    std::vector<ByteString> frames;
    ByteString normal;
    Serial->SetMessageStartChar(0xFF);
    Serial->SetMessageEndChar(0x00);
    Serial->SetMessageAppendCount(4);
    Serial->OnRxData = ReadAllInto(normal);
    Serial->OnMessage = [&](TSerial& s, const ByteString& frame) {
        frames.push_back(frame);
        s.SetRxEventMode(rxNormal);
        // The answer is queued before the event thread reads on.
        Line.Send({0x41, 0xFF, 0x42});
        PumpUntil(App, [&] { return s.RxWaiting() == 3; });
    };
    Serial->SetRxEventMode(rxMessage);
    Closer closer{Serial};
    Open();
    Line.Send({0xFF, 0x00, 1, 2, 3, 4});
    ASSERT_TRUE(PumpUntil(App, [&] { return normal.size() == 3; }));
    EXPECT_EQ(normal, (ByteString{0x41, 0xFF, 0x42}));
    EXPECT_EQ(frames.size(), 1u);
}

TEST_F(ThreadFixture, BytesThatCameTogetherAreReadAtOnceAndAModeSwitchAppliesToTheRest) {
    // Two module blocks and a reply in one burst: the thread reads what is there in one
    // call, not byte by byte; the owner switches to normal mode after the first block, and
    // the rest of the batch (the second block and the reply) is normal mode's at once,
    // without waiting for more bytes to come.
    std::atomic<int> reads{0};
    Sys.OnRead = [&reads] {
        ++reads;
        return 0;
    };
    std::vector<ByteString> frames;
    ByteString normal;
    int readsAtFirstFrame = -1;
    Serial->SetMessageStartChar(0xFF);
    Serial->SetMessageEndChar(0x00);
    Serial->SetMessageAppendCount(256);
    Serial->OnRxData = ReadAllInto(normal);
    Serial->OnMessage = [&](TSerial& s, const ByteString& frame) {
        frames.push_back(frame);
        readsAtFirstFrame = reads;
        s.SetRxEventMode(rxNormal);
    };
    Serial->SetRxEventMode(rxMessage);
    Closer closer{Serial};
    Open();
    ByteString block{0xFF, 0x00};
    for (int i = 0; i < 256; ++i)
        block.push_back(static_cast<std::uint8_t>(i));
    ByteString burst = block;
    burst.insert(burst.end(), block.begin(), block.end());
    burst.insert(burst.end(), {0x41, 0x42, 0x43});
    Line.Send(std::vector<std::uint8_t>(burst.begin(), burst.end()));
    ASSERT_TRUE(PumpUntil(App, [&] { return normal.size() == 258 + 3; })) << normal.size();
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0], block);
    EXPECT_EQ(ByteString(normal.begin(), normal.begin() + 258), block);
    EXPECT_EQ(ByteString(normal.end() - 3, normal.end()), (ByteString{0x41, 0x42, 0x43}));
    // However the terminal cut the burst, far fewer reads than bytes.
    EXPECT_GE(readsAtFirstFrame, 1);
    EXPECT_LT(readsAtFirstFrame, 20);
    EXPECT_TRUE(Errors.empty());
}

TEST_F(ThreadFixture, FrameCutOffByModeSwitchAndReopenIsFinishedByTheNextMessageBytes) {
    std::vector<ByteString> frames;
    ByteString normal;
    Serial->SetMessageStartChar(0xFF);
    Serial->SetMessageEndChar(0x00);
    Serial->SetMessageAppendCount(10);
    Serial->OnMessage = [&](TSerial&, const ByteString& frame) { frames.push_back(frame); };
    Serial->OnRxData = ReadAllInto(normal);
    Serial->SetRxEventMode(rxMessage);
    Closer closer{Serial};
    Open();
    Line.Send({0xFF, 0x00, 1, 2, 3, 4});
    ASSERT_TRUE(PumpUntil(App, [&] { return Serial->RxWaiting() == 0; }));
    PumpFor(30ms);
    Serial->SetRxEventMode(rxNormal);
    Line.Send({0xFF, 0x00, 0xFF});
    ASSERT_TRUE(PumpUntil(App, [&] { return normal.size() == 3; }));
    Serial->SetActive(false);
    Serial->SetActive(true);
    Serial->SetRxEventMode(rxMessage);
    Line.Send({0xFF, 6, 7, 8, 9, 10, 11, 12});
    ASSERT_TRUE(PumpUntil(App, [&] { return !frames.empty(); }));
    PumpFor(30ms);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0], (ByteString{0xFF, 0x00, 1, 2, 3, 4, 0xFF, 6, 7, 8, 9, 10}));
}

// Bytes that the handler leaves in the queue come again only with the next receive event;
// bytes that arrive while a handler runs are a new event, even when the queue then holds as
// many bytes as it did when the event came.
struct LeftoverCase {
    const char* Name;
    ByteString First;
    int TakeFirst;           // bytes the first handler takes; -1 = all
    ByteString DuringFirst;  // sent while the first handler runs
    int EventsBeforeMore;
    ByteString GotBeforeMore;
    ByteString More;  // sent after a quiet spell
    ByteString GotAtEnd;
};

void PrintTo(const LeftoverCase& c, std::ostream* os) {
    *os << c.Name;
}

class LeftoverBytes : public ThreadFixture, public ::testing::WithParamInterface<LeftoverCase> {};

TEST_P(LeftoverBytes, RaiseEventsOnlyForNewBytes) {
    const LeftoverCase& c = GetParam();
    ByteString got;
    int calls = 0;
    Serial->OnRxData = [&](TSerial& s) {
        ++calls;
        std::uint8_t b;
        for (int taken = 0; (calls > 1 || taken != c.TakeFirst) && s.ReadByte(b) == 1; ++taken)
            got.push_back(b);
        if (calls == 1 && !c.DuringFirst.empty()) {
            const int want = s.RxWaiting() + static_cast<int>(c.DuringFirst.size());
            Line.Send(c.DuringFirst);
            const auto until = std::chrono::steady_clock::now() + 2s;
            while (s.RxWaiting() != want && std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for(1ms);
        }
    };
    Closer closer{Serial};
    Open();
    Line.Send(c.First);
    PumpUntil(App, [&] { return calls >= c.EventsBeforeMore && got == c.GotBeforeMore; });
    PumpFor(150ms);
    EXPECT_EQ(calls, c.EventsBeforeMore);
    EXPECT_EQ(got, c.GotBeforeMore);
    if (!c.More.empty()) Line.Send(c.More);
    EXPECT_TRUE(PumpUntil(App, [&] { return got == c.GotAtEnd; }));
    EXPECT_TRUE(Errors.empty());
}

const LeftoverCase LeftoverCases[] = {
    {"ByteLandingWhileTheHandlerRunsIsANewEvent",
     {0x11},
     -1,
     {0x22},
     2,
     {0x11, 0x22},
     {},
     {0x11, 0x22}},
    {"TwoBytesLandingWhileTheHandlerRunsAreANewEvent",
     {1, 2},
     -1,
     {3, 4},
     2,
     {1, 2, 3, 4},
     {},
     {1, 2, 3, 4}},
    {"LeftBytesWaitForTheNextByte", {1, 2, 3}, 1, {}, 1, {1}, {4}, {1, 2, 3, 4}},
    {"LeftBytesAndANewOneRaiseOneMoreEvent", {1, 2, 3}, 1, {4}, 2, {1, 2, 3, 4}, {}, {1, 2, 3, 4}},
};

INSTANTIATE_TEST_SUITE_P(Receive, LeftoverBytes, ::testing::ValuesIn(LeftoverCases),
                         [](const auto& p) { return std::string(p.param.Name); });

TEST_F(ThreadFixture, ByteArrivingAfterTheUiThreadTookSomeLeftBytesRaisesAnEvent) {
    Closer closer{Serial};
    Open();
    // No handler yet: the bytes stay queued and the thread waits for new ones.
    Line.Send({1, 2, 3});
    ASSERT_TRUE(PumpUntil(App, [&] { return Serial->RxWaiting() == 3; }));
    PumpFor(50ms);
    // The UI thread takes two of them itself, as a conversation does before its command;
    // then one more byte comes, which leaves fewer bytes queued than were left before.
    std::uint8_t b;
    ASSERT_EQ(Serial->ReadByte(b), 1);
    ASSERT_EQ(Serial->ReadByte(b), 1);
    ByteString got;
    Serial->OnRxData = [&](TSerial& s) {
        while (s.ReadByte(b) == 1)
            got.push_back(b);
    };
    Line.Send({4});
    EXPECT_TRUE(PumpUntil(App, [&] { return got == (ByteString{3, 4}); }));
}

TEST_F(ThreadFixture, QuickOpensAndClosesKeepTheThreadInStepWithThePort) {
    // A port scan opens and closes one device after the other at once: the thread must
    // never serve a port that has been closed under it, nor see the next one half set up.
    Pty other;
    const auto first = Serial->Port();
    const auto second = static_cast<sPorts>(Machine.Publish("second", other.SlavePath));
    ByteString got;
    Serial->OnRxData = ReadAllInto(got);
    Closer closer{Serial};
    for (int i = 0; i < 300; ++i) {
        Serial->SetPort(i % 2 == 0 ? first : second);
        Serial->SetActive(true);
        ASSERT_TRUE(Serial->Active());
        Serial->SetActive(false);
    }
    Serial->SetPort(second);
    Open();
    other.Send({5});
    EXPECT_TRUE(PumpUntil(App, [&] { return got == ByteString{5}; }));
    EXPECT_TRUE(Errors.empty());
    EXPECT_TRUE(Dialogs.Shown.empty());
}

TEST_F(ThreadFixture, MessageModeWithoutHandlerLeavesTheBytesQueuedWithoutSpinning) {
    int rxData = 0;
    Serial->OnRxData = [&](TSerial&) { ++rxData; };
    Serial->SetRxEventMode(rxMessage);
    Closer closer{Serial};
    Open();
    Line.Send({0xFF, 1, 2, 3});
    ASSERT_TRUE(PumpUntil(App, [&] { return Serial->RxWaiting() == 4; }));
    const double cpu = CpuSeconds();
    PumpFor(300ms);
    EXPECT_LT(CpuSeconds() - cpu, 0.15);
    EXPECT_EQ(Serial->RxWaiting(), 4);
    EXPECT_EQ(rxData, 0);
    // Setting the handler later takes them with the next bytes.
    std::vector<ByteString> frames;
    Serial->SetMessageStartChar(0xFF);
    Serial->SetMessageEndChar(0x03);
    Serial->OnMessage = [&](TSerial&, const ByteString& frame) { frames.push_back(frame); };
    Line.Send({9});
    ASSERT_TRUE(PumpUntil(App, [&] { return !frames.empty(); }));
    EXPECT_EQ(frames[0], (ByteString{0xFF, 1, 2, 3}));
}

TEST_F(ThreadFixture, MessageModeWithoutHandlerHoldsABoundedAmountAndLeavesTheRestInTheLine) {
    // A line that never stops sending while nobody frames: the component takes a bounded
    // amount, the rest stays in the terminal until its buffers are full.
    Serial->SetRxEventMode(rxMessage);
    Closer closer{Serial};
    Open();
    const std::vector<std::uint8_t> chunk(4096, 0x55);
    std::size_t sent = 0;
    // Sending ends once the line has taken nothing for a while: full.
    const auto until = std::chrono::steady_clock::now() + 1500ms;
    auto lastTaken = std::chrono::steady_clock::now();
    while (sent < (1u << 20) && std::chrono::steady_clock::now() < until &&
           std::chrono::steady_clock::now() - lastTaken < 200ms) {
        const ssize_t n = ::write(Line.Master, chunk.data(), chunk.size());
        if (n > 0) {
            sent += static_cast<std::size_t>(n);
            lastTaken = std::chrono::steady_clock::now();
        } else {
            PumpFor(2ms);
        }
    }
    PumpFor(100ms);
    EXPECT_LT(sent, 1u << 20);
    // What the component holds plus the terminal's own read queue.
    EXPECT_LE(Serial->RxWaiting(), 16384 + 4096);
    EXPECT_GT(Serial->RxWaiting(), 0);
    const double cpu = CpuSeconds();
    PumpFor(300ms);
    EXPECT_LT(CpuSeconds() - cpu, 0.15);
    EXPECT_TRUE(Errors.empty());
}

TEST_F(ThreadFixture, WrittenBytesEndInATransmitEmptyEvent) {
    int empty = 0;
    Serial->OnTxEmpty = [&](TSerial&) { ++empty; };
    Closer closer{Serial};
    Open();
    Serial->WriteByte(1);
    Serial->WriteByte(2);
    EXPECT_TRUE(PumpUntil(App, [&] { return empty >= 1; }));
}

TEST_F(ThreadFixture, CloseWithAHandOverPendingRunsItAndReturns) {
    int calls = 0;
    Serial->SetNotifyErrors(neNone);
    Serial->OnRxData = [&](TSerial& s) {
        ++calls;
        std::uint8_t b;
        while (s.ReadByte(b) == 1) {
        }
    };
    Closer closer{Serial};
    Open();
    Line.Send({1});
    // The thread is now waiting for the UI thread, which does not pump.
    ASSERT_TRUE(HandOverQueued());
    const auto start = std::chrono::steady_clock::now();
    Serial->SetActive(false);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 700ms);
    EXPECT_FALSE(Serial->Active());
    EXPECT_EQ(calls, 1);
    // The thread lives on and serves the next open.
    Open();
    Line.Send({2});
    EXPECT_TRUE(PumpUntil(App, [&] { return calls == 2; }));
}

TEST_F(ThreadFixture, DestructionWithAHandOverPendingDoesNotDeadlock) {
    int calls = 0;
    Serial->SetNotifyErrors(neNone);
    Serial->OnRxData = [&](TSerial&) { ++calls; };
    Open();
    Line.Send({1, 2, 3});
    EXPECT_TRUE(HandOverQueued());
    const auto start = std::chrono::steady_clock::now();
    Serial.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1500ms);
    EXPECT_EQ(calls, 1);
}

TEST_F(ThreadFixture, DestructionOfAComponentThatNeverOpenedIsImmediate) {
    auto other = std::make_unique<TSerial>(App, Dialogs, Machine.Directory, Sys);
    const auto start = std::chrono::steady_clock::now();
    other.reset();
    // The thread idles without a port: nothing to wait for, no close handshake.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 500ms);
}

TEST_F(ThreadFixture, OtherSideHangingUpIsReportedOnceAndClosesThePortWhichOpensAgain) {
    ByteString got;
    Serial->OnRxData = ReadAllInto(got);
    Closer closer{Serial};
    Open();
    Line.CloseMaster();
    ASSERT_TRUE(PumpUntil(App, [&] { return !Errors.empty(); }));
    const double cpu = CpuSeconds();
    PumpFor(300ms);
    EXPECT_LT(CpuSeconds() - cpu, 0.15);  // no thread spinning on the hung-up tty
    EXPECT_EQ(Errors, std::vector<int>{EIO});
    // The dead line is closed at once.
    EXPECT_FALSE(Serial->Active());

    Pty fresh;
    Serial->SetPort(static_cast<sPorts>(Machine.Publish("fresh", fresh.SlavePath)));
    Open();
    fresh.Send({7});
    EXPECT_TRUE(PumpUntil(App, [&] { return got == ByteString{7}; }));
    Serial->WriteByte(8);
    Serial->Flush();
    EXPECT_EQ(fresh.Receive(1), ByteString{8});
    EXPECT_EQ(Errors, std::vector<int>{EIO});
}

TEST_F(ThreadFixture, FailingEventWaitIsReportedOnceAndTheLoopGoesOn) {
    ByteString got;
    Serial->OnRxData = ReadAllInto(got);
    // The program's own error handler aborts by throwing: that ends only the handler.
    Serial->OnError = [this](TSerial& s) {
        Errors.push_back(s.ErrorCode());
        throw std::runtime_error("abort");
    };
    Closer closer{Serial};
    Open();
    // The wait in which the thread sits now is past the seam; the next three fail.
    Sys.Fail(ScriptedSysCalls::OpPoll, ENOMEM, 3);
    Line.Send({0x31});
    ASSERT_TRUE(PumpUntil(App, [&] { return got == ByteString{0x31}; }));
    // This byte reaches the handler only once the thread has gone through every failed
    // wait, each followed by its pause: whatever those failures report is in by then.
    Line.Send({0x33});
    EXPECT_TRUE(PumpUntil(App, [&] { return got == (ByteString{0x31, 0x33}); }));
    EXPECT_EQ(Errors, std::vector<int>{ENOMEM});
}

// A handler that the thread handed over closes the port, or changes a setting that reopens
// it. The thread is waiting for that very handler, so the close must not wait for the
// thread, and the thread must not touch a descriptor that is gone.
struct HandlerCase {
    const char* Name;
    enum Trigger { RxData, Message, Error } From;
    bool Reopen;
};

class HandlerClosing : public ThreadFixture, public ::testing::WithParamInterface<HandlerCase> {};

TEST_P(HandlerClosing, ReturnsWithoutWaitingForItsOwnThreadAndLeavesAWorkingPort) {
    const HandlerCase& c = GetParam();
    int acted = 0;
    auto act = [&](TSerial& s) {
        if (acted++ > 0) return;
        if (c.Reopen)
            s.SetBaudrate(s.Baudrate() == 9600 ? 19200 : 9600);
        else
            s.SetActive(false);
    };
    ByteString got;
    std::vector<ByteString> frames;
    Serial->OnRxData = [&](TSerial& s) {
        ReadAllInto(got)(s);
        if (c.From == HandlerCase::RxData) act(s);
    };
    Serial->SetMessageStartChar(2);
    Serial->SetMessageEndChar(3);
    Serial->OnMessage = [&](TSerial& s, const ByteString& frame) {
        frames.push_back(frame);
        act(s);
    };
    Serial->OnError = [&](TSerial& s) {
        Errors.push_back(s.ErrorCode());
        Sys.Clear();
        act(s);
    };
    if (c.From == HandlerCase::Message) Serial->SetRxEventMode(rxMessage);
    Closer closer{Serial};
    Open();
    if (c.From == HandlerCase::Error) {
        // The thread's next event wait fails; the byte wakes it from the present one.
        Serial->OnRxData = nullptr;
        Sys.FailAlways(ScriptedSysCalls::OpPoll, ENOMEM);
    }
    Line.Send({2, 0x41, 3});
    ASSERT_TRUE(PumpUntil(App, [&] { return acted > 0; }));
    EXPECT_EQ(Serial->ThreadWaitsGivenUp(), 0);
    EXPECT_EQ(Serial->Active(), c.Reopen);
    if (!c.Reopen) Open();

    // The port works in both directions, served by a thread.
    Serial->SetRxEventMode(rxNormal);
    Serial->OnRxData = ReadAllInto(got);
    Line.Send({0x77});
    EXPECT_TRUE(PumpUntil(App, [&] { return !got.empty() && got.back() == 0x77; }));
    Serial->WriteByte(0x55);
    Serial->Flush();
    EXPECT_EQ(Line.Receive(1), ByteString{0x55});
    Serial->SetActive(false);
    EXPECT_EQ(Serial->ThreadWaitsGivenUp(), 0);
    EXPECT_EQ(Sys.BadDescriptors(), 0);
    EXPECT_EQ(Errors, c.From == HandlerCase::Error ? std::vector<int>{ENOMEM} : std::vector<int>{});
    EXPECT_TRUE(Dialogs.Shown.empty());
}

const HandlerCase HandlerCases[] = {
    {"RxDataCloses", HandlerCase::RxData, false},   {"RxDataReopens", HandlerCase::RxData, true},
    {"MessageCloses", HandlerCase::Message, false}, {"MessageReopens", HandlerCase::Message, true},
    {"ErrorCloses", HandlerCase::Error, false},     {"ErrorReopens", HandlerCase::Error, true},
};

INSTANTIATE_TEST_SUITE_P(Cases, HandlerClosing, ::testing::ValuesIn(HandlerCases),
                         [](const auto& p) { return std::string(p.param.Name); });

TEST_F(ThreadFixture, CloseThatLandsWhileTheThreadReadsReportsNothing) {
    // The thread's next read is held until the close has begun (it drops RTS just before
    // it clears Active), and then fails as a read of a released descriptor would.
    std::mutex mutex;
    std::condition_variable changed;
    bool armed = true, reading = false, closing = false;
    const auto ui = std::this_thread::get_id();
    Sys.OnRead = [&]() -> int {
        if (std::this_thread::get_id() == ui) return 0;
        std::unique_lock<std::mutex> lock(mutex);
        if (!armed) return 0;
        reading = true;
        changed.notify_all();
        changed.wait(lock, [&] { return closing; });
        armed = false;
        return EBADF;
    };
    Sys.OnIoctl = [&](unsigned long request, void* argument) {
        if (request != TIOCMBIC || (*static_cast<int*>(argument) & TIOCM_RTS) == 0) return;
        std::lock_guard<std::mutex> lock(mutex);
        closing = true;
        changed.notify_all();
    };
    std::vector<ByteString> frames;
    Serial->SetMessageStartChar(2);
    Serial->SetMessageEndChar(3);
    Serial->OnMessage = [&](TSerial&, const ByteString& frame) { frames.push_back(frame); };
    Serial->SetRxEventMode(rxMessage);
    Closer closer{Serial};
    Open();
    Line.Send({2, 0x41});
    ASSERT_TRUE(PumpUntil(App, [&] {
        std::lock_guard<std::mutex> lock(mutex);
        return reading;
    }));
    Serial->SetActive(false);
    EXPECT_TRUE(Errors.empty());
    EXPECT_TRUE(Dialogs.Shown.empty());
    EXPECT_EQ(Serial->ThreadWaitsGivenUp(), 0);
    // The next open reads on.
    Open();
    Line.Send({3});
    EXPECT_TRUE(PumpUntil(App, [&] { return !frames.empty(); }));
    EXPECT_TRUE(Errors.empty());
}

TEST_F(ThreadFixture, ManyOpensAndClosesWhileFramesStreamInReportNoError) {
    std::vector<ByteString> frames;
    Serial->SetMessageStartChar(2);
    Serial->SetMessageEndChar(3);
    Serial->OnMessage = [&](TSerial&, const ByteString& frame) { frames.push_back(frame); };
    Serial->SetRxEventMode(rxMessage);
    Closer closer{Serial};
    std::atomic<bool> stop{false};
    std::thread sender([&] {
        const std::uint8_t frame[] = {2, 0x41, 0x42, 3};
        while (!stop) {
            [[maybe_unused]] const ssize_t n = ::write(Line.Master, frame, sizeof frame);
            std::this_thread::sleep_for(100us);
        }
    });
    for (int round = 0; round < 400; ++round) {
        Serial->SetActive(true);
        ASSERT_TRUE(Serial->Active());
        App.ProcessMessages();
        Serial->SetActive(false);
    }
    // The frames still come through.
    Open();
    EXPECT_TRUE(PumpUntil(App, [&] { return !frames.empty(); }));
    Serial->SetActive(false);
    stop = true;
    sender.join();
    EXPECT_TRUE(Errors.empty());
    EXPECT_TRUE(Dialogs.Shown.empty());
    EXPECT_EQ(Serial->ThreadWaitsGivenUp(), 0);
    EXPECT_EQ(Sys.BadDescriptors(), 0);
}

TEST_F(ThreadFixture, WriteFromAHandlerRunWhileAWriteWaitsForRoomGoesAfterIt) {
    Closer closer{Serial};
    Open();
    Sys.SetFull(true);
    // Runs inside the first write's wait, once the queue has room again.
    App.Post([&] {
        Sys.SetFull(false);
        Serial->WriteByte(0x22);
        Serial->WriteByte(0x33);
    });
    Serial->WriteByte(0x11);
    Serial->Flush();
    Serial->WriteByte(0x44);
    Serial->Flush();
    EXPECT_EQ(Line.Receive(4), (ByteString{0x11, 0x22, 0x33, 0x44}));
    EXPECT_TRUE(Errors.empty());
}

TEST_F(ThreadFixture, WaitForRoomEndsThroughTheSilentAbortOnceTheApplicationHasEnded) {
    Closer closer{Serial};
    Open();
    Sys.SetFull(true);
    App.Post([&] { App.Terminate(); });
    Serial->WriteByte(0x11);
    EXPECT_THROW(Serial->Flush(), platform::SilentAbort);
    // The aborted byte is gone with its operation; the port still writes.
    Sys.SetFull(false);
    Serial->WriteByte(0x12);
    Serial->Flush();
    EXPECT_EQ(Line.Receive(2, 300), ByteString{0x12});
    EXPECT_TRUE(Errors.empty());
}

}  // namespace
}  // namespace serial::test
