/*
 * Checks the number helpers and the memory accounting built on them. The helpers are half-to-even
 * rounding and shortest formatting with a chosen decimal separator. The accounting rounds lengths
 * up to whole pages, totals them over used slots by their played phases, and gives a percent and a
 * gauge colour. The last tests cover the time and size texts shown for a slot.
 */
#include <gtest/gtest.h>

#include <limits>

#include "core/MemoryAccounting.h"
#include "core/Numbers.h"

using namespace core;

// Ties go to the even neighbour on both sides of zero: -0.5 gives 0 and -1.5 gives -2.
TEST(Numbers, RoundHalfEvenGoesToTheEvenNeighbour) {
    const std::pair<double, std::int64_t> cases[] = {{12.5, 12},  {13.5, 14},  {0.5, 0}, {1.5, 2},
                                                     {2.4999, 2}, {2.5001, 3}, {2.5, 2}, {1.49, 1},
                                                     {-0.5, 0},   {-1.5, -2}};
    for (auto [value, expected] : cases)
        EXPECT_EQ(RoundHalfEven(value), expected) << value;
}

TEST(Numbers, GeneralFormatIsShortestWithTheGivenSeparator) {
    EXPECT_EQ(FormatGeneral(12.0, ','), "12");
    EXPECT_EQ(FormatGeneral(1024.0, '.'), "1024");
    EXPECT_EQ(FormatGeneral(3.75, ','), "3,75");
    EXPECT_EQ(FormatGeneral(0.1, '.'), "0.1");
}

// An exact multiple still moves up a page: 4096 counts as 8192. A length of 0 counts 0, and a page
// size of 0 returns n unchanged.
TEST(MemoryAccounting, PagesRoundUpToTheNextStrictMultiple) {
    const std::tuple<std::int64_t, std::int32_t, std::int64_t> cases[] = {
        {0, 4096, 0},         {1, 4096, 4096},    {4095, 4096, 4096}, {4096, 4096, 8192},
        {10000, 4096, 12288}, {3500, 4096, 4096}, {1000, 0, 1000},  // no page size from the module:
                                                                    // no rounding, no crash
    };
    for (auto [n, page, expected] : cases)
        EXPECT_EQ(CountedBytes(n, page), expected) << n;
}

namespace {
// Every slot is marked used with all lengths zero. Zero-length slots count nothing, so only slot 1
// adds to the totals below.
OneBased<SampleDesc_T, SlotCount> EmptySlots() {
    OneBased<SampleDesc_T, SlotCount> slots;
    for (auto& s : slots)
        s.Used = true;
    return slots;
}
}  // namespace

TEST(MemoryAccounting, UsageCountsUsedSlotsOnlyAndByTheirPlayedPhases) {
    auto slots = EmptySlots();
    slots[1].Phase1Len = 10000;
    // 10000 bytes count 3 pages, which is 12288. 12288 of 1048576 is 1.17 %, so the percent is 1,
    // and the caption shows 12288 / 1024 = 12kB.
    auto usage = ComputeMemoryUsage(slots, 4096, 1048576);
    EXPECT_EQ(usage.Total, 3 * 4096);
    EXPECT_EQ(usage.Percent, 1);
    EXPECT_EQ(MemoryCaption(usage.Total, ','), "Využití paměti    :12kB");

    // Three phases of 3000 + 1000 + 96 are 4096 bytes, exactly a page: they count the next
    // page up, 8192. Switched to one phase, only phase 1 plays: 3000 bytes count 4096.
    slots[1] = {};
    // Reassigning slot 1 to a default value clears Used, so it is set again.
    slots[1].Used = true;
    slots[1].Phase1Len = 3000;
    slots[1].Phase2Len = 1000;
    slots[1].Phase3Len = 96;
    slots[1].ThreePhase = true;
    EXPECT_EQ(ComputeMemoryUsage(slots, 4096, 1048576).Total, 8192);
    slots[1].ThreePhase = false;
    EXPECT_EQ(ComputeMemoryUsage(slots, 4096, 1048576).Total, 4096);

    // A slot out of use does not count, whatever it holds.
    slots[2].Phase1Len = 50000;
    slots[2].Used = false;
    EXPECT_EQ(ComputeMemoryUsage(slots, 4096, 1048576).Total, 4096);
}

