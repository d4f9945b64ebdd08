// "Rozdělit na fáze…": the dialog's model (markers, snapping, the search, the crossfade,
// the figures, the view's zoom, listening) and the item on the whole window model, with the
// dialog scripted.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <numbers>

#include "../sound/ExpectedLoopSlot.h"
#include "platform/HeadlessApplication.h"
#include "platform/ScriptedDialogs.h"
#include "sound/SlotRender.h"
#include "ui/LoopEditor.h"
#include "ui/Main.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using Marker = ui::LoopEditor::Marker;

// A sound output that plays nothing: the test pulls the frames itself.
class FakeOutput : public sound::AudioOutput {
public:
    std::string Unavailable(int) const override { return {}; }
    void Start(int rate, sound::PullFrames pull, std::function<void()> ended) override {
        Rate = rate;
        Pull = std::move(pull);
        Ended = std::move(ended);
    }
    void Stop() override {
        Pull = nullptr;
        Ended = nullptr;
        ++Stops;
    }
    std::vector<std::int16_t> PullFrames(std::size_t count) {
        std::vector<std::int16_t> frames(count);
        const std::size_t got = Pull(frames);
        frames.resize(got);
        if (got < count && Ended) std::exchange(Ended, nullptr)();
        return frames;
    }
    int Rate = 0;
    int Stops = 0;
    sound::PullFrames Pull;
    std::function<void()> Ended;
};

std::vector<std::int16_t> Frames(std::initializer_list<std::span<const std::uint8_t>> pieces) {
    std::vector<std::int16_t> frames;
    for (auto piece : pieces)
        for (std::uint8_t b : piece)
            frames.push_back(static_cast<std::int16_t>((b - 128) * 256));
    return frames;
}

// A loud tone of `period` values, rising through 128 at every multiple of the period (its
// values at 0, period, 2·period … are 128 after values below).
Bytes Tone(std::size_t length, std::size_t period) {
    Bytes s(length);
    for (std::size_t i = 0; i < length; ++i)
        s[i] = static_cast<std::uint8_t>(
            128 +
            std::lround(90 * std::sin(2 * std::numbers::pi * double(i % period) / double(period))));
    return s;
}

ui::LoopEditor Editor(Bytes recording, sound::LoopPoints points,
                      sound::AudioOutput* audio = nullptr, int rate = 1000) {
    return ui::LoopEditor(std::move(recording), rate, points, nullptr, 1 << 20, audio, ',');
}

TEST(LoopEditor, MarkersStayInsideWithAValueOfEveryPhaseAndSnapToRisingCrossings) {
    // Period 20: rising crossings at 20, 40, 60 … (value 128 after a negative one).
    const Bytes tone = Tone(200, 20);
    auto editor = Editor(tone, {50, 150});
    editor.SetPosition(Marker::Start, 0);
    EXPECT_EQ(editor.Position(Marker::Start), 1u);
    editor.SetPosition(Marker::Start, 170);
    EXPECT_EQ(editor.Position(Marker::Start), 149u);
    editor.SetPosition(Marker::End, 500);
    EXPECT_EQ(editor.Position(Marker::End), 199u);
    editor.SetPosition(Marker::End, 10);
    EXPECT_EQ(editor.Position(Marker::End), 150u);

    // Snapping on moves both at once; then every placement lands on a crossing.
    editor.SetPosition(Marker::Start, 53);
    editor.SetPosition(Marker::End, 129);
    editor.SetSnap(true);
    EXPECT_EQ(editor.Points(), (sound::LoopPoints{60, 120}));
    editor.SetPosition(Marker::Start, 89);
    EXPECT_EQ(editor.Position(Marker::Start), 80u);
    // 70 lies as far from 60 as from 80: the earlier.
    editor.SetPositionMs(Marker::Start, 70);
    EXPECT_EQ(editor.Position(Marker::Start), 60u);
    EXPECT_DOUBLE_EQ(editor.PositionMs(Marker::Start), 60.0);
}

