/*
 * Tests a view that paints each slot's sample bytes into a 256×64 canvas. A fixture builds a paint
 * box, a save item and a clear item for every slot, plus a guide-line checkbox and a rebuild
 * timer. It passes them to a WaveView over one ProgramState, and each test then reads pixels after
 * DrawSlotWave. The cases cover flat and extreme values, skipped block-boundary positions, phase
 * colours, empty slots, the red guide line taken from the servo track, restoring pictures on
 * paint, and a WAV loaded through the whole window. The last test checks that column-wise painting
 * matches drawing every segment on its own.
 */
#include "../serial/SerialTestSupport.h"
#include "ui/WaveView.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

#include "files/WavHeader.h"
#include "platform/HeadlessApplication.h"
#include "platform/ScriptedDialogs.h"
#include "ui/Main.h"

namespace ui {
namespace {

using Bytes = std::vector<std::uint8_t>;
using platform::Color;
namespace colors = platform::colors;

class WaveViewTest : public testing::Test {
protected:
    // Slots are numbered from 1 to SlotCount, but the owning vectors start at 0, so saves[1]
    // belongs to slot 2. The WaveView is built last, after every control pointer and slot size is
    // in place.
    WaveViewTest() {
        for (int s = 1; s <= core::SlotCount; ++s) {
            boxes.push_back(std::make_unique<platform::PaintBox>("Paint", nullptr,
                                                                 platform::Rect{8, 16, 256, 64}));
            saves.push_back(std::make_unique<platform::MenuItem>("Save", nullptr, "Ulož na  "));
            clears.push_back(std::make_unique<platform::MenuItem>("Clear", nullptr, "Vymazat"));
            saves.back()->SetEnabled(false);
            clears.back()->SetEnabled(false);
            controls.Paint[s] = boxes.back().get();
            controls.Save[s] = saves.back().get();
            controls.Clear[s] = clears.back().get();
            state.SampleData[s].assign(3, 0);
            state.Slots[s].Wave.SetSize(256, 64);
        }
        // Four thousand and ninety-six track entries of 127; the guide-line cases overwrite only
        // the first few.
        state.ServoTrack.assign(4096, 127);
        view = std::make_unique<WaveView>(state, controls);
    }
    // A one-phase slot holding `values`.
    void OnePhase(int slot, const Bytes& values) {
        // Each phase is followed by three bytes 0, 255, 0. TotalLen counts one byte past the
        // values, so 256 values give 257 and the x scale becomes 256 / 257.
        state.SampleData[slot] = values;
        state.SampleData[slot].insert(state.SampleData[slot].end(), {0, 255, 0});
        state.Slots[slot].Phase1Len = static_cast<std::int32_t>(values.size());
        state.Slots[slot].TotalLen = static_cast<std::int32_t>(values.size()) + 1;
    }
    const platform::Bitmap& Canvas(int slot) { return controls.Paint[slot]->Canvas(); }
    int Count(int slot, Color color) {
        const auto& px = Canvas(slot).Pixels();
        return static_cast<int>(std::count(px.begin(), px.end(), color));
    }
    // Rows that hold any pixel of the colour.
    std::vector<int> Rows(int slot, Color color) {
        // Each row is recorded once, at its first matching pixel, so the result is a sorted list
        // of distinct rows.
        std::vector<int> rows;
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 256; ++x)
                if (Canvas(slot).Pixel(x, y) == color) {
                    rows.push_back(y);
                    break;
                }
        return rows;
    }

