/*
 * Tests the A1 servo sliders against a headless application whose clock only moves when a test
 * advances it. The fixture builds one track bar and one percent label per point, joins the two
 * radio buttons, centres a 4096-entry track, and only then makes the curve and wires its handlers.
 * Tests move sliders, press keys and click buttons, then step the clock through Wait so a due
 * Timer2 fires. They check the captions, the ServoTrack entries and the Modified and TrackFromFile
 * flags of slot 1; Draw records each redraw.
 */
#include "servo/ServoCurve.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <vector>

#include "platform/HeadlessApplication.h"

namespace servo {
namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;

class ServoCurveTest : public testing::Test {
protected:
    ServoCurveTest() {
        // Points run from 1, so the control table is filled from index 1 and Bar(k) reads the same
        // index; each bar spans -125 to 125.
        for (int k = 1; k <= core::ServoPointCount; ++k) {
            bars.push_back(std::make_unique<platform::TrackBar>(
                "A1SrvTrkBr" + std::to_string(k), nullptr, platform::Rect{}, -125, 125));
            labels.push_back(std::make_unique<platform::Label>("A1SrvPrm" + std::to_string(k),
                                                               nullptr, platform::Rect{}, "0%"));
            controls.A1SrvTrkBr[k] = bars.back().get();
            controls.A1SrvPrm[k] = labels.back().get();
        }
        // Joined, a click on one button unchecks the other, as the Servo/Switch test expects.
        platform::RadioButton::Join({&servoButton, &schalt});
        servoButton.SetChecked(true);
        // A centred start-up track of 127 everywhere, so any rebuilt entry other than 127 shows a
        // slider's effect.
        state.ServoTrack.assign(4096, 127);
        // The curve keeps its own copy of the control table, so it is made once the table
        // is complete.
        curvePtr = std::make_unique<ServoCurve>(state, controls, [this](int s) { Draw(s); });
        // Handlers are wired after construction, so slider changes made by tests reach the curve.
        curvePtr->WireHandlers();
    }
    // DrawSlotWave stops Timer2 first, as the waveform view does.
    void Draw(int slot) {
        // Stopping Timer2 here is what lets tests see that a redraw cancels a pending rebuild.
        timer2.SetTimerEnabled(false);
        draws.push_back(slot);
    }
    // Slot 1 is A1; its length is in bytes at 256 per block.
    void SetA1Blocks(int blocks) { state.Slots[1].TotalLen = blocks * 256; }
    platform::TrackBar& Bar(int k) { return *controls.A1SrvTrkBr[k]; }
    // The clock must move before messages are processed, otherwise the timer is not yet due.
    void Wait(std::chrono::milliseconds ms) {
        clock->Advance(ms);
        app.ProcessMessages();
    }

