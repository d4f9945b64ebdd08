// The link's exchanges and their timed waits, with the module's side played in process on
// the manual clock (a wait jumps the clock instead of sleeping): what comes in time is
// returned when it comes, nothing in time is an empty answer once the time is up, an answer
// from before does not count, and a port failure or the application's end ends the waiting
// operation. Then the receive handler and the identify on a real port.

#include "link/ModuleLink.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <stop_token>
#include <thread>
#include <vector>

#include "../serial/SerialTestSupport.h"
#include "InProcessPort.h"
#include "platform/HeadlessApplication.h"
#include "platform/ScriptedDialogs.h"
#include "platform/SilentAbort.h"

using namespace std::chrono_literals;
using linklayer::ModuleLink;
using platform::HeadlessApplication;
using platform::ManualClock;
using platform::ScriptedDialogs;
using ReadAnswer = linklayer::ModuleLink::ReadAnswer;

namespace {

using Bytes = std::vector<std::uint8_t>;

// The module's side of the line, from a script: after the program has sent so many bytes,
// these bytes come back, so many milliseconds later.
class ScriptedModule : public linklayer::test::InProcessPort {
public:
    using InProcessPort::InProcessPort;

    struct Answer {
        std::size_t AfterSent = 1;
        Bytes Data;
        int DelayMs = 0;
    };
    std::deque<Answer> Script;
    // Bytes that come while the program is still sending: sending runs the event loop
    // when the port's queue is full, and they reach the program there.
    Bytes DuringSend;
    Bytes Sent;

    void WriteByte(std::uint8_t b) override {
        Sent.push_back(b);
        if (!DuringSend.empty()) {
            Arrive(DuringSend);
            DuringSend.clear();
            App().ProcessMessages();
        }
        while (!Script.empty() && Script.front().AfterSent == Sent.size()) {
            Arrive(Script.front().Data, Script.front().DelayMs);
            Script.pop_front();
        }
    }
    // Bytes the module sends: they reach the program as an event, now or delayMs later.
    void Arrive(const Bytes& bytes, int delayMs = 0) {
        if (delayMs == 0)
            Receive(bytes);
        else
            ReceiveLater(bytes, delayMs);
    }
    // Bytes handed over within the event that runs now.
    void ArriveNow(const Bytes& bytes) {
        Receive(bytes);
        App().ProcessMessages();
    }
};

// A link on the manual clock that talks to the scripted module.
struct Rig {
    Rig() { link.AttachPort(module); }
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    HeadlessApplication app{clock};
    platform::Timer timer1{"Timer1", app, 500, false};
    ModuleLink link{app, timer1};
    ScriptedModule module{app, link};