TEST(LoopEditor, ArrowKeysMoveBySampleOrByTenMillisecondsAndByCrossingWhenSnapping) {
    const Bytes tone = Tone(400, 20);
    struct Case {
        bool Snap;
        int Direction;
        bool Shift;
        std::size_t From;
        std::size_t To;
    };
    // At 1000 values a second, 10 ms are 10 values.
    for (const Case& c : {
             Case{false, 1, false, 100, 101},
             Case{false, -1, false, 100, 99},
             Case{false, 1, true, 100, 110},
             Case{false, -1, true, 100, 90},
             Case{false, -1, true, 5, 1},
             // With snapping: on to the next crossing that way.
             Case{true, 1, false, 100, 120},
             Case{true, -1, false, 100, 80},
             Case{true, 1, true, 100, 120},
             Case{true, -1, true, 100, 80},
             // Past the end marker (300) there is no room: it stays.
             Case{true, 1, false, 280, 280},
         }) {
        auto editor = Editor(tone, {c.From, 300});
        editor.SetSnap(c.Snap);
        editor.Step(Marker::Start, c.Direction, c.Shift);
        EXPECT_EQ(editor.Position(Marker::Start), c.To)
            << c.From << (c.Snap ? " snapping" : "") << " dir " << c.Direction
            << (c.Shift ? " shift" : "");
    }
}

TEST(LoopEditor, FiguresFollowTheMarkersAndTheCrossfade) {
    // Values 100 + i: every step 1, the seam of [10, 30) steps 29 - 10 = 19 back.
    Bytes ramp(40);
    for (std::size_t i = 0; i < ramp.size(); ++i)
        ramp[i] = static_cast<std::uint8_t>(100 + i);
    auto editor = Editor(ramp, {10, 30});
    EXPECT_EQ(editor.LengthsText(), "Fáze 1: 10 ms, fáze 2 (smyčka): 20 ms, fáze 3: 10 ms");
    EXPECT_EQ(editor.BytesText(), "Bajtů: 43; volná paměť po načtení: 1048536 B");
    EXPECT_EQ(editor.SeamText(), "Skok ve švu: 19");
    EXPECT_EQ(editor.SeamSamples(2), (Bytes{128, 129, 110, 111}));
    EXPECT_TRUE(editor.CanApply());

    // A 4 ms crossfade ends the loop on the value before its start (109): one step.
    editor.SetCrossfadeMs(4);
    EXPECT_EQ(editor.SeamText(), "Skok ve švu: 1");
    EXPECT_EQ(editor.Phases().Phase2.back(), 109);
    // Longer than the sound before the start: said, and nothing to take.
    editor.SetCrossfadeMs(11);
    EXPECT_EQ(editor.Problem(), "Prolnutí švu je delší než zvuk před začátkem smyčky (10 ms).");
    EXPECT_EQ(editor.SeamText(), "");
    EXPECT_FALSE(editor.CanApply());
    editor.SetCrossfadeMs(500);
    EXPECT_EQ(editor.CrossfadeMs(), 200);
    editor.SetCrossfadeMs(-3);
    EXPECT_EQ(editor.CrossfadeMs(), 0);
    EXPECT_TRUE(editor.CanApply());

    // What the memory plan says goes into the figure and the permission.
    ui::LoopEditor tight(
        ramp, 1000, {10, 30}, [](std::int64_t) { return false; }, 20, nullptr, ',');
    EXPECT_EQ(tight.BytesText(), "Bajtů: 43; nevejde se, volných je jen 20 B");
    EXPECT_FALSE(tight.CanApply());
}

TEST(LoopEditor, FindLoopPlacesTheMarkersOnWholePeriods) {
    const Bytes tone = Tone(4000, 40);
    auto editor = Editor(tone, {1013, 2987}, nullptr, 15625);
    editor.FindLoop();
    EXPECT_EQ(editor.Position(Marker::Start), 1000u);
    EXPECT_EQ((editor.Position(Marker::End) - 1000) % 40, 0u);
    EXPECT_EQ(editor.Position(Marker::End), 3000u);
}

