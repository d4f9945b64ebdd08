// The transfers' byte rules: the progress figures, A1's servo bytes and
// the phases found in bytes read back.

#include "transfer/TransferRules.h"

#include <gtest/gtest.h>

#include <vector>

using namespace transfer;

namespace {

TEST(TransferRules, GaugesRoundHalvesToEvenAndStopAt100) {
    struct Case {
        std::int64_t n, total;
        int percent;
    };
    for (const Case c : {Case{0, 200, 0}, Case{1, 200, 0}, Case{3, 200, 2}, Case{5, 200, 2},
                         Case{7, 200, 4}, Case{200, 200, 100}, Case{300, 200, 100}, Case{1, 0, 100},
                         // 12.5 and 37.5 %; a 16 MiB write half way, and a byte short of half way.
                         Case{1, 8, 12}, Case{3, 8, 38}, Case{8388608, 16777216, 50},
                         Case{16777215, 33554432, 50}, Case{-1, 200, 0}})
        EXPECT_EQ(WriteGauge(c.n, c.total), c.percent) << c.n << "/" << c.total;
    // Reads count the block under way: (n + 1) × 25600 / e.
    for (const Case c : {Case{1, 1024, 50}, Case{3, 1024, 100}, Case{1, 300, 100}, Case{0, 512, 50},
                         Case{2, 2048, 38}})
        EXPECT_EQ(ReadGauge(c.n, c.total), c.percent) << c.n << "/" << c.total;
}

TEST(TransferRules, A1BlocksCarryTheServoTrackButNeverAMarker) {
    const std::vector<std::uint8_t> track = {10, 0, 255, 127};
    struct Case {
        std::int64_t k;
        std::uint8_t sample, sent;
    };
    const Case cases[] = {
        {0, 50, 10},                   // block 0 carries its servo value
        {256, 50, 1},                  // a servo 0 would end the slot: sent as 1
        {512, 50, 254},                // a servo 255 would cut its data: sent as 254
        {768, 50, 127},  {1, 50, 50},  // not a block start
        {256, 0, 0},                   // the sample's own end marker stays
        {512, 255, 255},               // and its phase separator
    };
    for (const Case& c : cases)
        EXPECT_EQ(A1DataByte(c.k, c.sample, track), c.sent) << c.k;

    // Past the track's end every block still carries a servo value: the track's last one,
    // or the rest value 127 when there is no track.
    struct PastCase {
        std::vector<std::uint8_t> track;
        std::int64_t k;
        std::uint8_t sample, sent;
    };
    const PastCase past[] = {
        {{10, 200}, 512, 50, 200}, {{10, 200}, 4096 * 256, 50, 200},
        {{10, 0}, 1024, 50, 1},     // the last value goes as the block start of its own would
        {{10, 200}, 1024, 0, 0},    // a marker stays
        {{10, 200}, 1025, 50, 50},  // not a block start
        {{}, 0, 50, 127},          {{}, 768, 50, 127},
    };
    for (const PastCase& c : past)
        EXPECT_EQ(A1DataByte(c.k, c.sample, c.track), c.sent) << c.k << " of " << c.track.size();
}

TEST(TransferRules, PhasesFoundInBytesReadBack) {
    auto bytes = [](std::initializer_list<std::pair<int, std::uint8_t>> runs) {
        std::vector<std::uint8_t> v;
        for (auto [count, value] : runs)
            v.insert(v.end(), static_cast<std::size_t>(count), value);
        return v;
    };
    struct Case {
        const char* what;
        std::vector<std::uint8_t> data;
        bool headerThree;
        PhaseLengths expected;
    };
    const Case cases[] = {
        {"one phase", bytes({{300, 9}, {1, 0}, {211, 0}}), false, {300, 0, 0, 301, false}},
        {"header's three-phase kept without a 255",
         bytes({{10, 9}, {1, 0}}),
         true,
         {10, 0, 0, 13, true}},
        {"three phases 100, 200, 50",
         bytes({{100, 9}, {1, 255}, {200, 8}, {1, 255}, {50, 7}, {1, 0}, {160, 0}}),
         false,
         {100, 200, 50, 353, true}},
        // The module holds nothing past its end marker: the zeros a read shows after it
        // are no sample values of phase 2.
        {"one 255 and then the end marker: phase 2 ends there",
         bytes({{5, 9}, {1, 255}, {3, 8}, {7, 0}}),
         false,
         {5, 3, 0, 11, true}},
        {"a separator right before the end marker: phases 2 and 3 are empty",
         bytes({{251, 9}, {1, 255}, {1, 0}, {259, 0}}),
         true,
         {251, 0, 0, 254, true}},
        {"one 255 and no end: phase 2 runs to the end of the bytes",
         bytes({{5, 9}, {1, 255}, {3, 8}}),
         false,
         {5, 3, 0, 11, true}},
        {"second 255 at the very end: phase 3 is empty",
         bytes({{5, 9}, {1, 255}, {3, 8}, {1, 255}}),
         false,
         {5, 3, 0, 11, true}},
        {"nothing but data: phase 1 ends with the bytes",
         bytes({{4, 9}}),
         false,
         {4, 0, 0, 5, false}},
    };
    for (const Case& c : cases) {
        const PhaseLengths p = ScanPhases(c.data, c.headerThree);
        EXPECT_EQ(p.Phase1Len, c.expected.Phase1Len) << c.what;
        EXPECT_EQ(p.Phase2Len, c.expected.Phase2Len) << c.what;
        EXPECT_EQ(p.Phase3Len, c.expected.Phase3Len) << c.what;
        EXPECT_EQ(p.TotalLen, c.expected.TotalLen) << c.what;
        EXPECT_EQ(p.ThreePhase, c.expected.ThreePhase) << c.what;
    }
}

}  // namespace
