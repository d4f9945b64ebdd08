// "Servo podle hlasitosti…" on the whole window model: the form, the preview on A1's guide
// line while it is open, cancel and OK, and how the sliders treat the track afterwards.

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <numbers>

#include "../serial/SerialTestSupport.h"
#include "platform/HeadlessApplication.h"
#include "platform/ScriptedDialogs.h"
#include "servo/LoudnessTrack.h"
#include "ui/Main.h"

namespace {

using platform::FormValues;

// Scripted forms that also look at the window while the form is still open.
struct PeekingDialogs : platform::ScriptedDialogs {
    std::optional<FormValues> AskForm(const platform::FormDialog& form) override {
        auto answer = ScriptedDialogs::AskForm(form);
        if (WhileOpen) WhileOpen();
        return answer;
    }
    std::function<void()> WhileOpen;
};

struct ServoFromSound : ::testing::Test {
    serial::test::FakeMachine machine;
    platform::HeadlessApplication app;
    PeekingDialogs dialogs;
    std::unique_ptr<ui::TMainForm> form;

    void SetUp() override {
        ui::MainFormHooks hooks;
        hooks.DecimalSeparator = ',';
        hooks.Ports = &machine.Directory;
        form = std::make_unique<ui::TMainForm>(app, dialogs, hooks);
    }
    core::ProgramState& State() { return form->State(); }
    platform::MenuItem& Item() { return *form->Slot[core::SlotA1].Loudness; }
    // A1 as a user loads it: 10 quiet blocks, 30 loud, 40 quiet, as RAW bytes.
    void LoadBurst() {
        std::vector<char> bytes(10 * 256, static_cast<char>(128));
        for (int i = 0; i < 30 * 256; ++i)
            bytes.push_back(static_cast<char>(
                128 + std::lround(90 * std::sin(2 * std::numbers::pi * i / 32.0))));
        bytes.insert(bytes.end(), 40 * 256, static_cast<char>(128));
        const std::string path = machine.Root.Path + "/burst.raw";
        std::ofstream(path, std::ios::binary).write(bytes.data(), std::ssize(bytes));
        dialogs.OpenAnswers.push_back(path);
        form->Slot[core::SlotA1].Phase1->Click();
        ASSERT_EQ(State().Slots[core::SlotA1].Phase1Len, 80 * 256);
    }
    std::vector<std::uint8_t> Expected(const servo::LoudnessOptions& options) {
        return servo::LoudnessTrack(std::span(State().SampleData[core::SlotA1]).first(80 * 256 + 1),
                                    core::Rate16k, options);
    }
    // The track's entries for A1's blocks: 80 blocks and one more that holds the end marker.
    std::vector<std::uint8_t> A1Track() {
        return {State().ServoTrack.begin(), State().ServoTrack.begin() + 81};
    }
    static FormValues Values(int rest, int full, int attack, int release, int sensitivity) {
        return {{rest, full, attack, release, sensitivity}, {}};
    }
};

TEST_F(ServoFromSound, TheFormPreviewsOnTheGuideLineAndCancelPutsEverythingBack) {
    LoadBurst();
    // A curve of the user's own on the sliders.
    form->A1SrvTrkBr[3]->SetPosition(-60);
    form->Timer2.OnTimer(form->Timer2);
    const core::ByteBuffer before = State().ServoTrack;
    ASSERT_FALSE(form->A1Hilf->Checked());
    State().Slots[core::SlotA1].Modified = false;

    std::vector<std::uint8_t> shown;
    bool guideShown = false;
    dialogs.WhileOpen = [&] {
        shown = A1Track();
        guideShown = form->A1Hilf->Checked();
    };
    dialogs.FormAnswers.push_back(std::nullopt);
    Item().Click();
    ASSERT_EQ(dialogs.FormsAsked.size(), 1u);
    const platform::FormDialog& asked = dialogs.FormsAsked[0].Form;
    EXPECT_EQ(asked.Title, "Servo podle hlasitosti A1");
    ASSERT_EQ(asked.Fields.size(), 5u);
    EXPECT_EQ(asked.Initial(), Values(127, 252, 20, 120, 100));
    EXPECT_EQ(dialogs.FormsAsked[0].Texts.at(0), "81 bloků po 16,4 ms, servo 127–252");
    // While open: the track the values give, on the guide line.
    EXPECT_EQ(shown, Expected({}));
    EXPECT_TRUE(guideShown);
    // Cancelled: the user's track, guide line and state as they were.
    EXPECT_EQ(State().ServoTrack, before);
    EXPECT_FALSE(form->A1Hilf->Checked());
    EXPECT_FALSE(State().Slots[core::SlotA1].TrackFromFile);
    EXPECT_FALSE(State().Slots[core::SlotA1].Modified);

    // A slider moved just before the form still gets its rebuild after a cancel.
    form->A1SrvTrkBr[4]->SetPosition(-80);
    ASSERT_TRUE(form->Timer2.TimerEnabled());
    dialogs.FormAnswers.push_back(std::nullopt);
    Item().Click();
    EXPECT_EQ(State().ServoTrack, before);
    ASSERT_TRUE(form->Timer2.TimerEnabled());
    form->Timer2.OnTimer(form->Timer2);
    EXPECT_NE(State().ServoTrack, before);
}

TEST_F(ServoFromSound, OkKeepsTheTrackUntilTheUserMovesASlider) {
    LoadBurst();
    // The user makes it slower and inverted, then takes it.
    dialogs.FormAnswers.push_back(
        std::vector<FormValues>{Values(200, 40, 100, 300, 100), Values(200, 40, 100, 400, 100)});
    Item().Click();
    servo::LoudnessOptions chosen;
    chosen.Rest = 200;
    chosen.Full = 40;
    chosen.AttackMs = 100;
    chosen.ReleaseMs = 400;
    const std::vector<std::uint8_t> expected = Expected(chosen);
    EXPECT_EQ(A1Track(), expected);
    EXPECT_EQ(*std::min_element(expected.begin(), expected.end()), 40);
    EXPECT_EQ(expected.front(), 200);
    // Behind A1 the track rests.
    EXPECT_EQ(State().ServoTrack[81], 200);
    EXPECT_EQ(State().ServoTrack.back(), 200);
    EXPECT_TRUE(State().Slots[core::SlotA1].TrackFromFile);
    EXPECT_TRUE(State().Slots[core::SlotA1].Modified);
    EXPECT_TRUE(form->A1Hilf->Checked());
    EXPECT_EQ(dialogs.FormsAsked[0].Texts.size(), 3u);

    // The sliders show it without rebuilding it, even when the rebuild timer runs.
    form->Timer2.OnTimer(form->Timer2);
    EXPECT_EQ(A1Track(), expected);
    // The next form opens with the last choice.
    dialogs.FormAnswers.push_back(std::nullopt);
    Item().Click();
    EXPECT_EQ(dialogs.FormsAsked[1].Form.Initial(), Values(200, 40, 100, 400, 100));
    EXPECT_EQ(A1Track(), expected);

    // A slider the user moves takes the track back to the curve.
    form->A1SrvTrkBr[5]->SetPosition(form->A1SrvTrkBr[5]->Position() + 10);
    form->Timer2.OnTimer(form->Timer2);
    EXPECT_FALSE(State().Slots[core::SlotA1].TrackFromFile);
    EXPECT_NE(A1Track(), expected);
}

TEST_F(ServoFromSound, SwitchOutputAsksForTheThresholdAndSwitchesBetweenRestAndFull) {
    LoadBurst();
    form->A1Schalt.Click();
    dialogs.TakeFormsAsOffered = true;
    Item().Click();
    ASSERT_EQ(dialogs.FormsAsked.size(), 1u);
    ASSERT_EQ(dialogs.FormsAsked[0].Form.Fields.size(), 6u);
    EXPECT_EQ(dialogs.FormsAsked[0].Form.Fields[5].Caption, "Práh sepnutí:");
    const std::vector<std::uint8_t> track = A1Track();
    for (std::size_t b = 0; b < track.size(); ++b)
        EXPECT_TRUE(track[b] == 127 || track[b] == 252) << b;
    EXPECT_EQ(track[5], 127);
    EXPECT_EQ(track[25], 252);
    EXPECT_EQ(track[75], 127);
    EXPECT_NE(dialogs.FormsAsked[0].Texts[0].find(", sepnuto v "), std::string::npos);
}

TEST_F(ServoFromSound, TheItemIsOffWhileA1IsEmptyAndItsHintSaysWhy) {
    const std::string whyOff = "Servo podle hlasitosti: vzorek A1 je prázdný, není z čeho vycházet";
    EXPECT_FALSE(Item().Enabled());
    EXPECT_EQ(Item().Hint(), whyOff);
    Item().Click();
    EXPECT_TRUE(dialogs.FormsAsked.empty());
    EXPECT_TRUE(dialogs.Shown.empty());

    LoadBurst();
    EXPECT_TRUE(Item().Enabled());
    EXPECT_NE(Item().Hint(), whyOff);
    EXPECT_FALSE(Item().Hint().empty());
    form->Slot[core::SlotA1].Clear->Click();
    EXPECT_FALSE(Item().Enabled());
    EXPECT_EQ(Item().Hint(), whyOff);

    // Reached otherwise all the same, it says so and asks nothing.
    form->LoudnessRoutines().Click(Item());
    EXPECT_TRUE(dialogs.FormsAsked.empty());
    ASSERT_EQ(dialogs.Shown.size(), 1u);
    EXPECT_EQ(dialogs.Shown[0].Text, "Vzorek A1 je prázdný.");
    EXPECT_EQ(dialogs.Shown[0].Type, platform::MsgDlgType::Information);
}

}  // namespace

