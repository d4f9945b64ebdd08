// The module's byte rules: decoding the replies and encoding the commands, checked against
// the byte sequences of the module's protocol.

#include "link/Protocol.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

using namespace linklayer;

namespace {

using Bytes6 = std::array<std::uint8_t, 6>;
using Bytes7 = std::array<std::uint8_t, 7>;

TEST(Protocol, IdentifyReplyIsBigEndianMemoryAndPageSize) {
    struct Case {
        Bytes6 reply;
        std::int32_t memory;
        std::int32_t page;
    };
    const Case cases[] = {
        {{0x00, 0x10, 0x00, 0x00, 0x10, 0x00}, 1048576, 4096},
        {{0x00, 0x08, 0x00, 0x00, 0x01, 0x00}, 524288, 256},
        {{0x01, 0x02, 0x03, 0x04, 0x05, 0x06}, 0x01020304, 0x0506},
        {{0x00, 0x00, 0x00, 0x00, 0x00, 0x00}, 0, 0},
        // Past the program's 32-bit figure: never a negative memory size.
        {{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, 0x7FFFFFFF, 0xFFFF},
    };
    for (const Case& c : cases) {
        const IdentifyReply r = DecodeIdentifyReply(c.reply);
        EXPECT_EQ(r.MemorySize, c.memory);
        EXPECT_EQ(r.PageSize, c.page);
    }
}

TEST(Protocol, SlotHeaderReplyAndTheExpectedByteCount) {
    struct Case {
        Bytes7 reply;
        std::int32_t startBlock;
        std::int32_t length;
        std::uint8_t flags;
        std::int32_t expected;
    };
    const Case cases[] = {
        // L = 0, one phase: e = 1, an empty slot whose read fetches no block.
        {{0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}, 0, 0, 0x00, 1},
        // The shortest slot with bytes is fetched.
        {{0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00}, 0, 1, 0x00, 2},
        {{0x00, 0x00, 0x00, 0x00, 0xFE, 0x00, 0x01}, 0, 254, 0x01, 255},
        // Three phases add the two separators; the high flags byte is ignored.
        {{0x00, 0x10, 0x00, 0x00, 0xFC, 0xFF, 0x03}, 16, 252, 0x03, 255},
        {{0x12, 0x34, 0x01, 0x02, 0x03, 0x00, 0x02}, 0x1234, 0x010203, 0x02, 0x010206},
        {{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x1D}, 0xFFFF, 0xFFFFFF, 0x1D, 0x1000000},
    };
    for (const Case& c : cases) {
        const SlotHeaderReply h = DecodeSlotHeaderReply(c.reply);
        EXPECT_EQ(h.StartBlock, c.startBlock);
        EXPECT_EQ(h.Length, c.length);
        EXPECT_EQ(h.Flags, c.flags);
        EXPECT_EQ(ExpectedBytes(h), c.expected);
        EXPECT_EQ(HeaderHasBytes(h), c.length != 0);
    }
}

TEST(Protocol, FlagsBytesOfTheOrdinaryAndTheTruncatingHeader) {
    struct Case {
        bool loop, threePhase, rate8k, momentary, a1Switch;
        std::uint8_t ordinary;
        std::uint8_t truncating;
    };
    const Case cases[] = {
        {false, false, false, false, false, 0x00, 0x00},
        {true, false, false, false, false, 0x01, 0x01},
        {true, true, false, false, false, 0x03, 0x01},
        {false, false, true, false, false, 0x04, 0x04},
        {false, false, false, true, false, 0x08, 0x08},
        {false, false, false, false, true, 0x10, 0x00},
        {true, true, true, true, true, 0x1F, 0x0D},
    };
    for (const Case& c : cases) {
        core::SampleDesc_T slot;
        slot.Loop = c.loop;
        slot.ThreePhase = c.threePhase;
        slot.Rate8k = c.rate8k;
        slot.Momentary = c.momentary;
        EXPECT_EQ(FlagsByte(slot, c.a1Switch), c.ordinary);
        EXPECT_EQ(TruncatingFlagsByte(slot), c.truncating);
    }
}

TEST(Protocol, WriteHeadersCarryBigEndianFieldsAndTheirTerminator) {
    EXPECT_EQ(EncodeWriteHeader(1, 0, 5000, 0x01, false),
              (WriteHeader{0x50, 0x00, 0x00, 0x00, 0x00, 0x13, 0x88, 0x00, 0x01, 0x2A}));
    EXPECT_EQ(EncodeWriteHeader(4, 0x0A10, 0x0F4240, 0x1F, false),
              (WriteHeader{0x50, 0x03, 0x0A, 0x10, 0x0F, 0x42, 0x40, 0x00, 0x1F, 0x2A}));
    // The truncating header ends in '!'.
    EXPECT_EQ(EncodeWriteHeader(3, 0x0100, 0x0FFFFF, 0x05, true),
              (WriteHeader{0x50, 0x02, 0x01, 0x00, 0x0F, 0xFF, 0xFF, 0x00, 0x05, 0x21}));
}

TEST(Protocol, CheckSumRunsOverTheWholeSlot) {
    // 512 bytes of 1, the first one 2: the sums are 257 and 513, so both check bytes are
    // 0x01. A sum restarted at the block boundary would give 0x00 for the second.
    std::vector<std::uint8_t> data(512, 1);
    data[0] = 2;
    CheckSum sum;
    std::vector<std::uint8_t> checks;
    for (std::size_t i = 0; i < data.size(); ++i) {
        sum.Add(data[i]);
        if (CheckPointAfter(static_cast<std::int64_t>(i + 1))) checks.push_back(sum.Value());
    }
    EXPECT_EQ(checks, (std::vector<std::uint8_t>{0x01, 0x01}));

    EXPECT_FALSE(CheckPointAfter(0));
    EXPECT_FALSE(CheckPointAfter(255));
    EXPECT_TRUE(CheckPointAfter(256));
    EXPECT_FALSE(CheckPointAfter(257));
    EXPECT_TRUE(CheckPointAfter(512));
}

TEST(Protocol, ReadContinuationAndDamage) {
    struct Case {
        std::int64_t blocks;
        std::int32_t expected;
        std::uint8_t last;
        bool continues;
        bool damaged;
    };
    const Case cases[] = {
        {1, 100000, 0x00, false, false},  // a last byte of 0 ends the read at once
        {1, 300, 0x80, true, false},
        {2, 300, 0x80, true, true},  // 2 × 256 > 300 and more
                                     // announced
        {2, 300, 0x00, false, false},
        {2, 512, 0x01, true, false},
        {3, 512, 0x01, true, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(BlockContinues(c.last), c.continues);
        EXPECT_EQ(ReadRunsPast(c.blocks, c.expected, c.last), c.damaged);
    }
}

TEST(Protocol, TestCodesOfTheFourSlots) {
    const std::uint8_t start[] = {0x31, 0x32, 0x33, 0x34};
    const std::uint8_t stop[] = {0x21, 0x22, 0xA7, 0x24};
    for (int slot = 1; slot <= 4; ++slot) {
        EXPECT_EQ(TestStartCode(slot), start[slot - 1]);
        EXPECT_EQ(TestStopCode(slot), stop[slot - 1]);
    }
    EXPECT_EQ(AllStopCodes, (std::array<std::uint8_t, 4>{0x21, 0x22, 0xA7, 0x24}));
    EXPECT_EQ(SlotIndex(1), 0);
    EXPECT_EQ(SlotIndex(4), 3);
}

}  // namespace
