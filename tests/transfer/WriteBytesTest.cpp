// The bytes a write sends for one slot: the rule the write and its verification share.

#include <gtest/gtest.h>

#include "transfer/TransferRules.h"

namespace {

using transfer::WriteBytesOfSlot;
using Bytes = std::vector<std::uint8_t>;

core::SampleDesc_T Slot(std::int32_t phase1, bool threePhase = false, bool used = true) {
    core::SampleDesc_T s;
    s.Used = used;
    s.Phase1Len = phase1;
    s.ThreePhase = threePhase;
    return s;
}

TEST(WriteBytes, WhatEachKindOfSlotSends) {
    struct Case {
        const char* what;
        core::SampleDesc_T slot;
        Bytes data;
        std::int64_t d;
        std::int32_t memory;
        Bytes sent;
        bool separateEnd;
        bool memoryFull;
    };
    const Case cases[] = {
        {"end marker in the buffer", Slot(3), {5, 6, 7, 0, 9}, 0, 4096, {5, 6, 7, 0}, false, false},
        {"buffer without a marker", Slot(3), {5, 6, 7}, 0, 4096, {5, 6, 7}, true, false},
        {"one phase stops at a separator",
         Slot(2),
         {5, 6, 255, 8, 255, 9, 0},
         0,
         4096,
         {5, 6},
         true,
         false},
        {"three phases send separators",
         Slot(2, true),
         {5, 6, 255, 8, 255, 9, 0},
         0,
         4096,
         {5, 6, 255, 8, 255, 9, 0},
         false,
         false},
        {"empty slot", Slot(0), {0, 0, 0}, 0, 4096, {}, true, false},
        {"unused slot", Slot(3, false, false), {5, 6, 7, 0}, 0, 4096, {}, true, false},
        // Memory 16, slot at 12: bytes at 12, 13, 14, the marker at 15.
        {"memory runs out", Slot(6), {1, 2, 3, 4, 5, 6, 0}, 12, 16, {1, 2, 3}, true, true},
        {"empty slot past the memory", Slot(0), {0}, 16, 16, {}, true, true},
    };
    for (const Case& c : cases) {
        const auto w = WriteBytesOfSlot(c.slot, c.data, {}, c.d, c.memory);
        EXPECT_EQ(w.Data, c.sent) << c.what;
        EXPECT_EQ(w.SeparateEnd, c.separateEnd) << c.what;
        EXPECT_EQ(w.MemoryFull, c.memoryFull) << c.what;
        EXPECT_EQ(w.Length(), static_cast<std::int64_t>(c.sent.size()) + c.separateEnd) << c.what;
    }
}

TEST(WriteBytes, A1CarriesTheServoByteAtEveryBlockStart) {
    Bytes data(600, 9);
    data[512] = 255;  // a separator at a block start keeps its place (three phases)
    data[599] = 0;
    const Bytes track = {0, 200, 77};
    const auto w = WriteBytesOfSlot(Slot(597, true), data, track, 0, 1 << 20);
    ASSERT_EQ(w.Data.size(), 600u);
    EXPECT_EQ(w.Data[0], 1);  // 0 would end the slot
    EXPECT_EQ(w.Data[256], 200);
    EXPECT_EQ(w.Data[512], 255);
    EXPECT_EQ(w.Data[1], 9);
    EXPECT_FALSE(w.SeparateEnd);
}

}  // namespace