// The block count reads as Czech counts do: 1 blok, 2–4 bloky, 5 and more bloků.
TEST_F(ServoFromSound, TheBlockCountTakesItsCzechPlural) {
    const struct {
        int bytes;  // A1's phase 1; its end marker is in the last block
        const char* says;
    } cases[] = {{100, "1 blok po 16,4 ms"},
                 {600, "3 bloky po 16,4 ms"},
                 {1100, "5 bloků po 16,4 ms"},
                 {2900, "12 bloků po 16,4 ms"}};
    for (const auto& c : cases) {
        std::vector<char> bytes(static_cast<std::size_t>(c.bytes));
        for (int i = 0; i < c.bytes; ++i)
            bytes[static_cast<std::size_t>(i)] = static_cast<char>(128 + (i % 2 ? 60 : -60));
        const std::string path = machine.Root.Path + "/short.raw";
        std::ofstream(path, std::ios::binary).write(bytes.data(), std::ssize(bytes));
        dialogs.OpenAnswers.push_back(path);
        form->Slot[core::SlotA1].Phase1->Click();
        ASSERT_EQ(State().Slots[core::SlotA1].Phase1Len, c.bytes);
        dialogs.FormsAsked.clear();
        dialogs.FormAnswers.push_back(std::nullopt);
        Item().Click();
        ASSERT_EQ(dialogs.FormsAsked.size(), 1u) << c.says;
        EXPECT_EQ(dialogs.FormsAsked[0].Texts.at(0).rfind(std::string(c.says) + ", servo ", 0), 0u)
            << dialogs.FormsAsked[0].Texts.at(0);
    }
}
