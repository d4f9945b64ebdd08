/*
 * Checks the loop rules on unsigned 8-bit samples centred on 128. These rules are rising
 * crossings, rounding milliseconds to samples, shape correlation, the crossfaded three-phase split
 * with its seam measures, and the judging of markers and crossfade. Small byte vectors with
 * hand-worked values test each function on its own. Synthetic tones from Tone, with crossings
 * found by RisingCrossingsOf, test FindLoop against the definition. CheckLoop must report a good
 * loop before SplitLoop is called. MakeLoop's cases show that a failed check leaves the phases
 * empty.
 */
#include "sound/LoopSplit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <random>

namespace sound {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Rising crossings at 1 (100 -> 130), 4 (120 -> 128) and 6 (90 -> 128); 128 -> 140 at 2
// starts from the middle and is none.
const Bytes Crossings{100, 130, 140, 120, 128, 90, 128, 140};

// Every index of Crossings is checked, so a crossing wrongly found at 2 (128 -> 140) or missed at
// 6 would show.
TEST(LoopSplit, RisingCrossingsAreFoundNearestAndInTheKeysDirection) {
    for (std::size_t i = 0; i < Crossings.size(); ++i)
        EXPECT_EQ(IsRisingCrossing(Crossings, i), i == 1 || i == 4 || i == 6) << i;
    // An index equal to the size has no sample and is not a crossing.
    EXPECT_FALSE(IsRisingCrossing(Crossings, Crossings.size()));

    // Searches the window Position ± MaxDistance. For example, Case{2, 1, 1} looks at 1..3 and
    // finds 1, while distance 0 finds only Position itself if it is a crossing.
    struct Case {
        std::size_t Position;
        std::size_t MaxDistance;
        std::optional<std::size_t> Nearest;
    };
    for (const Case& c : {
             Case{0, 5, 1},
             Case{3, 5, 4},
             Case{5, 5, 4},  // 4 and 6 are as far: the earlier
             Case{2, 0, std::nullopt},
             Case{2, 1, 1},
             Case{7, 1, 6},
             Case{7, 0, std::nullopt},
         })
        EXPECT_EQ(NearestRisingCrossing(Crossings, c.Position, c.MaxDistance), c.Nearest)
            << c.Position << " within " << c.MaxDistance;

    // Direction +1 searches upward and -1 downward, and Position itself counts. So Step{4, 1, 4}
    // stays put, and Step{7, 1, nullopt} finds nothing at or above 7.
    struct Step {
        std::size_t Position;
        int Direction;
        std::optional<std::size_t> Next;
    };
    for (const Step& s : {
             // Step{100, -1, 6} starts past the end and still finds the last crossing. Step{0, -1,
             // nullopt} fails because index 0 has no sample before it.
             Step{2, 1, 4},
             Step{4, 1, 4},
             Step{7, 1, std::nullopt},
             Step{5, -1, 4},
             Step{4, -1, 4},
             Step{0, -1, std::nullopt},
             Step{100, -1, 6},
         })
        EXPECT_EQ(NextRisingCrossing(Crossings, s.Position, s.Direction), s.Next)
            << s.Position << " direction " << s.Direction;

    // A flat line at 128 never goes below the centre, so even a window over the whole recording
    // finds no crossing.
    const Bytes flat(50, 128);
    EXPECT_EQ(NearestRisingCrossing(flat, 25, 100), std::nullopt);
}

// The sample count is ms × rate / 1000 rounded to the nearest whole sample, so 1 ms at 15625 is
// 15.625 -> 16. Zero and negative times give 0.
TEST(LoopSplit, MillisecondsGoToTheNearestSample) {
    struct Case {
        double Ms;
        int Rate;
        std::size_t Samples;
    };
    for (const Case& c : {
             Case{1000, 15625, 15625},
             Case{1, 15625, 16},  // 15.625
             Case{0.5, 7812, 4},  // 3.906
             Case{10, 7812, 78},  // 78.12
             Case{0, 15625, 0},
             Case{-5, 15625, 0},
         })
        EXPECT_EQ(SamplesOfMs(c.Ms, c.Rate), c.Samples) << c.Ms << " ms at " << c.Rate;
    // Far past any recording, without overflowing.
    EXPECT_GE(SamplesOfMs(1e300, 15625), std::size_t{1} << 40);
    // Infinity is expected to give a huge count too, rather than wrapping to a small one.
    EXPECT_GE(SamplesOfMs(std::numeric_limits<double>::infinity(), 15625), std::size_t{1} << 40);
}

// The mean is removed from each vector before comparing, so {1, 2, 3} and {10, 20, 30} correlate
// fully. A constant vector has no shape and is expected to give 0.
TEST(LoopSplit, CorrelationComparesShapeNotLevel) {
    struct Case {
        Bytes A;
        Bytes B;
        double Expected;
    };
    for (const Case& c : {
             Case{{1, 2, 3}, {10, 20, 30}, 1.0},
             Case{{1, 2, 3}, {30, 20, 10}, -1.0},
             // x = -1 1 -1 1 and y = -1 1 1 -1 about their means: no common shape.
             Case{{128, 130, 128, 130}, {128, 130, 130, 128}, 0.0},
             // x = -1 0 1, y = -1 1 0: (1 + 0 + 0) / sqrt(2 * 2).
             Case{{10, 11, 12}, {20, 22, 21}, 0.5},
             Case{{128, 128, 128}, {1, 2, 3}, 0.0},
         })
        EXPECT_NEAR(Correlation(c.A, c.B), c.Expected, 1e-12);
}

// With a crossfade, the last `fade` loop samples are replaced, and the ramp's cases work this out
// by hand. For {4, 8} with fade 2, samples 6 and 7 (188, 198) blend with samples 2 and 3 (148,
// 158). The last step is at 90°, so it is taken whole from the sample just before the start.
TEST(LoopSplit, TheCrossfadeBlendsTheLoopsTailIntoWhatPlaysBeforeItsStart) {
    struct Case {
        const char* What;
        Bytes Samples;
        LoopPoints Points;
        std::size_t Crossfade;
        LoopPhases Expected;
    };
    const Bytes ramp{128, 138, 148, 158, 168, 178, 188, 198, 208, 218};
    for (const Case& c : {
             Case{"no crossfade",
                  ramp,
                  {4, 8},
                  0,
                  {{128, 138, 148, 158}, {168, 178, 188, 198}, {208, 218}}},
             // k = 0: (60 + 20) * cos 45° = 56.57 -> 57 -> 185; k = 1: all of 158.
             Case{"two values",
                  ramp,
                  {4, 8},
                  2,
                  {{128, 138, 148, 158}, {168, 178, 185, 158}, {208, 218}}},
             // k = 0: 60 cos 30° + 10 sin 30° = 56.96 -> 185; k = 1: 70 cos 60° + 20 sin 60°
             // = 52.32 -> 180; k = 2: 30 -> 158.
             Case{"three values",
                  ramp,
                  {4, 9},
                  3,
                  {{128, 138, 148, 158}, {168, 178, 185, 180, 158}, {218}}},
             // (112 + 126) cos 45° = 168.3: above 254, kept at 254.
             Case{"kept within the sample values",
                  {200, 254, 254, 100, 240, 240, 60},
                  {3, 6},
                  2,
                  {{200, 254, 254}, {100, 254, 254}, {60}}},
         }) {
        // Names the case in any failure inside this loop.
        SCOPED_TRACE(c.What);
        // Rate 1000 makes a sample one millisecond. A loop that CheckLoop refuses stops the test
        // here rather than reaching SplitLoop with bad points.
        ASSERT_TRUE(CheckLoop(c.Samples.size(), c.Points, c.Crossfade, 1000).Good());
        const LoopPhases phases = SplitLoop(c.Samples, c.Points, c.Crossfade);
        EXPECT_EQ(phases.Phase1, c.Expected.Phase1);
        EXPECT_EQ(phases.Phase2, c.Expected.Phase2);
        EXPECT_EQ(phases.Phase3, c.Expected.Phase3);
    }
    // With a crossfade the wrap steps exactly as the recording steps into the loop's start.
    const LoopPhases faded = SplitLoop(ramp, {4, 8}, 2);
    // After the fade, phase 2 ends on 158 (ramp[3]) and starts on 168 (ramp[4]), so the wrap is a
    // step of 10, the same as the recording's.
    EXPECT_EQ(SeamJump(faded.Phase2), std::abs(ramp[4] - ramp[3]));
}

// SeamJump is |last − first|, 30 in either order and 0 when empty. LargestJump is the largest step
// between neighbours: 20, 30 and 40 give 40, and a single value gives 0.
TEST(LoopSplit, SeamAndLargestJumpAreStepsBetweenValues) {
    EXPECT_EQ(SeamJump(Bytes{100, 120, 90, 130}), 30);
    EXPECT_EQ(SeamJump(Bytes{130, 120, 90, 100}), 30);
    EXPECT_EQ(SeamJump(Bytes{}), 0);
    EXPECT_EQ(LargestJump(Bytes{100, 120, 90, 130}), 40);
    EXPECT_EQ(LargestJump(Bytes{5}), 0);
}

// The cases imply the order of checks: length, markers inside [1, length − 1], start before end,
// then the fade against the loop, the lead and 200 ms. {10, 50} with fade 41 exceeds both the
// 40-sample loop and the 10-sample lead, and reports the loop.
TEST(LoopSplit, ProblemsOfMarkersAndCrossfadeAreSaidInOneSentence) {
    using enum LoopFault;
    struct Case {
        std::size_t Length;
        LoopPoints Points;
        std::size_t Crossfade;
        LoopFault Fault;
        std::string Expected;
    };
    // At 1000 samples per second a sample is a millisecond.
    for (const Case& c : {
             // A lead of 10 samples admits a fade of exactly 10.
             Case{100, {10, 50}, 10, None, ""},
             Case{100, {1, 99}, 0, None, ""},
             Case{2, {1, 2}, 0, TooShort, "Nahrávka je příliš krátká na tři fáze."},
             Case{0, {}, 0, TooShort, "Nahrávka je příliš krátká na tři fáze."},
             Case{100,
                  {0, 50},
                  0,
                  OutsideRecording,
                  "Značky smyčky musí ležet uvnitř nahrávky, mezi 1 ms a 99 ms."},
             Case{100,
                  {10, 100},
                  0,
                  OutsideRecording,
                  "Značky smyčky musí ležet uvnitř nahrávky, mezi 1 ms a 99 ms."},
             Case{100,
                  {50, 50},
                  0,
                  StartNotBeforeEnd,
                  "Začátek smyčky musí ležet před jejím koncem."},
             Case{100,
                  {60, 50},
                  0,
                  StartNotBeforeEnd,
                  "Začátek smyčky musí ležet před jejím koncem."},
             Case{
                 100, {10, 50}, 41, CrossfadeOverLoop, "Prolnutí švu je delší než smyčka (40 ms)."},
             Case{100,
                  {10, 50},
                  11,
                  CrossfadeOverLead,
                  "Prolnutí švu je delší než zvuk před začátkem smyčky (10 ms)."},
             Case{1000,
                  {300, 900},
                  201,
                  CrossfadeTooLong,
                  "Prolnutí švu může trvat nejvýše 200 ms."},
             Case{1000, {300, 900}, 200, None, ""},
         }) {
        // With a rate of 1000 the limits in the messages read as sample counts, for example the 1
        // ms and 99 ms of a 100-sample recording.
        const LoopCheck check = CheckLoop(c.Length, c.Points, c.Crossfade, 1000);
        EXPECT_EQ(check.Fault, c.Fault)
            << c.Points.Start << ":" << c.Points.End << " fade " << c.Crossfade;
        EXPECT_EQ(check.Text, c.Expected)
            << c.Points.Start << ":" << c.Points.End << " fade " << c.Crossfade;
    }
}

// The command line judges the markers and the crossfade as given before it has the
// recording, in the same sentences as the dialog.
TEST(LoopSplit, ARequestInMillisecondsIsJudgedBeforeTheRecordingIsKnown) {
    using enum LoopFault;
    // InCrossfade tells whether the fault lies with the crossfade rather than the markers. Only
    // the last three cases expect it.
    struct Case {
        LoopRequest Request;
        LoopFault Fault;
        bool InCrossfade;
        std::string Expected;
    };
    for (const Case& c : {
             // With no recording, only the markers' order and the fade's range can be judged.
             Case{{64, 192, false, 0}, None, false, ""},
             Case{{64, 192, true, 200}, None, false, ""},
             Case{{192, 64, false, 0},
                  StartNotBeforeEnd,
                  false,
                  "Začátek smyčky musí ležet před jejím koncem."},
             Case{{64, 64, false, 0},
                  StartNotBeforeEnd,
                  false,
                  "Začátek smyčky musí ležet před jejím koncem."},
             // A start before the end comes first: the markers are judged before the fade.
             Case{{64, 64, false, 300},
                  StartNotBeforeEnd,
                  false,
                  "Začátek smyčky musí ležet před jejím koncem."},
             Case{{64, 192, false, 200.5},
                  CrossfadeTooLong,
                  true,
                  "Prolnutí švu může trvat nejvýše 200 ms."},
             Case{{64, 192, false, -1},
                  CrossfadeInvalid,
                  true,
                  "Prolnutí švu musí být 0 až 200 ms."},
             Case{{64, 192, false, std::nan("")},
                  CrossfadeInvalid,
                  true,
                  "Prolnutí švu musí být 0 až 200 ms."},
         }) {
        // Only the request is given; no length or rate.
        const LoopCheck check = CheckLoopRequest(c.Request);
        EXPECT_EQ(check.Fault, c.Fault) << c.Request.StartMs << ":" << c.Request.EndMs;
        EXPECT_EQ(check.InCrossfade(), c.InCrossfade) << c.Request.CrossfadeMs;
        EXPECT_EQ(check.Text, c.Expected) << c.Request.CrossfadeMs;
    }
}

// A tone of `period` samples (a whole number, so the signal repeats exactly), with its
// rising crossings found here from their definition.
Bytes Tone(std::size_t length, double period, double noise = 0, unsigned seed = 1) {
    // A fixed seed makes the noisy tones, and so FindLoop's results, the same on every run.
    std::mt19937 random(seed);
    // normal_distribution needs a positive spread, so 1 stands in when there is no noise; it is
    // then never drawn.
    std::normal_distribution<double> hiss(0, noise > 0 ? noise : 1);
    Bytes s(length);
    for (std::size_t i = 0; i < length; ++i) {
        const double phase = 2 * std::numbers::pi * static_cast<double>(i) / period;
        // A fundamental plus a second harmonic, so each period has an uneven shape with one rising
        // crossing.
        double v = 128 + 70 * std::sin(phase + 0.3) + 25 * std::sin(2 * phase + 1.1);
        if (noise > 0) v += hiss(random);
        // Values are kept within 1..254, the range the split keeps loop samples in.
        s[i] = static_cast<std::uint8_t>(std::clamp(std::lround(v), 1L, 254L));
    }
    return s;
}

// Applies the definition directly: the previous sample is below 128 and this one is at or above
// it. Index 0 is never a crossing.
std::vector<std::size_t> RisingCrossingsOf(const Bytes& s) {
    std::vector<std::size_t> found;
    for (std::size_t i = 1; i < s.size(); ++i)
        if (s[i - 1] < 128 && s[i] >= 128) found.push_back(i);
    return found;
}

// A period of 50 at 15625 Hz gives about 312 whole periods in one second. So the exact nearest
// crossing and a whole-period loop length can both be checked.
TEST(LoopSplit, FindLoopPutsTheLoopOnWholePeriodsAtCrossingsNearTheMarkers) {
    const int rate = 15625;
    const std::size_t period = 50;
    const Bytes tone = Tone(15625, period);
    const std::vector<std::size_t> crossings = RisingCrossingsOf(tone);
    ASSERT_FALSE(crossings.empty());
    // The crossing nearest to the start marker, by hand.
    const LoopPoints placed{1007, 6019};
    // Strict < keeps the earlier of two equally near crossings, matching NearestRisingCrossing's
    // tie rule.
    std::size_t nearestStart = crossings.front();
    for (std::size_t c : crossings)
        if (std::abs(long(c) - long(placed.Start)) <
            std::abs(long(nearestStart) - long(placed.Start)))
            nearestStart = c;

    const LoopPoints found = FindLoop(tone, placed, rate);
    EXPECT_EQ(found.Start, nearestStart);
    // The start is snapped to the nearest crossing. The end moves by at most half a period so the
    // length is whole periods, and it lands on a crossing too.
    EXPECT_EQ((found.End - found.Start) % period, 0u) << found.End;
    EXPECT_LE(std::abs(long(found.End) - long(placed.End)), long(period / 2));
    EXPECT_TRUE(tone[found.End - 1] < 128 && tone[found.End] >= 128);
    // The seam of a whole number of periods is a step of the tone itself.
    const LoopPhases phases = SplitLoop(tone, found, 0);
    // With whole periods tone[End] equals tone[Start], so phase 2's last value tone[End − 1]
    // equals tone[Start − 1]. The wrap then repeats the recording's own step.
    EXPECT_EQ(SeamJump(phases.Phase2),
              std::abs(int(tone[found.Start]) - int(tone[found.Start - 1])));
}

// 73.3 is not a whole period, so no length repeats exactly. The test asks only that the points
// stay within 50 ms and that the faded seam is no larger than the loop's largest step.
TEST(LoopSplit, FindLoopOnANoisyToneGivesASeamNoWorseThanTheLoopsOwnSteps) {
    const int rate = 15625;
    // 73.3 samples: no whole period, and noise on top.
    const Bytes tone = Tone(30000, 73.3, 3.0, 7);
    const LoopPoints placed{5000, 21000};
    const LoopPoints found = FindLoop(tone, placed, rate);
    EXPECT_LE(std::abs(long(found.Start) - long(placed.Start)), long(SamplesOfMs(50, rate)));
    EXPECT_LE(std::abs(long(found.End) - long(placed.End)), long(SamplesOfMs(50, rate)));
    const LoopPhases phases = SplitLoop(tone, found, SamplesOfMs(20, rate));
    EXPECT_LE(SeamJump(phases.Phase2), LargestJump(phases.Phase2));
}

// Markers placed on or beyond the edges must still leave at least one sample before the loop and
// one after it.
TEST(LoopSplit, FindLoopKeepsThreePhasesAtTheRecordingsEdges) {
    const Bytes tone = Tone(400, 20);
    for (const LoopPoints placed : {LoopPoints{0, 399}, LoopPoints{1, 2}, LoopPoints{398, 399}}) {
        const LoopPoints found = FindLoop(tone, placed, 1000);
        EXPECT_GE(found.Start, 1u);
        EXPECT_LT(found.Start, found.End);
        EXPECT_LE(found.End, tone.size() - 1);
    }
    // Too short for three phases: as placed.
    EXPECT_EQ(FindLoop(Bytes{1, 200}, LoopPoints{0, 1}, 1000), (LoopPoints{0, 1}));
}

// At 1000 per second the request's milliseconds round to samples. A fade of 2 reproduces the "two
// values" phase 2.
TEST(LoopSplit, MakeLoopTakesMillisecondsAndChecksBeforeItSplits) {
    const Bytes ramp{128, 138, 148, 158, 168, 178, 188, 198, 208, 218};
    LoopOutcome made = MakeLoop(ramp, 1000, {4, 8, false, 2});
    EXPECT_TRUE(made.Check.Good());
    EXPECT_EQ(made.Points, (LoopPoints{4, 8}));
    EXPECT_EQ(made.Phases.Phase2, (Bytes{168, 178, 185, 158}));
    // 3.6 ms and 7.6 ms are samples 4 and 8 at 1000 per second.
    made = MakeLoop(ramp, 1000, {3.6, 7.6, false, 0});
    EXPECT_EQ(made.Points, (LoopPoints{4, 8}));

    EXPECT_EQ(MakeLoop(ramp, 1000, {8, 4, true, 0}).Check.Text,
              "Začátek smyčky musí ležet před jejím koncem.");
    // End 10 equals the length, so it falls outside the allowed 1..9 ms.
    EXPECT_EQ(MakeLoop(ramp, 1000, {4, 10, false, 0}).Check.Text,
              "Značky smyčky musí ležet uvnitř nahrávky, mezi 1 ms a 9 ms.");
    EXPECT_EQ(MakeLoop(ramp, 1000, {4, 8, false, 5}).Check.Text,
              "Prolnutí švu je delší než smyčka (4 ms).");
    EXPECT_EQ(MakeLoop(ramp, 1000, {4, 8, false, 250}).Check.Text,
              "Prolnutí švu může trvat nejvýše 200 ms.");
    // A refused check leaves the phases empty rather than splitting.
    EXPECT_TRUE(MakeLoop(ramp, 1000, {4, 8, false, 5}).Phases.Phase2.empty());
}

}  // namespace
}  // namespace sound