    // Runs fn; how long it took on the clock.
    template <class Fn>
    long TimeOf(Fn&& fn) {
        const auto start = clock->Now();
        fn();
        return static_cast<long>(
            std::chrono::duration_cast<std::chrono::milliseconds>(clock->Now() - start).count());
    }
};

struct LinkFixture : ::testing::Test, Rig {};

Bytes Frame(const Bytes& data) {
    Bytes f{0xFF, 0x00};
    f.insert(f.end(), data.begin(), data.end());
    return f;
}

Bytes BlockData() {
    Bytes d(256);
    for (std::size_t i = 0; i < d.size(); ++i)
        d[i] = static_cast<std::uint8_t>(255 - i);
    return d;
}

// 0x00080000 bytes of memory (512 KiB), pages of 0x0100.
const Bytes IdentifyAnswer{0x00, 0x08, 0x00, 0x00, 0x01, 0x00};
// Start block 0x0051 (81), length 0x00012C (300), flags high 0, low 0x05.
const Bytes HeaderAnswer{0x00, 0x51, 0x00, 0x01, 0x2C, 0x00, 0x05};

// What an exchange reported: the module's answer, nothing, or something else.
enum class Got { TheAnswer, Nothing, Other };
std::ostream& operator<<(std::ostream& out, Got got) {
    return out << (got == Got::TheAnswer ? "the answer"
                   : got == Got::Nothing ? "nothing"
                                         : "other");
}

struct ExchangeCase {
    const char* Name;
    // The command's length, the module's answer to it, and the protocol's time limit.
    std::size_t CommandLength;
    Bytes Answer;
    int LimitMs;
    std::function<Got(ModuleLink&)> Run;
    // The quiet moments around it: the line must be quiet this long before the command
    // goes out and after its answer (the identify's: 100 ms each).
    int QuietBeforeMs = 0;
    int QuietAfterMs = 0;
};

std::vector<ExchangeCase> Exchanges() {
    return {
        {"a command's one-byte answer (Exchange)",
         1,
         {0x5A},
         3000,
         [](ModuleLink& link) {
             const auto reply = link.Exchange(std::uint8_t{0x00});
             if (!reply) return Got::Nothing;
             return reply->First == 0x5A && reply->Count == 1 ? Got::TheAnswer : Got::Other;
         }},
        {"a test code's answer (Signal)",
         1,
         {0x01},
         3000,
         [](ModuleLink& link) { return link.Signal(0x31) ? Got::TheAnswer : Got::Nothing; }},
        {"the identify reply", 1, IdentifyAnswer, 500,
         [](ModuleLink& link) {
             const auto reply = link.Identify();
             if (!reply) return Got::Nothing;
             return reply->MemorySize == 524288 && reply->PageSize == 256 ? Got::TheAnswer
                                                                          : Got::Other;
         },
         100, 100},
        {"a slot's header", 2, HeaderAnswer, 500,
         [](ModuleLink& link) {
             const auto reply = link.ReadSlotHeader(3);
             if (reply.Result == ReadAnswer::TimedOut) return Got::Nothing;
             return reply.Result == ReadAnswer::Ok && reply.Header.StartBlock == 81 &&
                            reply.Header.Length == 300 && reply.Header.Flags == 0x05
                        ? Got::TheAnswer
                        : Got::Other;
         }},
        {"a read's block", 1, Frame(BlockData()), 3000,
         [](ModuleLink& link) {
             link.BeginBlocks();
             const auto reply = link.NextBlock();
             link.EndRead();
             if (reply.Result == ReadAnswer::TimedOut) return Got::Nothing;
             return reply.Result == ReadAnswer::Ok &&
                            Bytes(reply.Data.begin(), reply.Data.end()) == BlockData()
                        ? Got::TheAnswer
                        : Got::Other;
         }},
    };
}

TEST(ModuleLinkExchanges, AnAnswerInTimeIsReturnedWhenItComesNoneInTimeIsEmptyAtTheLimit) {
    for (const ExchangeCase& c : Exchanges()) {
        struct Timing {
            const char* Name;
            int AnswerAfterMs;  // -1: never
            Got Expected;
            long TakesMs;
        };
        const int before = c.QuietBeforeMs, after = c.QuietAfterMs;
        const Timing timings[] = {
            {"at once", 0, Got::TheAnswer, before + after},
            {"after 40 ms", 40, Got::TheAnswer, before + 40 + after},
            {"just in time", c.LimitMs - 1, Got::TheAnswer, before + c.LimitMs - 1 + after},
            {"just too late", c.LimitMs + 1, Got::Nothing, before + c.LimitMs},
            {"never", -1, Got::Nothing, before + c.LimitMs},
        };
        for (const Timing& t : timings) {
            Rig rig;
            if (t.AnswerAfterMs >= 0)
                rig.module.Script.push_back({c.CommandLength, c.Answer, t.AnswerAfterMs});
            Got got = Got::Other;
            const long took = rig.TimeOf([&] { got = c.Run(rig.link); });
            EXPECT_EQ(got, t.Expected) << c.Name << ", " << t.Name;
            EXPECT_EQ(took, t.TakesMs) << c.Name << ", " << t.Name;
            EXPECT_FALSE(rig.timer1.TimerEnabled()) << c.Name << ", " << t.Name;
        }
    }
}

TEST(ModuleLinkExchanges, AnAnswerFromBeforeTheCommandDoesNotCount) {
    struct Case {
        const char* Name;
        std::function<void(Rig&)> Before;
        std::size_t CommandLength;
        Bytes Answer;
        std::function<Got(ModuleLink&)> Run;
        // The identify's quiet moments before and after it.
        int QuietMs = 0;
    };
    auto exchange = [](ModuleLink& link) {
        const auto reply = link.Exchange(std::uint8_t{0x00});
        if (!reply) return Got::Nothing;
        return reply->First == 0x22 && reply->Count == 1 ? Got::TheAnswer : Got::Other;
    };
    auto signal = [](ModuleLink& link) {
        return link.Signal(0x31) ? Got::TheAnswer : Got::Nothing;
    };
    auto identify = [](ModuleLink& link) {
        const auto reply = link.Identify();
        if (!reply) return Got::Nothing;
        return reply->MemorySize == 524288 && reply->PageSize == 256 ? Got::TheAnswer : Got::Other;
    };
    auto strayTaken = [](Rig& rig) {
        rig.module.Arrive({0x11});
        rig.app.ProcessMessages();
    };
    auto strayDuringSend = [](Rig& rig) { rig.module.DuringSend = {0x11}; };
    const Case cases[] = {
        {"Exchange, a stray byte received before", strayTaken, 1, {0x22}, exchange},
        {"Exchange, a stray byte received while the command goes out",
         strayDuringSend,
         1,
         {0x22},
         exchange},
        {"Signal, a stray byte received before", strayTaken, 1, {0x22}, signal},
        {"Identify, stray bytes still queued at the port",
         [](Rig& rig) {
             rig.module.Arrive({0x99, 0x98});
         },
         1, IdentifyAnswer, identify, 200},
        {"Identify, bytes captured after an earlier identify",
         [&](Rig& rig) {
             rig.module.Script.push_back({1, {0x00, 0x01, 0x00, 0x00, 0x00, 0x40}, 0});
             ASSERT_TRUE(rig.link.Identify().has_value());
             rig.module.Arrive({0x00, 0x08});
             rig.app.ProcessMessages();
         },
         2, IdentifyAnswer, identify, 200},
    };
    for (const Case& c : cases) {
        Rig rig;
        c.Before(rig);
        rig.module.Script.push_back({c.CommandLength, c.Answer, 30});
        Got got = Got::Other;
        const long took = rig.TimeOf([&] { got = c.Run(rig.link); });
        EXPECT_EQ(got, Got::TheAnswer) << c.Name;
        EXPECT_EQ(took, 30 + c.QuietMs) << c.Name;
    }
}

// The timer's event also brings the answer (the loop ran both before the wait looked): the
// answer is here, and it is returned.
TEST(ModuleLinkExchanges, AnAnswerThatCameWithTheTimersEventIsNotLost) {
    for (const ExchangeCase& c : Exchanges()) {
        Rig rig;
        auto expire = rig.timer1.OnTimer;
        // The first time-out after the command went out brings the answer.
        bool answered = false;
        rig.timer1.OnTimer = [&](platform::Control& sender) {
            if (!answered && rig.module.Sent.size() >= c.CommandLength) {
                answered = true;
                rig.module.ArriveNow(c.Answer);
            }
            expire(sender);
        };
        Got got = Got::Other;
        const long took = rig.TimeOf([&] { got = c.Run(rig.link); });
        EXPECT_EQ(got, Got::TheAnswer) << c.Name;
        EXPECT_EQ(took, c.QuietBeforeMs + c.LimitMs + c.QuietAfterMs) << c.Name;
    }
}

// What an earlier run left coming on the line is never the identify's answer, and an answer
// that is not six bytes alone is no Brio+.
TEST(ModuleLinkIdentify, TakesOnlySixBytesAloneThatCameAfterAQuietLine) {
    struct Case {
        const char* Name;
        std::function<void(Rig&)> Before;
        Bytes Answer;  // to 'S', at once; empty: none
        bool Connected;
    };
    // The rest of a 258-byte block a module was still sending when a read gave up: its
    // bytes come in pieces, 30 ms apart, after the identify has begun.
    auto lateBlock = [](Rig& rig) {
        for (int piece = 0; piece < 6; ++piece)
            rig.module.Arrive(Bytes(43, static_cast<std::uint8_t>(0xC8 + piece)), 30 * piece + 1);
    };
    // A GPS receiver's sentence (68 bytes) in answer to anything.
    const std::string nmea =
        "$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*47\r\n";
    const Case cases[] = {
        {"a late block's bytes before a module's answer", lateBlock, IdentifyAnswer, true},
        {"a late block's bytes and no answer", lateBlock, {}, false},
        {"a sentence of another device", [](Rig&) {}, Bytes(nmea.begin(), nmea.end()), false},
        {"six bytes and one more", [](Rig&) {}, Bytes{0x00, 0x08, 0x00, 0x00, 0x01, 0x00, 0x0D},
         false},
        {"five bytes", [](Rig&) {}, Bytes{0x00, 0x08, 0x00, 0x00, 0x01}, false},
    };
    for (const Case& c : cases) {
        Rig rig;
        c.Before(rig);
        if (!c.Answer.empty()) rig.module.Script.push_back({1, c.Answer, 0});
        const auto reply = rig.link.Identify();
        EXPECT_EQ(reply.has_value(), c.Connected) << c.Name;
        if (reply) {
            EXPECT_EQ(reply->MemorySize, 524288) << c.Name;
            EXPECT_EQ(reply->PageSize, 256) << c.Name;
        }
        // The request went out once the line was quiet, after every byte from before.
        EXPECT_EQ(rig.module.Sent, Bytes{linklayer::CmdIdentify}) << c.Name;
    }
}

// A line that never goes quiet has no idle module on it: the identify gives up without
// sending its request, in bounded time.
TEST(ModuleLinkIdentify, ALineThatNeverGoesQuietIsNoModule) {
    Rig rig;
    for (int i = 0; i < 400; ++i)
        rig.module.Arrive(Bytes{0x24}, 50 * i + 1);
    const long took = rig.TimeOf([&] { EXPECT_FALSE(rig.link.Identify().has_value()); });
    EXPECT_TRUE(rig.module.Sent.empty());
    EXPECT_LE(took, ModuleLink::IdentifyDrainRounds * 100);
}

TEST_F(LinkFixture, AnAnswerIsTakenOnceItsBytesCountedTogether) {
    // A check byte and the end's acknowledgement in one batch: one answer of two bytes.
    module.Script.push_back({1, {0x37, 0x5A}, 0});
    const auto both = link.Exchange(std::uint8_t{0x00});
    ASSERT_TRUE(both.has_value());
    EXPECT_EQ(both->First, 0x37);
    EXPECT_EQ(both->Count, 2);
    // Taken: the next wait waits for a new answer, and gets the one that comes.
    module.Arrive({0x5A}, 20);
    std::optional<ModuleLink::ByteReply> next;
    EXPECT_EQ(TimeOf([&] { next = link.AwaitReply(); }), 20);
    ASSERT_TRUE(next.has_value());
    EXPECT_EQ(next->First, 0x5A);
    EXPECT_EQ(next->Count, 1);
    std::optional<ModuleLink::ByteReply> none{ModuleLink::ByteReply{}};
    EXPECT_EQ(TimeOf([&] { none = link.AwaitReply(); }), linklayer::ReplyTimeoutMs);
    EXPECT_FALSE(none.has_value());
}

TEST_F(LinkFixture, AStopSentWhileTheStartIsAwaitedEndsBothWaitsWithItsAnswer) {
    // The start is never answered; 50 ms in, the button's release sends the stop from
    // inside the start's wait, and the stop's answer comes 10 ms later.
    module.Script.push_back({2, {0x01}, 10});
    bool stopAnswered = false;
    auto release = std::make_shared<int>(0);
    *release = app.StartTimer(50, [&, release] {
        app.StopTimer(*release);
        stopAnswered = link.Signal(0x35);
    });
    // The stop's wait ran on the timer the start's wait had: a start's wait left without the
    // answer would wait for nothing. A watchdog ends the application then, and with it the
    // wait, rather than let the test hang.
    auto watchdog = std::make_shared<int>(0);
    *watchdog = app.StartTimer(10000, [this, watchdog] {
        app.StopTimer(*watchdog);
        app.Terminate();
    });
    bool startAnswered = false;
    long took = 0;
    EXPECT_NO_THROW(took = TimeOf([&] { startAnswered = link.Signal(0x31); }));
    EXPECT_EQ(took, 60);
    EXPECT_TRUE(stopAnswered);
    EXPECT_TRUE(startAnswered);
    EXPECT_EQ(module.Sent, (Bytes{0x31, 0x35}));
}

TEST(ModuleLinkExchanges, ACountedReplyIsWholeOnlyWithItsOwnBytes) {
    struct Case {
        const char* Name;
        std::vector<ScriptedModule::Answer> Answers;
        ReadAnswer Expected;
        long TakesMs;
    };
    const Bytes first3(HeaderAnswer.begin(), HeaderAnswer.begin() + 3);
    const Bytes last4(HeaderAnswer.begin() + 3, HeaderAnswer.end());
    Bytes eight = HeaderAnswer;
    eight.push_back(0x00);
    const Case cases[] = {
        {"seven bytes", {{2, HeaderAnswer, 0}}, ReadAnswer::Ok, 0},
        {"seven bytes in two pieces", {{2, first3, 0}, {2, last4, 100}}, ReadAnswer::Ok, 100},
        {"eight bytes in one batch", {{2, eight, 0}}, ReadAnswer::Damaged, 0},
        {"three bytes, then nothing", {{2, first3, 0}}, ReadAnswer::Damaged, 500},
        {"nothing", {}, ReadAnswer::TimedOut, 500},
    };
    for (const Case& c : cases) {
        Rig rig;
        rig.module.Script.assign(c.Answers.begin(), c.Answers.end());
        ModuleLink::HeaderReply reply;
        EXPECT_EQ(rig.TimeOf([&] { reply = rig.link.ReadSlotHeader(3); }), c.TakesMs) << c.Name;
        EXPECT_EQ(reply.Result, c.Expected) << c.Name;
        if (c.Expected == ReadAnswer::Ok) {
            EXPECT_EQ(reply.Header.Length, 300) << c.Name;
        }
    }
}

TEST_F(LinkFixture, AFloodAfterTheIdentifyReplyIsNoModuleAndStopsAtTheBufferEnd) {
    Bytes answer = IdentifyAnswer;
    for (int i = 0; i < 294; ++i)
        answer.push_back(static_cast<std::uint8_t>(i * 7 + 1));
    module.Script.push_back({1, answer, 0});
    EXPECT_FALSE(link.Identify().has_value());
    EXPECT_EQ(link.RxCount(), 256);
}

TEST_F(LinkFixture, AByteIsAnAnswerWhetherOrNotItIsCaptured) {
    // The identify leaves capturing on; a write switches it off. Either way the bytes that
    // come are an answer, and only captured ones are counted for a counted reply.
    module.Script.push_back({1, IdentifyAnswer, 0});
    module.Script.push_back({2, {0x41, 0x42}, 0});
    module.Script.push_back({3, {0x43, 0x44}, 0});
    ASSERT_TRUE(link.Identify().has_value());
    ASSERT_TRUE(link.CaptureOn());
    auto reply = link.Exchange(std::uint8_t{0x00});
    ASSERT_TRUE(reply.has_value());
    EXPECT_EQ(reply->First, 0x41);
    EXPECT_EQ(reply->Count, 2);
    EXPECT_EQ(link.RxCount(), 8);

    link.BeginWrite();
    reply = link.Exchange(std::uint8_t{0x00});
    ASSERT_TRUE(reply.has_value());
    EXPECT_EQ(reply->First, 0x43);
    EXPECT_EQ(reply->Count, 2);
    EXPECT_EQ(link.RxCount(), 0);
}

TEST(ModuleLinkExchanges, ABlockIsTheFramesDataOnlyWhenItCameAloneAndWhole) {
    struct Case {
        const char* Name;
        Bytes Answer;
        ReadAnswer Expected;
        long TakesMs;
    };
    Bytes lengthened = Frame(BlockData());
    lengthened.insert(lengthened.begin() + 1, 0x17);
    const Bytes whole = Frame(BlockData());
    const Bytes cut(whole.begin(), whole.begin() + 100);
    const Case cases[] = {
        {"whole", whole, ReadAnswer::Ok, 0},
        {"a byte between the start and end characters", lengthened, ReadAnswer::Damaged, 0},
        {"cut short", cut, ReadAnswer::Damaged, 3000},
        {"nothing", {}, ReadAnswer::TimedOut, 3000},
    };
    for (const Case& c : cases) {
        Rig rig;
        rig.module.Script.push_back({1, c.Answer, 0});
        rig.link.BeginBlocks();
        ModuleLink::BlockReply reply;
        EXPECT_EQ(rig.TimeOf([&] { reply = rig.link.NextBlock(); }), c.TakesMs) << c.Name;
        EXPECT_EQ(reply.Result, c.Expected) << c.Name;
        // The data bytes from the frame's third byte on.
        if (c.Expected == ReadAnswer::Ok) {
            EXPECT_EQ(Bytes(reply.Data.begin(), reply.Data.end()), BlockData()) << c.Name;
        }
    }
}

TEST_F(LinkFixture, TheQuietWaitAfterAReadIsTheShortestWaitAndEndsAtTheFirstByte) {
    // The shortest wait the link runs: 100 ms, which no wait goes below.
    bool quiet = false;
    EXPECT_EQ(TimeOf([&] { quiet = link.ReadEndsQuietly(); }), 100);
    EXPECT_TRUE(quiet);
    module.Arrive({0x01}, 60);
    EXPECT_EQ(TimeOf([&] { quiet = link.ReadEndsQuietly(); }), 60);
    EXPECT_FALSE(quiet);
}

TEST_F(LinkFixture, TheWaitBlocksOnTheEventLoopInsteadOfSpinning) {
    // A wait that spun would never see the manual clock move: a watchdog on real time ends
    // the application then, and the wait with it, rather than let the test hang.
    std::jthread watchdog([this](std::stop_token stop) {
        std::mutex mutex;
        std::condition_variable_any cv;
        std::unique_lock<std::mutex> lock(mutex);
        cv.wait_for(lock, stop, 10s, [] { return false; });
        if (!stop.stop_requested()) app.Terminate();
    });
    module.Script.push_back({1, {0x5A}, 0});
    const long before = app.BlockedWaits();
    EXPECT_TRUE(link.Exchange(std::uint8_t{0x00}).has_value());
    EXPECT_EQ(app.BlockedWaits(), before);  // the answer was already on its way
    std::optional<ModuleLink::ByteReply> none{ModuleLink::ByteReply{}};
    EXPECT_NO_THROW(none = link.Exchange(std::uint8_t{0x00}));
    EXPECT_FALSE(none.has_value());
    // Nothing came: one blocked call until the timer, not a loop of empty passes.
    EXPECT_EQ(app.BlockedWaits(), before + 1);
}

TEST_F(LinkFixture, APortFailureDuringAWaitEndsTheWaitingOperation) {
    auto failure = std::make_shared<int>(0);
    *failure = app.StartTimer(100, [this, failure] {
        app.StopTimer(*failure);
        link.PortFailed();
    });
    bool restAfterWait = false;
    const long took = TimeOf([&] {
        platform::Dispatch([&] {
            link.Exchange(std::uint8_t{0x00});
            restAfterWait = true;
        });
    });
    EXPECT_FALSE(restAfterWait);
    EXPECT_EQ(took, 100);
    EXPECT_EQ(link.PortFailures(), 1);
    EXPECT_FALSE(timer1.TimerEnabled());
    // The next exchange is not haunted by the old failure, nor by the old wait's timer.
    module.Script.push_back({2, {0x5A}, 2999});
    EXPECT_TRUE(link.Exchange(std::uint8_t{0x00}).has_value());
}

TEST_F(LinkFixture, AnAbortInAnotherHandlerEndsThatHandlerOnlyNotTheWait) {
    bool afterAbort = false;
    app.Post([&] {
        throw platform::SilentAbort();
        afterAbort = true;
    });
    module.Script.push_back({1, {0x5A}, 20});
    std::optional<ModuleLink::ByteReply> reply;
    EXPECT_EQ(TimeOf([&] { reply = link.Exchange(std::uint8_t{0x00}); }), 20);
    EXPECT_TRUE(reply.has_value());
    EXPECT_FALSE(afterAbort);
}

TEST_F(LinkFixture, AWaitEndsSilentlyOnceTheApplicationHasEnded) {
    app.Post([this] { app.Terminate(); });
    EXPECT_THROW(link.Exchange(std::uint8_t{0x00}), platform::SilentAbort);
    EXPECT_FALSE(timer1.TimerEnabled());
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
    platform::Timer timer1{"Timer1", app, 500, false};
    ModuleLink link{app, timer1};
};

TEST_F(RxFixture, OneCallTakesEveryQueuedByteAndTheAnswerCountsThemAll) {
    Arrive({1, 2, 3, 4, 5, 6, 7, 8});
    link.Serial1RxData(port);
    EXPECT_EQ(port.RxWaiting(), 0);
    const auto reply = link.AwaitReply();
    ASSERT_TRUE(reply.has_value());
    EXPECT_EQ(reply->First, 1);
    EXPECT_EQ(reply->Count, 8);
}

TEST_F(RxFixture, IdentifyDropsStaleBytesAndReadsTheSixByteReply) {
    link.Attach(port);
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
    EXPECT_EQ(link.RxCount(), 6);
    EXPECT_TRUE(link.CaptureOn());  // identify leaves capturing on
}

TEST_F(RxFixture, IdentifyOfASilentModuleTimesOut) {
    link.Attach(port);
    EXPECT_FALSE(link.Identify().has_value());
    EXPECT_EQ(module.Receive(2, 200), std::vector<std::uint8_t>{0x53});
}

}  // namespace