    std::shared_ptr<platform::ManualClock> clock = std::make_shared<platform::ManualClock>();
    platform::HeadlessApplication app{clock};
    core::ProgramState state;
    std::vector<std::unique_ptr<platform::TrackBar>> bars;
    std::vector<std::unique_ptr<platform::Label>> labels;
    platform::Button setToZero{"A1SetToZero", nullptr, {}, "   Vynulovat výchylky        "};
    platform::CheckBox hilf{"A1Hilf", nullptr, {}, "Vodící linka   "};
    platform::RadioButton servoButton{"A1Servo", nullptr, {}, "Servo"};
    platform::RadioButton schalt{"A1Schalt", nullptr, {}, "Spínač"};
    // Interval 750 ms, disabled until an armed slider change starts it.
    platform::Timer timer2{"Timer2", app, 750, false};
    // The controls hold references to the members declared above, so those must be built first.
    ServoControls controls{{}, {}, setToZero, hilf, servoButton, schalt, timer2};
    std::vector<int> draws;
    std::unique_ptr<ServoCurve> curvePtr;
};

// A position p gives point value 127 - p and a caption of -p: -125 gives 252 and "125%", while 300
// is clamped to 125 and gives 2 and "-125%".
TEST_F(ServoCurveTest, LabelsShowTheNegatedPosition) {
    Bar(1).SetPosition(-125);
    Bar(2).SetPosition(300);  // clamped
    EXPECT_EQ(controls.A1SrvPrm[1]->Caption(), "125%");
    EXPECT_EQ(controls.A1SrvPrm[2]->Caption(), "-125%");
    EXPECT_EQ(controls.A1SrvPrm[3]->Caption(), "0%");
    EXPECT_EQ(curvePtr->CollectServoPoints()[0], 252);
    EXPECT_EQ(curvePtr->CollectServoPoints()[1], 2);
    // Unarmed, a change only rewrites the labels.
    EXPECT_FALSE(timer2.TimerEnabled());
}

// With 19 blocks point 3 lands on entry 2; position -20 gives 127 + 20 = 147 there, but only once
// the full 750 ms have passed.
TEST_F(ServoCurveTest, ArmedChangeRebuildsAfter750ms) {
    SetA1Blocks(19);
    state.Slots[1].TrackFromFile = true;
    curvePtr->ServoTrackToPoints(1);
    EXPECT_TRUE(state.SlidersArmed);
    EXPECT_TRUE(state.Slots[1].TrackFromFile) << "showing a track must not discard it";

    Bar(3).SetPosition(-20);
    EXPECT_TRUE(timer2.TimerEnabled());
    EXPECT_FALSE(state.Slots[1].TrackFromFile);
    Wait(749ms);
    EXPECT_EQ(state.ServoTrack[2], 127);
    Wait(1ms);
    EXPECT_EQ(state.ServoTrack[2], 147);
    EXPECT_TRUE(state.Slots[1].Modified);
    // With the guide line off the timer goes on until something redraws.
    EXPECT_TRUE(timer2.TimerEnabled());
    EXPECT_TRUE(draws.empty());

    hilf.SetChecked(true);  // redraws A1 and so stops the timer
    EXPECT_EQ(draws, std::vector<int>{1});
    EXPECT_FALSE(timer2.TimerEnabled());
}

// Up lowers the position by one (50 to 49) and restarts the count, so 500 ms later nothing is
// rebuilt yet and 750 ms after the key it is.
TEST_F(ServoCurveTest, KeysOnASlider) {
    SetA1Blocks(40);
    curvePtr->ServoTrackToPoints(1);
    Bar(4).SetPosition(50);
    Wait(500ms);
    // An arrow key restarts the 750 ms count through the change it makes.
    state.Slots[1].TrackFromFile = true;
    Bar(4).KeyDown(platform::keys::Up);
    EXPECT_EQ(Bar(4).Position(), 49);
    EXPECT_FALSE(state.Slots[1].TrackFromFile);
    state.Slots[1].Modified = false;
    Wait(500ms);
    EXPECT_FALSE(state.Slots[1].Modified);
    Wait(250ms);
    EXPECT_TRUE(state.Slots[1].Modified);

    Bar(4).KeyDown(platform::keys::Numpad0);
    EXPECT_EQ(Bar(4).Position(), 0);
    EXPECT_TRUE(timer2.TimerEnabled());
}

// 19 * 256 - 1 bytes falls short of 19 blocks, which disables the group and sets the bars to 0;
// the rebuild then centres entries 0 to 18 and leaves entry 19 at 200.
TEST_F(ServoCurveTest, ShortA1DisablesTheGroupAndCentresTheTrack) {
    SetA1Blocks(40);
    curvePtr->ServoTrackToPoints(1);
    Bar(1).SetPosition(30);
    std::fill(state.ServoTrack.begin(), state.ServoTrack.end(), 200);

    SetA1Blocks(18);  // 19 * 256 - 1 bytes
    state.Slots[1].TotalLen = 19 * 256 - 1;
    curvePtr->UpdateServoControls();
    EXPECT_FALSE(Bar(1).Enabled());
    EXPECT_FALSE(Bar(1).SliderVisible());
    EXPECT_EQ(Bar(1).Position(), 0);
    EXPECT_FALSE(setToZero.Enabled());
    EXPECT_FALSE(hilf.Enabled());
    Wait(750ms);
    EXPECT_EQ(state.ServoTrack[18], 127);
    EXPECT_EQ(state.ServoTrack[19], 200);

    SetA1Blocks(19);
    curvePtr->UpdateServoControls();
    EXPECT_TRUE(Bar(19).Enabled());
    EXPECT_TRUE(Bar(19).SliderVisible());
    EXPECT_TRUE(hilf.Enabled());
}

// With the guide line on, shortening A1 unchecks it; the resulting redraw stops the timer, so the
// track is never rebuilt.
TEST_F(ServoCurveTest, ShortA1WithGuideLineKeepsTheTrack) {
    SetA1Blocks(40);
    hilf.SetChecked(true);
    curvePtr->ServoTrackToPoints(1);
    Bar(1).SetPosition(30);
    std::fill(state.ServoTrack.begin(), state.ServoTrack.end(), 200);
    draws.clear();
    SetA1Blocks(18);
    curvePtr->UpdateServoControls();
    EXPECT_FALSE(hilf.Checked());
    EXPECT_EQ(draws, std::vector<int>{1});
    EXPECT_FALSE(timer2.TimerEnabled());
    EXPECT_EQ(state.ServoTrack, Bytes(4096, 200));
}

// With 36 blocks the reset rebuilds entries 0 to 36 at once without waiting for the timer; entry
// 37 keeps 9, and Modified stays false.
TEST_F(ServoCurveTest, SetToZeroRebuildsAtOnceWithoutMarkingA1) {
    SetA1Blocks(36);
    curvePtr->ServoTrackToPoints(1);
    Bar(2).SetPosition(-3);
    state.Slots[1].TrackFromFile = true;
    state.Slots[1].Modified = false;
    std::fill(state.ServoTrack.begin(), state.ServoTrack.end(), 9);
    curvePtr->A1SetToZeroClick(setToZero);
    EXPECT_EQ(Bar(2).Position(), 0);
    EXPECT_FALSE(state.Slots[1].TrackFromFile);
    EXPECT_EQ(state.ServoTrack[0], 127);
    EXPECT_EQ(state.ServoTrack[36], 127);
    EXPECT_EQ(state.ServoTrack[37], 9);
    EXPECT_EQ(draws, std::vector<int>{1});
    EXPECT_FALSE(timer2.TimerEnabled());
    EXPECT_FALSE(state.Slots[1].Modified);
}

// Switching modes marks A1 modified and redraws it, but leaves the track unchanged.
TEST_F(ServoCurveTest, ServoAndSwitchOnlyMarkAndRedraw) {
    state.ServoTrack[5] = 200;
    schalt.Click();
    EXPECT_TRUE(schalt.Checked());
    EXPECT_FALSE(servoButton.Checked());
    EXPECT_TRUE(state.Slots[1].Modified);
    servoButton.Click();
    EXPECT_FALSE(schalt.Checked());
    EXPECT_EQ(draws, (std::vector<int>{1, 1}));
    EXPECT_EQ(state.ServoTrack[5], 200);
}

// For slot 2 the sliders stay put but are still armed; for A1, with 36 blocks, point 2 reads entry
// 2, and 100 gives position 127 - 100 = 27.
TEST_F(ServoCurveTest, TrackToPointsMovesSlidersOnlyForA1) {
    SetA1Blocks(36);
    state.ServoTrack[2] = 100;
    curvePtr->ServoTrackToPoints(2);
    EXPECT_EQ(Bar(2).Position(), 0);
    EXPECT_TRUE(state.SlidersArmed);
    curvePtr->ServoTrackToPoints(1);
    EXPECT_EQ(Bar(2).Position(), 27);
    EXPECT_EQ(controls.A1SrvPrm[2]->Caption(), "-27%");
    EXPECT_FALSE(timer2.TimerEnabled());
}

TEST_F(ServoCurveTest, TheCurveSpansAnA1LongerThanTheStartUpTrack) {
    // 8000 blocks (a module of 2 MiB): step 444, the points at entries 0, 444, .., 7992 and
    // point 19 up to entry 8000, all past the 4096 entries the track starts with.
    SetA1Blocks(8000);
    curvePtr->ServoTrackToPoints(1);
    Bar(19).SetPosition(-100);  // point 19 = 227; point 18 stays at 127
    Wait(750ms);
    // The rebuild grows the track to 8001 entries, so the curve covers every block of A1.
    ASSERT_EQ(state.ServoTrack.size(), 8001u);
    EXPECT_EQ(state.ServoTrack[17 * 444], 127);
    // Half-way from point 18 to point 19: 127 + 100 / 444 * 222 = 177.
    EXPECT_EQ(state.ServoTrack[17 * 444 + 222], 177);
    EXPECT_EQ(state.ServoTrack[18 * 444], 227);
    EXPECT_EQ(state.ServoTrack[8000], 227);

    // A track from a file is left as it is, also its length.
    state.ServoTrack.assign(4096, 127);
    state.Slots[1].TrackFromFile = true;
    // Calling the timer handler directly shows that TrackFromFile alone keeps it from rebuilding.
    curvePtr->Timer2Timer(timer2);
    EXPECT_EQ(state.ServoTrack, Bytes(4096, 127));
}

}  // namespace
}  // namespace servo
