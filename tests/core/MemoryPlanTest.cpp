// The memory plan: where a write puts the four slots, what it cuts and what fits. Every
// expected address below is worked out by hand from the page rule: a slot occupies its data
// and its end marker, the next one starts at the page boundary strictly past its length,
// and each of the four slots keeps at least a page for an empty slot's end marker.

#include <gtest/gtest.h>

#include <vector>

#include "core/MemoryPlan.h"

using namespace core;

namespace {

using Kind = SlotPlacement::Kind;

TEST(MemoryPlan, ModuleSizesItCanWorkWith) {
    struct Case {
        std::int64_t memory, page;
        GeometryProblem problem;
    };
    const Case cases[] = {
        {1048576, 4096, GeometryProblem::None},
        {16384, 256, GeometryProblem::None},
        {769, 256, GeometryProblem::None},  // B2's end marker on the last byte
        {768, 256, GeometryProblem::MemoryTooSmall},
        {256, 256, GeometryProblem::MemoryTooSmall},
        {65536, 32768, GeometryProblem::MemoryTooSmall},  // two pages for four slots
        {16777216, 65280, GeometryProblem::None},
        {16777216 + 256, 256, GeometryProblem::MemoryTooLarge},  // block 65536 unreachable
        {1048576, 1, GeometryProblem::PageNotWholeBlocks},
        {1048576, 16, GeometryProblem::PageNotWholeBlocks},
        {1048576, 255, GeometryProblem::PageNotWholeBlocks},
        {1048576, 257, GeometryProblem::PageNotWholeBlocks},
        {1048576, 0, GeometryProblem::PageNotWholeBlocks},
        // A 1 MiB / 4096 reply behind a stray 0x00 reads as 4096 and 16.
        {4096, 16, GeometryProblem::PageNotWholeBlocks},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CheckGeometry({c.memory, c.page}), c.problem) << c.memory << " / " << c.page;
}

// A slot of n sample values in one phase whose buffer ends with its end marker, as a load
// leaves it; 0 = empty.
SampleDesc_T OnePhase(std::int32_t n, bool used = true) {
    SampleDesc_T s;
    s.Used = used;
    s.Phase1Len = n;
    s.TotalLen = n > 0 ? n + 1 : 0;
    return s;
}

OneBased<PlanSlot, SlotCount> OnePhaseSlots(std::array<std::int32_t, 4> lengths) {
    OneBased<PlanSlot, SlotCount> slots;
    for (int s = 1; s <= SlotCount; ++s)
        slots[s] = PlanSlotOfLengths(OnePhase(lengths[static_cast<std::size_t>(s - 1)]));
    return slots;
}

TEST(MemoryPlan, PlacesEverySlotOnItsPageUpToTheLastByte) {
    // Memory 8192, page 1024.
    struct Case {
        const char* what;
        std::array<std::int32_t, 4> lengths;
        std::array<std::int64_t, 4> starts;
        std::array<Kind, 4> how;
        std::int64_t end;  // first address past the last byte placed
    };
    constexpr Kind W = Kind::Whole, C = Kind::Cut, E = Kind::Emptied;
    const Case cases[] = {
        {"all empty", {0, 0, 0, 0}, {0, 1024, 2048, 3072}, {W, W, W, W}, 3073},
        {"A1 fills its page exactly: one page more",
         {1023, 0, 0, 0},
         {0, 2048, 3072, 4096},
         {W, W, W, W},
         4097},
        // 5119 bytes from 0: A2 at 5120, B1 at 6144, B2's marker at 7168.
        {"A1 as long as the empty slots allow",
         {5118, 0, 0, 0},
         {0, 5120, 6144, 7168},
         {W, W, W, W},
         7169},
        {"A1 one byte more is cut, the rest emptied",
         {5119, 0, 0, 0},
         {0, 5120, 6144, 7168},
         {C, E, E, E},
         7169},
        {"B2 with its end marker on the memory's last byte",
         {0, 0, 0, 5119},
         {0, 1024, 2048, 3072},
         {W, W, W, W},
         8192},
        {"B2 one byte more", {0, 0, 0, 5120}, {0, 1024, 2048, 3072}, {W, W, W, C}, 8192},
        {"B1 cut so that B2 keeps its page",
         {100, 100, 6000, 0},
         {0, 1024, 2048, 7168},
         {W, W, C, E},
         7169},
    };
    for (const Case& c : cases) {
        const MemoryPlan plan = PlanMemory({8192, 1024}, OnePhaseSlots(c.lengths));
        ASSERT_TRUE(plan.Usable) << c.what;
        for (int s = 1; s <= SlotCount; ++s) {
            const SlotPlacement& p = plan.Slots[s];
            EXPECT_EQ(p.Start, c.starts[static_cast<std::size_t>(s - 1)]) << c.what << " " << s;
            EXPECT_EQ(p.StartBlock, p.Start / 256) << c.what << " " << s;
            EXPECT_EQ(p.How, c.how[static_cast<std::size_t>(s - 1)]) << c.what << " " << s;
            EXPECT_LE(p.EndAddress, 8191) << c.what << " " << s;
        }
        EXPECT_EQ(plan.End, c.end) << c.what;
    }
}

TEST(MemoryPlan, ACutKeepsWhatFitsAndNamesTheSlotsThatLoseData) {
    // A1 of 5119 values in 8192 / 1024: 5118 of them fit, its marker at 5118.
    MemoryPlan plan = PlanMemory({8192, 1024}, OnePhaseSlots({5119, 0, 300, 0}));
    const SlotPlacement& a1 = plan.Slots[1];
    EXPECT_EQ(plan.CutSlot, 1);
    EXPECT_FALSE(plan.Fits());
    // The header says what the module then holds: 5118 values and the end marker.
    EXPECT_EQ(a1.HeaderLength, 5119);
    EXPECT_EQ(a1.DataBytes, 5118);
    EXPECT_TRUE(a1.SeparateEnd);
    EXPECT_EQ(a1.EndAddress, 5118);
    EXPECT_TRUE(a1.Loses);
    EXPECT_FALSE(plan.Slots[2].Loses);  // empty anyway
    EXPECT_TRUE(plan.Slots[3].Loses);
    EXPECT_EQ(plan.FirstLosing(), 1);
    EXPECT_EQ(plan.Slots[3].HeaderLength, 0);
    EXPECT_EQ(plan.Slots[3].DataBytes, 0);
    // 5118 data bytes and a marker, then three empty slots' markers.
    EXPECT_EQ(plan.SentBytes, 5119 + 3);

    // Three phases are cut at the end of phase 1 at the latest: the module then holds a
    // plain one-phase sound.
    SampleDesc_T three = OnePhase(100);
    three.ThreePhase = true;
    three.Phase2Len = 5000;
    three.Phase3Len = 100;
    three.TotalLen = 5203;
    OneBased<PlanSlot, SlotCount> slots = OnePhaseSlots({0, 0, 0, 0});
    slots[1] = PlanSlotOfLengths(three);
    plan = PlanMemory({8192, 1024}, slots);
    EXPECT_EQ(plan.Slots[1].How, Kind::Cut);
    EXPECT_EQ(plan.Slots[1].DataBytes, 100);
    EXPECT_TRUE(plan.Slots[1].Loses);
}

TEST(MemoryPlan, ASlotNotInUseKeepsItsPagesButSendsOnlyItsMarker) {
    OneBased<PlanSlot, SlotCount> slots = OnePhaseSlots({0, 0, 0, 0});
    slots[2] = PlanSlotOfLengths(OnePhase(2999, false));
    const MemoryPlan plan = PlanMemory({1048576, 1024}, slots);
    EXPECT_EQ(plan.Slots[2].HeaderLength, 3000);
    EXPECT_EQ(plan.Slots[2].DataBytes, 0);
    EXPECT_TRUE(plan.Slots[2].SeparateEnd);
    EXPECT_EQ(plan.Slots[3].Start, 1024 + 3 * 1024);
    EXPECT_TRUE(plan.Fits());
}

TEST(MemoryPlan, NothingGoesPastTheMemoryOnTheLargestModules) {
    // 16 MiB: block numbers stop at 65535; A1 takes all but the empty slots' pages.
    for (std::int64_t page : {256, 4096, 65280}) {
        const std::int64_t memory = 16777216;
        const auto a1 = static_cast<std::int32_t>(memory - 2 * page);
        const MemoryPlan plan = PlanMemory({memory, page}, OnePhaseSlots({a1, 0, 0, 10}));
        ASSERT_TRUE(plan.Usable);
        EXPECT_EQ(plan.CutSlot, 1) << page;
        for (int s = 1; s <= SlotCount; ++s) {
            EXPECT_LT(plan.Slots[s].EndAddress, memory) << page << " " << s;
            EXPECT_LE(plan.Slots[s].StartBlock, 65535) << page << " " << s;
            EXPECT_LE(plan.Slots[s].Start + plan.Slots[s].SentBytes(), memory) << page << " " << s;
        }
    }
}

TEST(MemoryPlan, UnusableSizesPlaceNothing) {
    const MemoryPlan plan = PlanMemory({16384, 255}, OnePhaseSlots({1000, 700, 0, 0}));
    EXPECT_FALSE(plan.Usable);
    EXPECT_FALSE(plan.Fits());
    EXPECT_EQ(plan.FirstLosing(), 1);
}

TEST(MemoryPlan, WhatAWriteSendsIsFoundInTheSlotsBytes) {
    struct Case {
        const char* what;
        SampleDesc_T slot;
        std::vector<std::uint8_t> data;
        std::int64_t dataBytes;
        bool endInData;
        std::int64_t phaseOne;
    };
    SampleDesc_T three = OnePhase(2);
    three.ThreePhase = true;
    const Case cases[] = {
        {"end marker in the buffer", OnePhase(3), {5, 6, 7, 0, 9}, 4, true, 3},
        {"buffer without a marker", OnePhase(3), {5, 6, 7}, 3, false, 3},
        {"one phase stops at a separator", OnePhase(2), {5, 6, 255, 8, 255, 9, 0}, 2, false, 2},
        {"three phases send their separators", three, {5, 6, 255, 8, 255, 9, 0}, 7, true, 2},
        {"three phases without an end marker send the buffer", three, {5, 255, 6, 7}, 4, false, 1},
        {"one phase ends at an end marker before a separator",
         OnePhase(2),
         {5, 0, 255},
         2,
         true,
         1},
        {"empty slot", OnePhase(0), {0, 0, 0}, 0, false, 0},
        {"slot not in use", OnePhase(3, false), {5, 6, 7, 0}, 0, false, 0},
    };
    for (const Case& c : cases) {
        const PlanSlot p = PlanSlotOf(c.slot, c.data);
        EXPECT_EQ(p.DataBytes, c.dataBytes) << c.what;
        EXPECT_EQ(p.EndInData, c.endInData) << c.what;
        EXPECT_EQ(p.PhaseOneBytes, c.phaseOne) << c.what;
        EXPECT_EQ(p.Occupied(), c.dataBytes + (c.endInData ? 0 : 1)) << c.what;
    }
}

}  // namespace
