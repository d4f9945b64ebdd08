// The virtual module's answers, byte for byte, written from the module's wire format and
// not from the program's encoders.

#include "sim/Module.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <vector>

namespace sim {
namespace {

using Bytes = std::vector<uint8_t>;

// Feeds the bytes one by one and collects everything the module answers.
Bytes Send(Module& module, const Bytes& bytes, bool* hangUp = nullptr) {
    Bytes replies;
    Output out;
    for (uint8_t b : bytes) {
        out.Clear();
        module.Feed(b, out);
        replies.insert(replies.end(), out.Bytes.begin(), out.Bytes.end());
        if (hangUp != nullptr && out.HangUp) *hangUp = true;
    }
    return replies;
}

// The answer to the last of the bytes only; the earlier ones must get none.
Bytes SendExpectingOnlyLastAnswered(Module& module, const Bytes& bytes) {
    Bytes head(bytes.begin(), bytes.end() - 1);
    EXPECT_TRUE(Send(module, head).empty());
    return Send(module, Bytes{bytes.back()});
}

Bytes Frame(const Bytes& data) {
    Bytes frame(2 + data.size());
    frame[0] = 0xFF;
    std::copy(data.begin(), data.end(), frame.begin() + 2);
    return frame;
}

struct IdentifyCase {
    uint32_t Memory;
    uint16_t Page;
    Bytes Reply;
};

TEST(ModuleTest, IdentifyAnswersMemoryAndPageSizeBigEndian) {
    const IdentifyCase cases[] = {
        {1048576, 4096, {0x00, 0x10, 0x00, 0x00, 0x10, 0x00}},
        {524288, 256, {0x00, 0x08, 0x00, 0x00, 0x01, 0x00}},
        {0x01020304, 0xABCD, {0x01, 0x02, 0x03, 0x04, 0xAB, 0xCD}},
    };
    for (const auto& c : cases) {
        ModuleConfig config;
        config.MemorySize = c.Memory;
        config.PageSize = c.Page;
        Module module(config);
        EXPECT_EQ(Send(module, {'S'}), c.Reply) << c.Memory;
    }
    Module defaults;
    EXPECT_EQ(Send(defaults, {'S'}), (Bytes{0x00, 0x10, 0x00, 0x00, 0x10, 0x00}));
}

TEST(ModuleTest, EmptySlotReadEndsWithBangAndLaterBangIsTheA1StopCode) {
    Module module;
    // Fresh module: every slot reads as start 0, length 0, flags 0, so e = 1.
    EXPECT_EQ(SendExpectingOnlyLastAnswered(module, {'R', 0x02}), (Bytes{0, 0, 0, 0, 0, 0, 0}));
    // The end of the read gets no answer ...
    EXPECT_TRUE(Send(module, {0x21}).empty());
    // ... while the same byte in the idle state stops A1's test and is answered.
    EXPECT_EQ(Send(module, {0x21}).size(), 1u);
    // '*' asks for a block only while a read is open.
    EXPECT_TRUE(Send(module, {'*'}).empty());
}

TEST(ModuleTest, WriteOfExactly256BytesEndingInTheMarkerAnswersCheckThenEnd) {
    Module module;
    const Bytes header{'P', 0x01, 0x00, 0x10, 0x00, 0x01, 0x00, 0x00, 0x05, '*'};
    EXPECT_EQ(SendExpectingOnlyLastAnswered(module, header).size(), 1u);

    Bytes data(255, 0x01);
    data.push_back(0x00);  // the slot's own end marker, as the 256th data byte
    EXPECT_TRUE(Send(module, Bytes(data.begin(), data.end() - 1)).empty());
    const Bytes last = Send(module, {0x00});
    ASSERT_EQ(last.size(), 2u) << "check byte, then the answer to the end marker";
    EXPECT_EQ(last[0], 0xFF);  // 255 x 1

    EXPECT_EQ(module.Directory()[1], (SlotEntry{0x0010, 0x000100, 0x0005}));
    EXPECT_TRUE(std::equal(data.begin(), data.end(), module.Flash().begin() + 0x10 * 256));

    // Read back: header, then one block that is the data itself, ending in 0.
    EXPECT_EQ(SendExpectingOnlyLastAnswered(module, {'R', 0x01}),
              (Bytes{0x00, 0x10, 0x00, 0x01, 0x00, 0x00, 0x05}));
    EXPECT_EQ(Send(module, {'*'}), Frame(data));
    EXPECT_TRUE(Send(module, {'*'}).empty()) << "the read ended with the last block";
}

TEST(ModuleTest, CheckByteIsTheSumOverTheWholeSlot) {
    Module module;
    Send(module, {'P', 0x00, 0x00, 0x00, 0x00, 0x02, 0x02, 0x00, 0x00, '*'});
    Bytes first(256);
    std::iota(first.begin(), first.end() - 1, uint8_t{1});  // 1..255
    first.back() = 0x01;
    Bytes second(256, 0x02);
    second.back() = 0x05;
    // Sum of the first block: 32640 + 1 = 0x7F81. Of both: 0x7F81 + 515 = 0x8184. The second
    // block alone would give 0x03.
    EXPECT_EQ(SendExpectingOnlyLastAnswered(module, first), (Bytes{0x81}));
    EXPECT_EQ(SendExpectingOnlyLastAnswered(module, second), (Bytes{0x84}));
    // A separate end marker adds nothing to the sum and is answered once.
    EXPECT_EQ(Send(module, {0x00}), (Bytes{0x84}));
    EXPECT_EQ(Send(module, {'S'}).size(), 6u) << "back in the idle state";
}

TEST(ModuleTest, HeaderBytesThatLookLikeCommandsAreFieldsUntilTheTenthByte) {
    Module module;
    // StartBlock 0x212A, length 0x00212A, flags 0x2A21: none of these ends the header.
    const Bytes header{'P', 0x00, 0x21, 0x2A, 0x00, 0x21, 0x2A, 0x2A, 0x21, '*'};
    EXPECT_EQ(SendExpectingOnlyLastAnswered(module, header).size(), 1u);
    EXPECT_EQ(module.Directory()[0], (SlotEntry{0x212A, 0x00212A, 0x2A21}));
    // In the data, '!' and '*' are sample bytes: no answer until the 256th byte.
    EXPECT_TRUE(Send(module, Bytes(100, 0x21)).empty());
    EXPECT_TRUE(Send(module, Bytes(100, 0x2A)).empty());
}

TEST(ModuleTest, TruncatingHeaderIsAcknowledgedAndRewritesTheDirectory) {
    Module module;
    Send(module, {'P', 0x02, 0x00, 0x30, 0x00, 0x10, 0x00, 0x00, 0x07, '*'});
    Send(module, Bytes(10, 0x09));
    EXPECT_EQ(Send(module, {0x00}).size(), 1u);
    const Bytes truncating{'P', 0x02, 0x00, 0x30, 0x00, 0x00, 0x0A, 0x00, 0x05, '!'};
    EXPECT_EQ(SendExpectingOnlyLastAnswered(module, truncating).size(), 1u);
    EXPECT_EQ(module.Directory()[2], (SlotEntry{0x0030, 10, 0x0005}));
    // No data phase follows a truncating header: the next byte is a command again.
    EXPECT_EQ(Send(module, {'S'}).size(), 6u);
}

TEST(ModuleTest, TestCodesAreAnsweredWithOneByteEach) {
    Module module;
    for (uint8_t code : {0x31, 0x32, 0x33, 0x34, 0x21, 0x22, 0xA7, 0x24})
        EXPECT_EQ(Send(module, {code}).size(), 1u) << int(code);
    // 0x23 is not B1's stop code.
    EXPECT_TRUE(Send(module, {0x23}).empty());
}

TEST(ModuleTest, ReadOfALongSlotContinuesUntilTheBlockWithTheEndMarker) {
    Module module;
    Send(module, {'P', 0x03, 0x00, 0x20, 0x00, 0x01, 0x2D, 0x00, 0x00, '*'});
    Bytes data(300, 0x40);
    data.push_back(0x00);
    Send(module, data);

    EXPECT_EQ(Send(module, {'R', 0x03}), (Bytes{0x00, 0x20, 0x00, 0x01, 0x2D, 0x00, 0x00}));
    const Bytes first = Send(module, {'*'});
    ASSERT_EQ(first.size(), 258u);
    EXPECT_EQ(first.back(), 0x40) << "more follows";
    const Bytes second = Send(module, {'*'});
    ASSERT_EQ(second.size(), 258u);
    Bytes expected(256, 0x00);
    std::fill(expected.begin(), expected.begin() + 44, 0x40);  // bytes 256..299, then 0s
    EXPECT_EQ(second, Frame(expected));
}

TEST(ModuleTest, ShortSlotReadIsEndedByTheProgramWithoutBlocks) {
    Module module;
    Send(module, {'P', 0x00, 0x00, 0x00, 0x00, 0x00, 0xC8, 0x00, 0x00, '*'});
    Send(module, Bytes(199, 0x10));
    Send(module, {0x00});
    // L = 200, e = 201: the program ends the read at once.
    EXPECT_EQ(Send(module, {'R', 0x00}), (Bytes{0x00, 0x00, 0x00, 0x00, 0xC8, 0x00, 0x00}));
    EXPECT_TRUE(Send(module, {'!'}).empty());
    EXPECT_EQ(Send(module, {'S'}).size(), 6u);
}

TEST(ModuleTest, WritesPastTheEndOfMemoryAreDroppedAndReadBackStopsThere) {
    ModuleConfig config;
    config.MemorySize = 1024;
    config.PageSize = 256;
    Module module(config);
    // Start at 768: only 256 bytes fit.
    Send(module, {'P', 0x00, 0x00, 0x03, 0x00, 0x01, 0x2D, 0x00, 0x00, '*'});
    Send(module, Bytes(300, 0x33));
    EXPECT_EQ(Send(module, {0x00}).size(), 1u);
    ASSERT_EQ(module.Flash().size(), 1024u);
    EXPECT_EQ(module.Flash()[1023], 0x33);

    Send(module, {'R', 0x00});
    EXPECT_EQ(Send(module, {'*'}), Frame(Bytes(256, 0x33)));
    EXPECT_EQ(Send(module, {'*'}), Frame(Bytes(256, 0x00))) << "padding past the memory";
    EXPECT_TRUE(Send(module, {'*'}).empty());
}

TEST(ModuleTest, MuteModuleNeverAnswers) {
    ModuleConfig config;
    config.Faults.Mute = true;
    Module module(config);
    EXPECT_TRUE(Send(module, {'S', 'R', 0x00, '1', 0x21}).empty());
    EXPECT_TRUE(
        Send(module, {'P', 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, '*', 0x00}).empty());
    EXPECT_EQ(module.Directory()[0].Length, 1u) << "it still works inside";
}

TEST(ModuleTest, SilentFromAChosenCommandOn) {
    ModuleConfig config;
    config.Faults.SilentFromCommand = 2;
    Module module(config);
    EXPECT_EQ(Send(module, {'S'}).size(), 6u);
    EXPECT_TRUE(Send(module, {'S'}).empty());
    EXPECT_TRUE(Send(module, {'1'}).empty());
    // Also the check bytes inside a later write.
    Send(module, {'P', 0x00, 0x00, 0x00, 0x00, 0x01, 0x01, 0x00, 0x00, '*'});
    EXPECT_TRUE(Send(module, Bytes(256, 0x01)).empty());
}

TEST(ModuleTest, WrongCheckByteAtTheChosenBlockOnly) {
    ModuleConfig config;
    config.Faults.WrongCheckAtBlock = 2;
    Module module(config);
    Send(module, {'P', 0x00, 0x00, 0x00, 0x00, 0x03, 0x01, 0x00, 0x00, '*'});
    Bytes data(768, 0x01);
    data[0] = 0x11;
    // Right sums: 0x10, 0x10, 0x10 (0x10 + 256 k). The second is off.
    const Bytes checks = Send(module, data);
    ASSERT_EQ(checks.size(), 3u);
    EXPECT_EQ(checks[0], 0x10);
    EXPECT_NE(checks[1], 0x10);
    EXPECT_EQ(checks[2], 0x10);
}

TEST(ModuleTest, DamagedReadBackNeverEndsABlockWithZero) {
    ModuleConfig config;
    config.Faults.DamagedReadBack = true;
    Module module(config);
    Send(module, {'P', 0x00, 0x00, 0x00, 0x00, 0x01, 0x2C, 0x00, 0x00, '*'});
    Send(module, Bytes(299, 0x20));
    Send(module, {0x00});
    Send(module, {'R', 0x00});
    for (int block = 0; block < 4; ++block) {
        const Bytes frame = Send(module, {'*'});
        ASSERT_EQ(frame.size(), 258u);
        EXPECT_NE(frame.back(), 0x00) << block;
    }
    EXPECT_TRUE(Send(module, {'!'}).empty()) << "the program's '!' ends the read";
}

TEST(ModuleTest, StrayBytesComeBeforeEveryAnswer) {
    ModuleConfig config;
    config.Faults.StrayBytes = 2;
    config.Faults.StrayValue = 0x99;
    Module module(config);
    EXPECT_EQ(Send(module, {'S'}), (Bytes{0x99, 0x99, 0x00, 0x10, 0x00, 0x00, 0x10, 0x00}));
    EXPECT_EQ(Send(module, {'3'}), (Bytes{0x99, 0x99, '3'}));
}

TEST(ModuleTest, HangUpAfterTheChosenByteInsteadOfItsAnswer) {
    ModuleConfig config;
    config.Faults.HangUpAfterBytes = 2;
    Module module(config);
    bool hangUp = false;
    EXPECT_TRUE(Send(module, {'R'}, &hangUp).empty());
    EXPECT_FALSE(hangUp);
    EXPECT_TRUE(Send(module, {0x00}, &hangUp).empty()) << "no header: the line drops";
    EXPECT_TRUE(hangUp);
    // Once: the next line works.
    hangUp = false;
    EXPECT_EQ(Send(module, {'S'}, &hangUp).size(), 6u);
    EXPECT_FALSE(hangUp);
}

TEST(ModuleTest, AWriteLeftOpenTakesEveryByteAsDataUntilAZero) {
    // The line drops at the 100th data byte of a slot (its answer would have been none).
    ModuleConfig config;
    config.Faults.HangUpAfterBytes = 10 + 100;
    Module module(config);
    bool hangUp = false;
    Send(module, {'P', 0x01, 0x00, 0x10, 0x00, 0x03, 0xE8, 0x00, 0x00, '*'}, &hangUp);
    Send(module, Bytes(100, 0x05), &hangUp);
    ASSERT_TRUE(hangUp);
    // A later program's identify and test code are two more sample bytes, unanswered.
    EXPECT_TRUE(Send(module, {'S', '1'}).empty());
    EXPECT_EQ(module.Flash()[0x1000 + 100], 'S');
    // A 0 ends the slot: answered with the sum of its 102 data bytes (500 + 0x53 + 0x31).
    EXPECT_EQ(Send(module, {0x00}), (Bytes{uint8_t((500 + 0x53 + 0x31) % 256)}));
    EXPECT_EQ(Send(module, {'S'}).size(), 6u);
}

TEST(ModuleTest, ALostByteIsNeverSeen) {
    ModuleConfig config;
    config.Faults.LoseByte = 10 + 3;  // the third data byte
    Module module(config);
    Send(module, {'P', 0x00, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, '*'});
    // 256 bytes sent, 255 taken: no check byte yet; the next byte is the module's 256th.
    EXPECT_TRUE(Send(module, Bytes(256, 0x01)).empty());
    EXPECT_EQ(Send(module, {0x02}), (Bytes{uint8_t(255 + 2)}));
}

}  // namespace
}  // namespace sim