    // A manual clock keeps timer2 from firing by itself during a test.
    std::shared_ptr<platform::ManualClock> clock = std::make_shared<platform::ManualClock>();
    platform::HeadlessApplication app{clock};
    core::ProgramState state;
    std::vector<std::unique_ptr<platform::PaintBox>> boxes;
    std::vector<std::unique_ptr<platform::MenuItem>> saves, clears;
    platform::CheckBox hilf{"A1Hilf", nullptr, {}, "Vodící linka   "};
    // The rebuild timer is created disabled, with a 750 ms interval; the tests switch it on
    // themselves where they need it.
    platform::Timer timer2{"Timer2", app, 750, false};
    WaveViewControls controls{{}, {}, {}, hilf, timer2};
    std::unique_ptr<WaveView> view;
};

TEST_F(WaveViewTest, FlatSlotDrawsOneRowAndEnablesItsItems) {
    OnePhase(2, Bytes(256, 128));
    timer2.SetTimerEnabled(true);
    view->DrawSlotWave(2);
    // Drawing a slot switches the rebuild timer off.
    EXPECT_FALSE(timer2.TimerEnabled());
    // From the start point (0, 32) to position 1 at y 31; then flat up to position 255,
    // at x = 255 * 256 / 257 = 254, whose own point ends the line.
    EXPECT_EQ(Canvas(2).Pixel(0, 32), colors::Black);
    EXPECT_EQ(Rows(2, colors::Black), (std::vector<int>{31, 32}));
    EXPECT_EQ(Canvas(2).Pixel(253, 31), colors::Black);
    EXPECT_EQ(Canvas(2).Pixel(255, 31), WaveView::Background);
    EXPECT_TRUE(saves[1]->Enabled());
    EXPECT_TRUE(clears[1]->Enabled());
    EXPECT_EQ(state.Slots[2].Wave, Canvas(2));
    // saves[0] is slot 1's item, which was not drawn and so stays off.
    EXPECT_FALSE(saves[0]->Enabled());
}

TEST_F(WaveViewTest, ExtremeValuesAndSkippedPositions) {
    // 254 at y 0 and 1 at y 63; xs = 256 / 5.
    OnePhase(1, {128, 254, 1, 128});
    view->DrawSlotWave(1);
    EXPECT_EQ(Canvas(1).Pixel(51, 0), colors::Black);
    EXPECT_EQ(Canvas(1).Pixel(102, 63), colors::Black);

    // Positions 0, 256 and 512 are never drawn, whatever they hold.
    Bytes values(600, 128);
    // Positions 0, 256 and 512 are multiples of 256, so their raised values leave no trace and
    // only rows 31 and 32 appear.
    values[0] = values[256] = values[512] = 254;
    OnePhase(3, values);
    view->DrawSlotWave(3);
    EXPECT_EQ(Rows(3, colors::Black), (std::vector<int>{31, 32}));
    // 257 is not a multiple of 256, so its 254 reaches row 0.
    values[257] = 254;
    OnePhase(3, values);
    view->DrawSlotWave(3);
    EXPECT_EQ(Rows(3, colors::Black).front(), 0);
}

TEST_F(WaveViewTest, PhaseColoursAndTheSkippedMiddlePhase) {
    // Phases of 100, 0 and 50 values: phase 3 is walked from its separator at 101.
    Bytes b(100, 200);
    // The two 255 bytes at 100 and 101 enclose an empty phase 2, which is why no navy pixel is
    // expected.
    b.insert(b.end(), {255, 255});
    b.insert(b.end(), 50, 60);
    b.push_back(0);
    state.SampleData[4] = b;
    auto& s = state.Slots[4];
    s.Phase1Len = 100, s.Phase3Len = 50, s.ThreePhase = true, s.TotalLen = 153;
    view->DrawSlotWave(4);
    EXPECT_GT(Count(4, colors::Black), 0);
    EXPECT_EQ(Count(4, colors::Navy), 0);
    EXPECT_GT(Count(4, colors::Green), 0);
    // Phase 1 at (255 - 200) / 4 = 13, phase 3 at 48; the joining segment is green.
    EXPECT_EQ(Canvas(4).Pixel(100, 13), colors::Black);
    // 99 × 256 / 153 is about 165.6, cut to 165. Likewise 103 maps to x 172, and (255 − 60) × 0.25
    // = 48.75 gives row 48.
    EXPECT_EQ(Canvas(4).Pixel(static_cast<int>(99 * 256.0 / 153), 13), colors::Green);
    EXPECT_EQ(Canvas(4).Pixel(static_cast<int>(103 * 256.0 / 153), 48), colors::Green);

    // Back to one phase: only phase 1 is drawn, scaled to its own length.
    s.ThreePhase = false;
    view->DrawSlotWave(4);
    EXPECT_EQ(Count(4, colors::Green), 0);
    EXPECT_EQ(Canvas(4).Pixel(248, 13), colors::Black);
}

TEST_F(WaveViewTest, EmptySlotIsClearedAndLeavesItsItems) {
    OnePhase(1, Bytes(50, 128));
    view->DrawSlotWave(1);
    saves[0]->SetEnabled(false);
    // The reset slot has no phases, so drawing only fills the background. The Wave bitmap has to
    // be sized again because the reset dropped its size.
    state.Slots[1] = {};
    state.Slots[1].Wave.SetSize(256, 64);
    view->DrawSlotWave(1);
    EXPECT_EQ(Count(1, WaveView::Background), 256 * 64);
    // An empty slot leaves its items as they were; it does not enable them.
    EXPECT_FALSE(saves[0]->Enabled());
}

struct GuideCase {
    const char* name;
    std::int32_t totalLen;
    bool switchMode;
    // These bytes are copied over the front of ServoTrack, and the rest stays 127.
    Bytes track;                                     // first entries
    // Each tuple is x, y and whether that pixel must be red; pixels not listed are not checked.
    std::vector<std::tuple<int, int, bool>> pixels;  // x, y, red or not
};

class GuideLineTest : public WaveViewTest, public testing::WithParamInterface<GuideCase> {};

TEST_P(GuideLineTest, Pixels) {
    const auto& c = GetParam();
    // totalLen − 1 values make OnePhase set TotalLen to exactly totalLen, and the max keeps a zero
    // case from going negative.
    Bytes a1(static_cast<std::size_t>(std::max(c.totalLen - 1, 0)), 128);
    OnePhase(1, a1);
    std::copy(c.track.begin(), c.track.end(), state.ServoTrack.begin());
    hilf.SetChecked(true);
    state.A1Switch = c.switchMode;
    view->DrawSlotWave(1);
    for (auto [x, y, red] : c.pixels)
        EXPECT_EQ(Canvas(1).Pixel(x, y) == colors::Red, red) << x << "," << y;
}

// The name generator takes each case's name, so the test names read as below256, exactly256, and
// so on.
INSTANTIATE_TEST_SUITE_P(
    Cases, GuideLineTest,
    testing::Values(
        GuideCase{"below256", 255, false, {127, 254}, {{0, 32, false}, {200, 32, false}}},
        // Start point, one more point at x 128, then flat to the right edge.
        GuideCase{
            "exactly256", 256, false, {127, 254}, {{0, 32, true}, {200, 0, true}, {255, 0, true}}},
        // Switch mode: 128 and above at the top, 127 and below at the bottom.
        GuideCase{"switch", 256, true, {127, 128}, {{0, 63, true}, {200, 0, true}}},
        GuideCase{"switchZero", 256, true, {200, 0}, {{0, 0, true}, {200, 63, true}}},
        // Servo mode leaves out entries of 0 or 255 after the first.
        GuideCase{"servoMarker", 512, false, {127, 255, 2}, {{200, 63, true}, {85, 0, false}}}),
    [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

TEST_F(WaveViewTest, GuideLineOfAFullMemoryStaysInTheTrack) {
    // 4097 blocks but 4096 track entries: the line ends at the last entry.
    OnePhase(1, Bytes(core::DefaultMemorySize - 1, 128));
    state.ServoTrack.back() = 2;
    hilf.SetChecked(true);
    view->DrawSlotWave(1);
    EXPECT_EQ(Canvas(1).Pixel(255, 63), colors::Red);
}

TEST_F(WaveViewTest, FirstPaintShowsWhatWasDrawnBeforeItLaterPaintsRestoreThePictures) {
    // A file the program was started with, drawn while the window was still hidden.
    OnePhase(1, Bytes(50, 128));
    view->DrawSlotWave(1);
    const platform::Bitmap started = Canvas(1);
    // Its values of 128 run along row 31 from x = 5 to x = 49 * 256 / 51.
    ASSERT_EQ(Canvas(1).Pixel(100, 31), WaveView::Phase1Color);
    // The yellow fill stands for a box that has not yet been shown; the first paint has to put the
    // earlier drawing back.
    controls.Paint[1]->Canvas().FillRect({0, 0, 256, 64}, colors::Yellow);  // not yet shown
    view->A1PaintPaint(*controls.Paint[1]);
    EXPECT_FALSE(state.FirstPaint);
    EXPECT_EQ(Canvas(1), started);
    EXPECT_EQ(state.Slots[1].Wave, started);

    view->DrawSlotWave(1);
    const platform::Bitmap drawn = Canvas(1);
    controls.Paint[1]->Canvas().FillRect({0, 0, 256, 64}, colors::Yellow);  // covered
    // The paint event comes from slot 2's box, yet slot 1's canvas is restored, so later paints
    // restore more than the sending box.
    view->A1PaintPaint(*controls.Paint[2]);
    EXPECT_EQ(Canvas(1), drawn);
}

}  // namespace
}  // namespace ui

namespace ui {
namespace {

TEST(WaveViewInWindow, LoadingAWavIntoA1ShowsItsWaveTimeAndSize) {
    // The process id in the file name keeps parallel runs from sharing one temporary file.
    const auto path = (std::filesystem::temp_directory_path() /
                       ("brio-wave-" + std::to_string(::getpid()) + ".wav"))
                          .string();
    {
        const auto header = files::MakeWavHeader(5000, false);
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(header.data()), header.size());
        // The values run from 20 to 219, so no byte can be read as the 0 or 255 markers.
        for (int i = 0; i < 5000; ++i)
            out.put(static_cast<char>(i % 200 + 20));
    }
    serial::test::FakeMachine machine;  // no ports
    platform::HeadlessApplication app{std::make_shared<platform::ManualClock>()};
    platform::ScriptedDialogs dialogs;
    ui::MainFormHooks hooks;
    hooks.Ports = &machine.Directory;
    TMainForm form(app, dialogs, hooks);
    dialogs.OpenAnswers.push_back(path);
    form.Slot[1].Phase1->Click();
    // The file is removed straight after loading, so every later check relies on data the program
    // already holds.
    std::filesystem::remove(path);