TEST(LoopEditor, TheViewZoomsAroundTheMouseDownToSingleSamplesAndScrollsWithinTheRecording) {
    auto editor = Editor(Bytes(1000, 128), {100, 900});
    EXPECT_EQ(editor.ViewLength(), 1000u);
    editor.ZoomIn(500);
    EXPECT_EQ(editor.ViewStart(), 250u);
    EXPECT_EQ(editor.ViewLength(), 500u);
    // The sample under the mouse keeps its place: 300 is a tenth into [250, 750).
    editor.ZoomIn(300);
    EXPECT_EQ(editor.ViewStart(), 275u);
    EXPECT_EQ(editor.ViewLength(), 250u);
    for (int i = 0; i < 20; ++i)
        editor.ZoomIn(300);
    EXPECT_EQ(editor.ViewLength(), ui::LoopEditor::MinViewSamples);
    editor.ScrollBy(-10000);
    EXPECT_EQ(editor.ViewStart(), 0u);
    editor.ScrollBy(10000);
    EXPECT_EQ(editor.ViewStart(), 1000u - ui::LoopEditor::MinViewSamples);
    for (int i = 0; i < 20; ++i)
        editor.ZoomOut(990);
    EXPECT_EQ(editor.ViewStart(), 0u);
    EXPECT_EQ(editor.ViewLength(), 1000u);
}

TEST(LoopEditor, WaveColumnsHoldTheLowestAndHighestValueTheyCover) {
    const Bytes s{1, 5, 3, 9, 2, 8};
    using C = ui::WaveColumn;
    struct Case {
        std::size_t Start, Length, Columns;
        std::vector<C> Expected;
    };
    for (const Case& c : {
             Case{0, 6, 3, {{1, 5}, {3, 9}, {2, 8}}},
             Case{0, 6, 1, {{1, 9}}},
             Case{2, 2, 1, {{3, 9}}},
             // Zoomed in past a sample a column: each sample over two columns.
             Case{1, 2, 4, {{5, 5}, {5, 5}, {3, 3}, {3, 3}}},
             // A view past the end is cut at the end.
             Case{4, 10, 2, {{2, 2}, {8, 8}}},
             Case{6, 2, 2, {}},
         })
        EXPECT_EQ(ui::WaveColumns(s, c.Start, c.Length, c.Columns), c.Expected)
            << c.Start << "+" << c.Length << " in " << c.Columns;
}

TEST(LoopEditor, PlayRepeatsTheLoopUntilStopThenPlaysPhaseThree) {
    FakeOutput output;
    Bytes take{10, 20, 30, 40, 50, 60, 70};
    auto editor = Editor(take, {2, 5}, &output);
    int changes = 0;
    editor.OnChange = [&changes] { ++changes; };
    editor.PlayClick();
    ASSERT_TRUE(editor.Playing());
    EXPECT_EQ(editor.PlayCaption(), "Zastavit");
    EXPECT_EQ(output.Rate, 1000);
    const std::span<const std::uint8_t> p1(take.data(), 2), p2(take.data() + 2, 3),
        p3(take.data() + 5, 2);
    EXPECT_EQ(output.PullFrames(11), Frames({p1, p2, p2, p2}));
    editor.PlayClick();  // "Zastavit": the pass of the loop ends, then phase 3
    EXPECT_EQ(output.PullFrames(10), Frames({p3}));
    EXPECT_FALSE(editor.Playing());
    EXPECT_EQ(editor.PlayCaption(), "Přehrát");
    EXPECT_GE(changes, 3);

    // Without an output it says so and plays nothing.
    auto silent = Editor(take, {2, 5}, nullptr);
    silent.PlayClick();
    EXPECT_FALSE(silent.Playing());
    EXPECT_EQ(silent.PlayProblem(), "Poslech v PC není k dispozici: chybí zvukový výstup.");
}

// The item on the window model, the dialog scripted as the user would use it.
struct PhaseSplitWindow : ::testing::Test {
    platform::HeadlessApplication app;
    platform::ScriptedDialogs dialogs;
    FakeOutput output;
    std::unique_ptr<ui::TMainForm> form;
    std::string folder;
    // What the scripted dialog does; its answer is "Použít" (true) or "Zrušit".
    std::function<bool(ui::LoopEditor&)> script;
    int opened = 0;

