#include "files/PhaseSplice.h"

#include <gtest/gtest.h>

#include <numeric>

namespace files {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes Fill(std::size_t n, std::uint8_t v) {
    return Bytes(n, v);
}
Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const auto& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

struct SpliceCase {
    const char* name;
    core::SampleDesc_T slot;
    Bytes old;
    int phase;
    Bytes file;
    Bytes expected;
    std::int32_t p1, p2, p3, total;
};

core::SampleDesc_T Slot(std::int32_t p1, std::int32_t p2, std::int32_t p3, bool three) {
    core::SampleDesc_T s;
    s.Phase1Len = p1;
    s.Phase2Len = p2;
    s.Phase3Len = p3;
    s.ThreePhase = three;
    s.TotalLen = three ? p1 + p2 + p3 + 3 : p1 + 1;
    return s;
}

// A three-phase slot with P1 = 10 (value 10), P2 = 20 (20), P3 = 30 (30).
const Bytes kFull = Cat({Fill(10, 10), {255}, Fill(20, 20), {255}, Fill(30, 30), {0}});

class PhaseSpliceTable : public testing::TestWithParam<SpliceCase> {};

TEST_P(PhaseSpliceTable, BuildsTheNewBuffer) {
    const auto& c = GetParam();
    const auto r = SplicePhase(c.slot, c.old, c.phase, c.file);
    EXPECT_EQ(r.Buffer, c.expected);
    EXPECT_EQ(r.Plan.Phase1Len, c.p1);
    EXPECT_EQ(r.Plan.Phase2Len, c.p2);
    EXPECT_EQ(r.Plan.Phase3Len, c.p3);
    EXPECT_EQ(r.Plan.TotalLen, c.total);
}

INSTANTIATE_TEST_SUITE_P(
    Table, PhaseSpliceTable,
    testing::Values(
        SpliceCase{"freshOnePhase", Slot(0, 0, 0, false), Fill(3, 0), 1, Fill(1000, 7),
                   Cat({Fill(1000, 7), {0, 0, 0}}), 1000, 0, 0, 1001},
        SpliceCase{"freshThreePhase", Slot(0, 0, 0, true), Fill(3, 0), 1, Fill(1000, 7),
                   Cat({Fill(1000, 7), {255, 0, 0}}), 1000, 0, 0, 1003},
        SpliceCase{"freshPhase2", Slot(0, 0, 0, true), Fill(3, 0), 2, Fill(4, 7),
                   Cat({{255}, Fill(4, 7), {255, 0}}), 0, 4, 0, 7},
        SpliceCase{"freshPhase3", Slot(0, 0, 0, true), Fill(3, 0), 3, Fill(4, 7),
                   Cat({{0, 255}, Fill(4, 7), {0}}), 0, 0, 4, 7},
        SpliceCase{"reloadPhase1", Slot(10, 20, 30, true), kFull, 1, Fill(5, 7),
                   Cat({Fill(5, 7), {255}, Fill(20, 20), {255}, Fill(30, 30), {0}}), 5, 20, 30, 58},
        SpliceCase{"reloadPhase2", Slot(10, 20, 30, true), kFull, 2, Fill(5, 7),
                   Cat({Fill(10, 10), {255}, Fill(5, 7), {255}, Fill(30, 30), {0}}), 10, 5, 30, 48},
        SpliceCase{"reloadPhase3", Slot(10, 20, 30, true), kFull, 3, Fill(5, 7),
                   Cat({Fill(10, 10), {255}, Fill(20, 20), {255}, Fill(5, 7), {0}}), 10, 20, 5, 38},
        // A single-phase slot keeps its hidden phases 2 and 3 behind the new end byte.
        SpliceCase{"onePhaseKeepsHidden", Slot(10, 20, 30, false),
                   Cat({Fill(10, 10), {0}, Fill(20, 20), {255}, Fill(30, 30), {0}}), 1, Fill(3, 7),
                   Cat({Fill(3, 7), {0}, Fill(20, 20), {255}, Fill(30, 30), {0}}), 3, 20, 30, 4},
        // A cleared slot: byte 0 is 0 and the old bytes behind it move unchanged.
        SpliceCase{"clearedThreePhase", Slot(0, 0, 0, true), Cat({{0, 42, 43}, Fill(50, 9)}), 1,
                   Fill(2, 7), Cat({Fill(2, 7), {255, 42, 43}}), 2, 0, 0, 5},
        SpliceCase{"clearedPhase2", Slot(0, 0, 0, true), Cat({{0, 42, 43}, Fill(50, 9)}), 2,
                   Fill(2, 7), Cat({{255}, Fill(2, 7), {255, 43}}), 0, 2, 0, 5},
        // Bytes the old buffer lacks count as 0 instead of being read past its end.
        SpliceCase{"shortOldBuffer", Slot(4, 0, 0, false), Fill(5, 9), 1, Fill(2, 7),
                   Cat({Fill(2, 7), {0, 0, 0}}), 2, 0, 0, 3}),
    [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

TEST(PhaseSplice, ConvertsOnlyTheMarkerValues) {
    Bytes all(256);
    std::iota(all.begin(), all.end(), 0);
    const auto r = SplicePhase(Slot(0, 0, 0, false), Fill(3, 0), 1, all);
    EXPECT_EQ(r.Buffer[0], 1);
    EXPECT_EQ(r.Buffer[1], 1);
    EXPECT_EQ(r.Buffer[128], 128);
    EXPECT_EQ(r.Buffer[254], 254);
    EXPECT_EQ(r.Buffer[255], 254);
    EXPECT_EQ(r.Buffer[256], 0);  // the end byte is written after the conversion
}

TEST(PhaseSplice, MemoryUseCountsEverySlotAndReplacesTheOldPhase) {
    core::ProgramState state;
    state.Slots[1].TotalLen = 1000;
    state.Slots[2].TotalLen = 2000;  // counts even when not in use
    state.Slots[2].Used = false;
    state.Slots[3].Phase2Len = 300;
    state.Slots[3].TotalLen = 400;
    EXPECT_EQ(UseAfterLoad(state, 3, 2, 500), 768 + 3400 - 300 + 500);
    EXPECT_EQ(UseAfterLoad(state, 1, 1, std::int64_t{1} << 40),
              768 + 3400 + (std::int64_t{1} << 40));
}

// Four pages of 4096 for four slots: A1's three phases with two separators and the end
// byte must end before the first page does (a slot that fills its page takes one more),
// so 4092 values fit and 4093 do not; what the others' pages hold does not change that.
TEST(PhaseSplice, ThreePhasesAtOnceFitByTheirTotalOnTheWritesPages) {
    core::ProgramState state;
    state.MemorySize = 4 * 4096;
    state.PageSize = 4096;
    for (int s = 1; s <= 4; ++s) {
        state.Slots[s].Used = true;
        state.SampleData[s].assign(3, 0);
    }
    // A1 held a long phase 2 before: it does not count against the new phases.
    state.Slots[1].Phase1Len = 10;
    state.Slots[1].Phase2Len = 9000;
    state.Slots[1].TotalLen = 9013;
    EXPECT_TRUE(FitsThreePhases(state, 1, 4092));
    EXPECT_FALSE(FitsThreePhases(state, 1, 4093));
    EXPECT_EQ(RoomForThreePhases(state, 1), 4092);

    const std::vector<std::uint8_t> one{0, 5}, two{255, 128}, three{7};
    EXPECT_EQ(ThreePhaseBuffer(one, two, three),
              (std::vector<std::uint8_t>{1, 5, 255, 254, 128, 255, 7, 0}));
}

}  // namespace
}  // namespace files