    EXPECT_TRUE(dialogs.Shown.empty());
    const auto& px = form.Slot[1].Paint->Canvas().Pixels();
    EXPECT_GT(std::count(px.begin(), px.end(), colors::Black), 1000);
    EXPECT_EQ(form.State().Slots[1].Wave, form.Slot[1].Paint->Canvas());
    EXPECT_EQ(form.Slot[1].Time->Caption(), "Čas : 320ms");
    EXPECT_EQ(form.Slot[1].Size->Caption(), "Vel. : 5000B");
    EXPECT_TRUE(form.Slot[1].Save->Enabled());
    // 5001 bytes are 19 blocks: the servo group opens.
    EXPECT_TRUE(form.A1SrvTrkBr[1]->Enabled());
}

}  // namespace
}  // namespace ui

namespace ui {
namespace {

// The view paints a column's vertical segments as one stretch; that must give exactly the
// pixels of drawing every segment with LineTo.
TEST(WaveViewColumns, SameAsDrawingEverySegment) {
    core::SampleDesc_T slot;
    slot.Phase1Len = 30000, slot.Phase2Len = 20000, slot.Phase3Len = 9000;
    slot.ThreePhase = true;
    core::ByteBuffer data(59003);
    // A linear congruential sequence maps each value into 1..254, which keeps 0 and 255 free for
    // the markers set on the next lines.
    std::uint32_t x = 7;
    for (auto& b : data) {
        x = x * 1664525u + 1013904223u;
        b = static_cast<std::uint8_t>(1 + (x >> 24) % 254);
    }
    // The separators at 30000 and 50001 and the end byte at 59002 give 59003 bytes over three
    // phases.
    data[30000] = data[50001] = 255;
    data[59002] = 0;
    platform::Bitmap fast(256, 64), slow(256, 64);
    WaveView::DrawWave(fast, slot, data, nullptr);

    slow.FillRect({0, 0, 256, 64}, WaveView::Background);
    slow.MoveTo(0, 32);
    const double xs = 256.0 / 59003;
    const std::int64_t limits[] = {30000, 50001, 59002};
    const platform::Color pens[] = {colors::Black, colors::Navy, colors::Green};
    std::int64_t i = 0;
    for (int phase = 0; phase < 3; ++phase) {
        slow.SetPenColor(pens[phase]);
        for (;;) {
            const int v = data[static_cast<std::size_t>(i)];
            // Block starts and marker bytes are skipped but still move i forward. A separator is
            // therefore consumed, without a line, as the first index of the next phase.
            if (i % 256 != 0 && v >= 1 && v <= 254)
                slow.LineTo(static_cast<int>(static_cast<double>(i) * xs),
                            static_cast<int>((255 - v) * 0.25));
            ++i;
            // The check comes after ++i, so phase 1 stops once index 29999 has been handled, and
            // phase 3 stops at the 0 byte.
            if (v == 0 || i >= limits[phase]) break;
        }
    }
    EXPECT_EQ(fast, slow);
}

}  // namespace
}  // namespace ui