    void SetUp() override {
        char pattern[] = "/tmp/phasesplit-XXXXXX";
        folder = ::mkdtemp(pattern);
        dialogs.TakeFormsAsOffered = true;
        ui::MainFormHooks hooks;
        hooks.DecimalSeparator = ',';
        hooks.CreateSerial = [] {};
        hooks.ScanPorts = [] {};
        hooks.PcAudio = &output;
        form = std::make_unique<ui::TMainForm>(app, dialogs, hooks);
        form->SplitRoutines().SetView([this](ui::LoopEditor& editor) {
            ++opened;
            return script ? script(editor) : false;
        });
    }
    void TearDown() override { std::filesystem::remove_all(folder); }
    std::string Write(const std::string& name, const Bytes& bytes) {
        const std::string path = folder + "/" + name;
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::ssize(bytes));
        return path;
    }
    core::SampleDesc_T& Desc(int slot) { return form->State().Slots[slot]; }
    core::ByteBuffer& Data(int slot) { return form->State().SampleData[slot]; }
};

using sound::testing_support::ExpectedLoopSlot;

TEST_F(PhaseSplitWindow, UseLoadsTheThreePhasesSetsTheThreePhaseModeAndMarksTheSlotChanged) {
    // Period 40 at 15625 a second: 64 ms is value 1000, 192 ms value 3000.
    const Bytes take = Tone(4000, 40);
    const std::string path = Write("engine.raw", take);
    dialogs.OpenAnswers.push_back(path);
    Desc(3).Modified = false;
    script = [&](ui::LoopEditor& editor) {
        EXPECT_TRUE(std::equal(take.begin(), take.end(), editor.Recording().begin(),
                               editor.Recording().end()));
        // The keyboard: typed milliseconds, then ten values on with the arrow key.
        editor.SetPositionMs(Marker::Start, 64);
        editor.SetPositionMs(Marker::End, 192);
        editor.Step(Marker::End, 1, false);
        editor.Step(Marker::End, -1, false);
        editor.SetCrossfadeMs(2);
        EXPECT_EQ(editor.SeamText().rfind("Skok ve švu: ", 0), 0u);
        return true;
    };
    form->Slot[3].Split->Click();
    ASSERT_EQ(opened, 1);
    // 2 ms at 15625 a second: 31 values.
    EXPECT_EQ(Data(3), ExpectedLoopSlot(take, 1000, 3000, 31));
    EXPECT_EQ(Desc(3).Phase1Len, 1000);
    EXPECT_EQ(Desc(3).Phase2Len, 2000);
    EXPECT_EQ(Desc(3).Phase3Len, 1000);
    EXPECT_EQ(Desc(3).TotalLen, 4003);
    EXPECT_TRUE(Desc(3).Loop);
    EXPECT_TRUE(Desc(3).ThreePhase);
    EXPECT_TRUE(Desc(3).Modified);
    EXPECT_EQ(form->Slot[3].RdGrp->ItemIndex(), 2);
    EXPECT_EQ(Desc(3).Phase1File, path);
    // The phase items follow the mode, the labels the new length.
    EXPECT_TRUE(form->Slot[3].Phase2->Enabled());
    EXPECT_EQ(form->Slot[3].Time->Caption(), "Čas : 256ms");
}