TEST(MemoryAccounting, PercentRoundsHalfToEvenAndSetsTheGaugeColour) {
    // 131072 bytes of 1 MiB is 12.5 %.
    auto slots = EmptySlots();
    // 126976 is exactly 31 pages, so it counts 32 pages, 131072. That is 12.5 %, which rounds half
    // to even to 12.
    slots[1].Phase1Len = 131072 - 4096;  // counted as 131072
    EXPECT_EQ(ComputeMemoryUsage(slots, 4096, 1048576).Percent, 12);

    // Green runs up to 66, yellow from 67 to 90, and red from 91.
    const std::pair<int, platform::Color> colours[] = {
        {0, platform::colors::Green},   {66, platform::colors::Green},
        {67, platform::colors::Yellow}, {90, platform::colors::Yellow},
        {91, platform::colors::Red},    {100, platform::colors::Red}};
    for (auto [percent, colour] : colours)
        EXPECT_EQ(GaugeColorFor(percent), colour) << percent;

    // A memory size of 0 gives 0 % rather than dividing by zero.
    EXPECT_EQ(ComputeMemoryUsage(slots, 4096, 0).Percent, 0);
}

TEST(MemoryAccounting, AnOverFullTinyMemoryStaysRedWhateverTheFigure) {
    // Four full-length slots against the memory sizes a faulty module could report.
    auto slots = EmptySlots();
    // Each slot holds int32 max bytes, far beyond every size tried, so the percent exceeds 100 and
    // the gauge is red.
    for (auto& s : slots)
        s.Phase1Len = std::numeric_limits<std::int32_t>::max();
    for (std::int32_t memorySize : {1, 2, 100, 4096}) {
        const auto usage = ComputeMemoryUsage(slots, 4096, memorySize);
        EXPECT_GT(usage.Total, memorySize);
        EXPECT_GT(usage.Percent, 100) << memorySize;
        EXPECT_EQ(usage.GaugeColor, platform::colors::Red) << memorySize;
    }
}

// 15625 values take 1000 ms, and the slow rate doubles the time. 7812 slow values are 999.9 ms,
// shown as 1000ms, and 1 slow value shows 0ms.
TEST(SlotFigures, TimeTexts) {
    const std::tuple<std::int64_t, bool, const char*> cases[] = {
        {0, false, "Čas : 0ms"},      {15625, false, "Čas : 1000ms"},
        {7812, true, "Čas : 1000ms"}, {31250, false, "Čas : 2000ms"},
        {1, true, "Čas : 0ms"},       {15625, true, "Čas : 2000ms"},
    };
    for (auto [n, slow, text] : cases)
        EXPECT_EQ(SlotTimeText(n, slow), text) << n;
}

// Sizes below 10240 are shown in bytes, and from 10240 in kB with one decimal, halves rounded up.
// 10291/1024 = 10.0498 shows 10,0, 10292/1024 = 10.0508 shows 10,1, and 10.25 shows 10,3.
TEST(SlotFigures, SizeTextsSwitchToKilobytesWithHalvesUp) {
    const std::tuple<std::int64_t, char, const char*> cases[] = {
        {0, ',', "Vel. : 0B"},
        {512, ',', "Vel. : 512B"},
        {10239, ',', "Vel. : 10239B"},
        {10240, ',', "Vel. : 10,0kB"},
        {10240 + 51, ',', "Vel. : 10,0kB"},
        {10240 + 52, ',', "Vel. : 10,1kB"},
        {10240 + 256, ',', "Vel. : 10,3kB"},
        {1048576, ',', "Vel. : 1024,0kB"},
        {1048576, '.', "Vel. : 1024.0kB"},
    };
    for (auto [n, sep, text] : cases)
        EXPECT_EQ(SlotSizeText(n, sep), text) << n;
}
