// The bytes a write sends for one slot: the rule the write and its verification share.

#include <gtest/gtest.h>

#include "transfer/TransferRules.h"

namespace {

using transfer::WriteBytesOfSlot;
using Bytes = std::vector<std::uint8_t>;

TEST(WriteBytes, TheDataGoUpToWhereThePlanEndsThem) {
    core::SlotPlacement placement;
    placement.DataBytes = 3;
    placement.SeparateEnd = true;
    const auto w = WriteBytesOfSlot(core::SlotA2, Bytes{5, 6, 7, 8, 0}, Bytes{9}, placement);
    EXPECT_EQ(w.Data, (Bytes{5, 6, 7}));
    EXPECT_TRUE(w.SeparateEnd);
}

TEST(WriteBytes, A1CarriesTheServoByteAtEveryBlockStart) {
    Bytes data(600, 9);
    data[512] = 255;  // a separator at a block start keeps its place (three phases)
    data[599] = 0;
    const Bytes track = {0, 200, 77};
    core::SlotPlacement placement;
    placement.DataBytes = 600;
    placement.SeparateEnd = false;
    const auto w = WriteBytesOfSlot(core::SlotA1, data, track, placement);
    ASSERT_EQ(w.Data.size(), 600u);
    EXPECT_EQ(w.Data[0], 1);  // 0 would end the slot
    EXPECT_EQ(w.Data[256], 200);
    EXPECT_EQ(w.Data[512], 255);
    EXPECT_EQ(w.Data[1], 9);
    EXPECT_FALSE(w.SeparateEnd);
    // Without a track A1's blocks still carry a servo value: the rest position, 127.
    const auto rest = WriteBytesOfSlot(core::SlotA1, data, {}, placement);
    EXPECT_EQ(rest.Data[0], 127);
    EXPECT_EQ(rest.Data[256], 127);
}

}  // namespace