TEST_F(PhaseSplitWindow, CancelChangesNothingAndTheSlotsOwnSoundCanBeCutAgain) {
    // B2 holds three phases of one take already.
    const Bytes take = Tone(3000, 40);
    dialogs.OpenAnswers.push_back(Write("take.raw", take));
    script = [](ui::LoopEditor& editor) {
        editor.SetPosition(Marker::Start, 600);
        editor.SetPosition(Marker::End, 2000);
        return true;
    };
    form->Slot[4].Split->Click();
    ASSERT_EQ(Desc(4).Phase2Len, 1400);
    const core::ByteBuffer before = Data(4);
    Desc(4).Modified = false;

    // "Zrušit" after moving everything: the slot stays as it was.
    dialogs.ChoiceAnswers.push_back(1);
    script = [](ui::LoopEditor& editor) {
        editor.SetPosition(Marker::Start, 100);
        editor.SetCrossfadeMs(3);
        return false;
    };
    form->Slot[4].Split->Click();
    EXPECT_EQ(Data(4), before);
    EXPECT_FALSE(Desc(4).Modified);
    EXPECT_EQ(Desc(4).Phase1Len, 600);

    // "Zvuk ve slotu": the slot's phases joined, the markers where they meet.
    dialogs.ChoiceAnswers.push_back(1);
    script = [&](ui::LoopEditor& editor) {
        EXPECT_EQ(editor.Points(), (sound::LoopPoints{600, 2000}));
        EXPECT_TRUE(std::equal(take.begin(), take.end(), editor.Recording().begin(),
                               editor.Recording().end()));
        editor.SetPosition(Marker::Start, 400);
        editor.SetPosition(Marker::End, 2400);
        return true;
    };
    form->Slot[4].Split->Click();
    EXPECT_EQ(Data(4), ExpectedLoopSlot(take, 400, 2400, 0));
    EXPECT_TRUE(Desc(4).Modified);

    // Asked, and the question closed: no dialog.
    const int before2 = opened;
    form->Slot[4].Split->Click();
    EXPECT_EQ(opened, before2);
}

TEST_F(PhaseSplitWindow, ARecordingTooShortForThreePhasesIsRefusedBeforeTheDialog) {
    dialogs.OpenAnswers.push_back(Write("click.raw", Bytes{60, 200}));
    form->Slot[2].Split->Click();
    EXPECT_EQ(opened, 0);
    ASSERT_EQ(dialogs.Shown.size(), 1u);
    EXPECT_EQ(dialogs.Shown[0].Text, "Nahrávka je příliš krátká na tři fáze.");
    EXPECT_EQ(dialogs.Shown[0].Type, platform::MsgDlgType::Error);
    EXPECT_EQ(Desc(2).Phase1Len, 0);
    EXPECT_FALSE(Desc(2).ThreePhase);
}

TEST_F(PhaseSplitWindow, PhasesThatDoNotFitAreRefusedAndNothingChanges) {
    // Room for the directory, A1's 2000 values and little else.
    form->State().MemorySize = 4 * 4096;
    dialogs.OpenAnswers.push_back(Write("a1.raw", Tone(2000, 40)));
    form->Slot[1].Phase1->Click();
    ASSERT_EQ(Desc(1).Phase1Len, 2000);
    const Bytes take = Tone(9000, 40);
    dialogs.OpenAnswers.push_back(Write("long.raw", take));
    std::string figure;
    script = [&](ui::LoopEditor& editor) {
        figure = editor.BytesText();
        EXPECT_FALSE(editor.CanApply());
        return true;
    };
    form->Slot[3].Split->Click();
    EXPECT_NE(figure.find("nevejde se"), std::string::npos) << figure;
    EXPECT_EQ(Desc(3).Phase1Len, 0);
    EXPECT_EQ(form->Slot[3].RdGrp->ItemIndex(), 0);

    // The command line's way in, past the dialog: the plan refuses it with the message.
    dialogs.Shown.clear();
    sound::LoopPhases phases{Bytes(3000, 100), Bytes(3000, 120), Bytes(3000, 140)};
    const core::Outcome applied = form->SplitRoutines().Apply(3, "long.raw", phases);
    EXPECT_TRUE(applied.Failed());
    EXPECT_EQ(applied.Problem.rfind("Flash paměť vyčerpána! Fáze potřebují 9000 B", 0), 0u)
        << applied.Problem;
    ASSERT_EQ(dialogs.Shown.size(), 1u);
    EXPECT_EQ(dialogs.Shown[0].Text.rfind("Flash paměť vyčerpána! Fáze potřebují 9000 B", 0), 0u)
        << dialogs.Shown[0].Text;
    EXPECT_EQ(Desc(3).Phase1Len, 0);
    EXPECT_FALSE(Desc(3).ThreePhase);
    EXPECT_EQ(form->Slot[3].RdGrp->ItemIndex(), 0);
}

}  // namespace
