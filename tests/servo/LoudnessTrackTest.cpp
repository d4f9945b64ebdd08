#include "servo/LoudnessTrack.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "core/ProgramState.h"
#include "servo/ServoFromSound.h"

namespace servo {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Blocks of A1's bytes: silence (the centre), or a tone whose period divides the block, so
// that every loud block is exactly as loud as the others.
void AddSilence(Bytes& bytes, int blocks) {
    bytes.insert(bytes.end(), static_cast<std::size_t>(blocks) * core::BlockSize, 128);
}
void AddTone(Bytes& bytes, int blocks, double amplitude) {
    for (int i = 0; i < blocks * core::BlockSize; ++i)
        bytes.push_back(static_cast<std::uint8_t>(
            std::lround(128 + amplitude * std::sin(2 * std::numbers::pi * i / 32.0))));
}

double BlockMs(int rate) {
    return core::BlockSize * 1000.0 / rate;
}
// Blocks the servo needs for a way of `ms`: the attack or release reaches its end within it.
int BlocksFor(int ms, int rate) {
    return ms == 0 ? 1 : static_cast<int>(std::ceil(ms / BlockMs(rate)));
}

struct BurstCase {
    const char* Name;
    int Rate;
    int Rest;
    int Full;
    int AttackMs;
    int ReleaseMs;
};

class ToneBurst : public ::testing::TestWithParam<BurstCase> {};

// Silence, a burst, silence: rest before the burst, a steady rise that reaches the full value
// within the attack time, full while the burst lasts, a steady fall back to rest within the
// release time, rest after.
TEST_P(ToneBurst, RisesWithinTheAttackAndFallsWithinTheRelease) {
    const BurstCase& c = GetParam();
    constexpr int Before = 20, Burst = 40, After = 60;
    Bytes bytes;
    AddSilence(bytes, Before);
    AddTone(bytes, Burst, 100);
    AddSilence(bytes, After);
    LoudnessOptions options;
    options.Rest = c.Rest;
    options.Full = c.Full;
    options.AttackMs = c.AttackMs;
    options.ReleaseMs = c.ReleaseMs;
    const Bytes track = LoudnessTrack(bytes, c.Rate, options);
    ASSERT_EQ(track.size(), static_cast<std::size_t>(Before + Burst + After));

    const int up = BlocksFor(c.AttackMs, c.Rate);
    const int down = BlocksFor(c.ReleaseMs, c.Rate);
    ASSERT_LT(up, Burst);
    ASSERT_LT(down, After);
    const int direction = c.Full > c.Rest ? 1 : -1;
    for (int b = 0; b < Before; ++b)
        EXPECT_EQ(track[b], c.Rest) << "block " << b;
    for (int b = Before; b < Before + up - 1; ++b) {
        EXPECT_GT((track[b + 1] - track[b]) * direction, 0) << "block " << b;
        EXPECT_NE(track[b], c.Full) << "block " << b;
    }
    for (int b = Before + up - 1; b < Before + Burst; ++b)
        EXPECT_EQ(track[b], c.Full) << "block " << b;
    const int end = Before + Burst;
    for (int b = end; b < end + down - 1; ++b) {
        EXPECT_GT((track[b - 1] - track[b]) * direction, 0) << "block " << b;
        EXPECT_NE(track[b], c.Rest) << "block " << b;
    }
    for (int b = end + down - 1; b < end + After; ++b)
        EXPECT_EQ(track[b], c.Rest) << "block " << b;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ToneBurst,
    ::testing::Values(BurstCase{"Defaults", core::Rate16k, 127, 252, 20, 120},
                      BurstCase{"Instant", core::Rate16k, 127, 252, 0, 0},
                      BurstCase{"Slow", core::Rate16k, 127, 252, 150, 500},
                      BurstCase{"EightKilohertzBlocksAreLonger", core::Rate8k, 127, 252, 150, 500},
                      BurstCase{"FullBelowRestTurnsTheDirection", core::Rate16k, 200, 20, 60, 200}),
    [](const auto& param) { return std::string(param.param.Name); });

struct QuietCase {
    const char* Name;
    Bytes Bytes_;
};

class NoSound : public ::testing::TestWithParam<QuietCase> {};

// Nothing louder than the noise a conversion's dither leaves: the servo stays at rest.
TEST_P(NoSound, GivesTheRestValueEverywhere) {
    LoudnessOptions options;
    options.Rest = 90;
    const Bytes track = LoudnessTrack(GetParam().Bytes_, core::Rate16k, options);
    EXPECT_EQ(track.size(), (GetParam().Bytes_.size() + 255) / 256);
    for (std::size_t b = 0; b < track.size(); ++b)
        EXPECT_EQ(track[b], 90) << "block " << b;
}

Bytes Dithered(std::size_t n) {
    Bytes bytes(n);
    for (std::size_t i = 0; i < n; ++i)
        bytes[i] = static_cast<std::uint8_t>(127 + (i * 7919 % 3));
    return bytes;
}

// The first byte of a block carries the servo value in the module, 0 and 255 are markers:
// none of them is sound.
Bytes MarkersAndServoBytes() {
    Bytes bytes(3 * 256 + 10, 128);
    bytes[0] = 254;
    bytes[256] = 1;
    bytes[300] = 255;
    bytes[3 * 256 + 9] = 0;
    return bytes;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NoSound,
    ::testing::Values(QuietCase{"Empty", {}}, QuietCase{"Centre", Bytes(5000, 128)},
                      QuietCase{"DitherNoise", Dithered(5000)},
                      QuietCase{"MarkersAndServoBytes", MarkersAndServoBytes()}),
    [](const auto& param) { return std::string(param.param.Name); });

TEST(Loudness, SensitivityLetsQuieterBlocksReachFull) {
    Bytes bytes;
    AddTone(bytes, 10, 100);
    AddTone(bytes, 10, 51);
    LoudnessOptions options;
    options.AttackMs = options.ReleaseMs = 0;
    struct Case {
        int Sensitivity;
        int Low;
        int High;
    };
    // The half-loud blocks stand half-way at 100 %, at full from 200 %.
    for (const Case c : {Case{100, 180, 200}, Case{200, 252, 252}, Case{400, 252, 252}}) {
        options.SensitivityPercent = c.Sensitivity;
        const Bytes track = LoudnessTrack(bytes, core::Rate16k, options);
        EXPECT_EQ(track[5], 252) << c.Sensitivity;
        EXPECT_GE(track[15], c.Low) << c.Sensitivity;
        EXPECT_LE(track[15], c.High) << c.Sensitivity;
    }
}

TEST(Loudness, SwitchOutputIsFullWhileTheEnvelopeIsOverTheThreshold) {
    Bytes bytes;
    AddSilence(bytes, 10);
    AddTone(bytes, 20, 100);
    AddSilence(bytes, 30);
    LoudnessOptions options;
    options.Switch = true;
    options.AttackMs = 160;   // about ten blocks up
    options.ReleaseMs = 330;  // about twenty blocks down
    for (int threshold : {25, 50, 90}) {
        options.ThresholdPercent = threshold;
        const Bytes track = LoudnessTrack(bytes, core::Rate16k, options);
        int firstOn = -1, lastOn = -1;
        for (int b = 0; b < static_cast<int>(track.size()); ++b) {
            ASSERT_TRUE(track[b] == 127 || track[b] == 252) << int(track[b]);
            if (track[b] == 252) {
                if (firstOn < 0) firstOn = b;
                EXPECT_TRUE(lastOn < 0 || lastOn == b - 1) << "switches once: block " << b;
                lastOn = b;
            }
        }
        // On once the rise has covered the threshold's share, off once the fall has left it.
        const double step = BlockMs(core::Rate16k);
        EXPECT_NEAR(firstOn, 10 - 1 + std::ceil(threshold / 100.0 * 160 / step), 1) << threshold;
        EXPECT_NEAR(lastOn, 30 - 1 + std::ceil((100 - threshold) / 100.0 * 330 / step), 1)
            << threshold;
    }
}

TEST(Loudness, ValuesStayWithinTheServoRange) {
    Bytes bytes;
    AddTone(bytes, 5, 120);
    AddSilence(bytes, 5);
    LoudnessOptions options;
    options.Rest = 0;
    options.Full = 300;
    options.AttackMs = options.ReleaseMs = 0;
    const Bytes track = LoudnessTrack(bytes, core::Rate16k, options);
    EXPECT_EQ(track.front(), 254);
    EXPECT_EQ(track.back(), 1);
}

TEST(Loudness, AppliedToAnA1LongerThanTheStartUpTrackCoversEveryBlock) {
    // A1 of a 2 MiB module: 4000 silent blocks, 1000 loud ones, 100 silent, and the block
    // that holds the end marker. Instant attack and release: rest, full, rest.
    Bytes bytes;
    AddSilence(bytes, 4000);
    AddTone(bytes, 1000, 100);
    AddSilence(bytes, 100);
    core::ProgramState state;
    state.MemorySize = 2 * 1024 * 1024;
    state.ServoTrack.assign(4096, 99);
    core::SampleDesc_T& a1 = state.Slots[core::SlotA1];
    a1.Used = true;
    a1.Phase1Len = static_cast<std::int32_t>(bytes.size());
    a1.TotalLen = a1.Phase1Len + 1;
    bytes.push_back(0);
    state.SampleData[core::SlotA1] = bytes;
    LoudnessOptions options;
    options.Rest = 127;
    options.Full = 252;
    options.AttackMs = 0;
    options.ReleaseMs = 0;
    ApplyLoudnessTrack(state, options);
    ASSERT_GE(state.ServoTrack.size(), 5101u);
    for (std::size_t b = 0; b < state.ServoTrack.size(); ++b)
        ASSERT_EQ(state.ServoTrack[b], b >= 4000 && b < 5000 ? 252 : 127) << "block " << b;
}

}  // namespace
}  // namespace servo
