#include "servo/ServoTrack.h"

#include <gtest/gtest.h>

#include <vector>

namespace servo {
namespace {

using Bytes = std::vector<std::uint8_t>;

ServoPoints Points(std::initializer_list<std::pair<int, int>> set) {
    ServoPoints p;
    p.fill(127);
    for (auto [k, v] : set)
        p[static_cast<std::size_t>(k - 1)] = static_cast<std::uint8_t>(v);
    return p;
}

std::int32_t Blocks(int b) {
    return b * 256;
}

struct TrackCase {
    const char* name;
    int blocks;
    ServoPoints points;
    std::vector<std::pair<int, int>> expected;  // index, value
};

class BuildTrack : public testing::TestWithParam<TrackCase> {};

TEST_P(BuildTrack, Entries) {
    Bytes track(4096, 99);
    BuildServoTrack(track, 4095, Blocks(GetParam().blocks), GetParam().points);
    for (auto [i, v] : GetParam().expected)
        EXPECT_EQ(track[static_cast<std::size_t>(i)], v) << "entry " << i;
}

ServoPoints Ramp() {
    ServoPoints p;
    for (int k = 0; k < 19; ++k)
        p[static_cast<std::size_t>(k)] = static_cast<std::uint8_t>(10 + k * 10);
    return p;
}

INSTANTIATE_TEST_SUITE_P(
    EdgeCases, BuildTrack,
    testing::Values(
        // step 1: the points themselves, entry 19 holds point 19, the rest is untouched.
        TrackCase{"b19", 19, Ramp(), {{0, 10}, {5, 60}, {18, 190}, {19, 190}, {20, 99}}},
        // step 1 with B = 18 still builds: points at entries 0..18.
        TrackCase{"b18", 18, Ramp(), {{0, 10}, {18, 190}, {19, 99}}},
        TrackCase{"b36Midpoints",
                  36,
                  Points({{1, 127}, {2, 130}, {3, 127}}),
                  {{0, 127}, {1, 129}, {2, 130}, {3, 128}, {4, 127}, {37, 99}}},
        TrackCase{"b36HalfRoundsDown", 36, Points({{1, 127}, {2, 128}}), {{1, 127}, {2, 128}}},
        TrackCase{"b37Tail", 37, Ramp(), {{34, 180}, {35, 185}, {36, 190}, {37, 190}, {38, 99}}},
        // Fewer than 18 blocks: the whole track is centred.
        TrackCase{"b17", 17, Ramp(), {{0, 127}, {17, 127}, {4095, 127}}},
        TrackCase{"empty", 0, Ramp(), {{0, 127}, {4095, 127}}}),
    [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

TEST(BuildTrack, NeverPassesTheLastIndex) {
    // An A1 longer than the track: the build stops at the last entry it was given.
    Bytes track(4097, 99);
    BuildServoTrack(std::span(track).first(4096), 4095, Blocks(8000), Ramp());
    EXPECT_EQ(track[4095], 102);  // 100 + 10 / 444 * 99 on the tenth segment
    EXPECT_EQ(track[4096], 99);
    Bytes small(10, 99);
    BuildServoTrack(small, 1000, Blocks(5), Ramp());  // a last index past the end is clamped
    EXPECT_EQ(small, Bytes(10, 127));
}

TEST(TrackToPositions, ReadsEveryStepWithThePlusOne) {
    Bytes track(4096, 127);
    EXPECT_FALSE(TrackToPositions(track, Blocks(34)));
    // B = 35: step (35 + 1) div 18 = 2, so entries 0, 2, .., 36 are read.
    for (int k = 0; k < 19; ++k)
        track[static_cast<std::size_t>(2 * k)] = static_cast<std::uint8_t>(100 + k);
    track[4] = 0;  // a marker takes the previous slider's value
    track[6] = 255;
    const auto pos = TrackToPositions(track, Blocks(35));
    ASSERT_TRUE(pos);
    EXPECT_EQ((*pos)[0], 27);
    EXPECT_EQ((*pos)[1], 26);
    EXPECT_EQ((*pos)[2], 26);
    EXPECT_EQ((*pos)[3], 26);
    EXPECT_EQ((*pos)[18], 127 - 118);
}

TEST(TrackToPositions, PointsPastTheTrackShowItsLastValue) {
    // A track of 100 entries for an A1 of 360 blocks (step 20): points 6 to 19 lie past its
    // end, where a write sends the track's last value.
    Bytes track(100, 127);
    track[80] = 60;
    track[99] = 200;
    const auto pos = TrackToPositions(track, Blocks(360));
    ASSERT_TRUE(pos);
    EXPECT_EQ((*pos)[4], 127 - 60);
    for (int k = 5; k < 19; ++k)
        EXPECT_EQ((*pos)[static_cast<std::size_t>(k)], 127 - 200) << k;
}

TEST(TrackToPositions, FirstEntryIsTakenAsItIs) {
    Bytes track(4096, 0);
    const auto pos = TrackToPositions(track, Blocks(100));
    ASSERT_TRUE(pos);
    // Entry 0 of 0 gives 127 (the slider clamps it to 125), and every marker after it
    // repeats that value.
    EXPECT_EQ((*pos)[0], 127);
    EXPECT_EQ((*pos)[18], 127);
}

TEST(TrackToPositions, RoundTripsAPointTrack) {
    ServoPoints points = Ramp();
    Bytes track(4096, 127);
    // With B = 36 building and reading both step by 2, so the points come back.
    BuildServoTrack(track, 4095, Blocks(36), points);
    const auto pos = TrackToPositions(track, Blocks(36));
    ASSERT_TRUE(pos);
    for (int k = 0; k < 19; ++k)
        EXPECT_EQ(127 - (*pos)[static_cast<std::size_t>(k)], points[static_cast<std::size_t>(k)]);
}

}  // namespace
}  // namespace servo
