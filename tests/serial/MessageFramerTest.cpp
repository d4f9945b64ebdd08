// The framing rules, case by case, on the framer alone.

#include "serial/MessageFramer.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace serial {
namespace {

ByteString Bytes(std::initializer_list<int> values) {
    ByteString out;
    for (int v : values)
        out.push_back(static_cast<std::uint8_t>(v));
    return out;
}
ByteString Join(ByteString a, const ByteString& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}
// 256 data bytes that include the start and end characters of the module's framing.
ByteString Block() {
    ByteString out;
    for (int i = 0; i < 256; ++i)
        out.push_back(static_cast<std::uint8_t>(i % 3 == 0 ? 0xFF : i));
    return out;
}

// A head of `size` bytes: the start character 2 and filler that is neither 2 nor 3.
ByteString Head(std::size_t size) {
    ByteString out(size, 0x41);
    out[0] = 2;
    return out;
}

struct FramingCase {
    const char* Name;
    std::uint8_t Start, End;
    std::uint16_t Count;
    ByteString Input;
    std::vector<ByteString> Frames;
    std::uint8_t StateAfter;
};

class Framing : public ::testing::TestWithParam<FramingCase> {};

TEST_P(Framing, DeliversExactlyTheseFrames) {
    const FramingCase& c = GetParam();
    MessageFramer framer;
    std::vector<ByteString> frames;
    for (std::uint8_t b : c.Input)
        if (framer.Step(b, c.Start, c.End, c.Count)) frames.push_back(framer.FrameText);
    EXPECT_EQ(frames, c.Frames);
    EXPECT_EQ(framer.FrameState, c.StateAfter);
    // Every byte is counted, framed or dropped: the receiver holds its frames against it.
    EXPECT_EQ(framer.BytesTaken, c.Input.size());
}

// Taking the bytes in runs, as they come in batches of any size, gives the same frames, and
// each frame is complete when its last byte is counted.
TEST_P(Framing, RunsGiveTheSameFramesAsSingleBytes) {
    const FramingCase& c = GetParam();
    for (std::size_t batch : {std::size_t{1}, std::size_t{2}, std::size_t{7}, std::size_t{255},
                              std::size_t{256}, c.Input.size() + 1}) {
        MessageFramer framer;
        std::vector<ByteString> frames;
        std::vector<std::uint64_t> takenAtFrame;
        for (std::size_t at = 0; at < c.Input.size(); at += batch) {
            const std::size_t end = std::min(c.Input.size(), at + batch);
            std::size_t pos = at;
            while (pos < end) {
                bool framed = false;
                pos +=
                    framer.Take(c.Input.data() + pos, end - pos, c.Start, c.End, c.Count, framed);
                if (framed) {
                    frames.push_back(framer.FrameText);
                    takenAtFrame.push_back(framer.BytesTaken);
                }
            }
        }
        SCOPED_TRACE("batch " + std::to_string(batch));
        EXPECT_EQ(frames, c.Frames);
        EXPECT_EQ(framer.FrameState, c.StateAfter);
        EXPECT_EQ(framer.BytesTaken, c.Input.size());
        // Each frame is delivered when its last byte is counted: the frame's bytes stand
        // together in the input, ending there.
        std::size_t from = 0;
        for (std::size_t i = 0; i < frames.size() && i < c.Frames.size(); ++i) {
            const auto at = std::search(c.Input.begin() + static_cast<std::ptrdiff_t>(from),
                                        c.Input.end(), c.Frames[i].begin(), c.Frames[i].end());
            from = static_cast<std::size_t>(at - c.Input.begin()) + c.Frames[i].size();
            EXPECT_EQ(takenAtFrame[i], from) << "frame " << i;
        }
    }
}

const FramingCase Cases[] = {
    {"ByteBeforeStartDropped",
     0xFF,
     0x00,
     256,
     Join(Bytes({0x05, 0xFF, 0x00}), Block()),
     {Join(Bytes({0xFF, 0x00}), Block())},
     3},
    {"DataBeforeEndKept",
     0xFF,
     0x00,
     256,
     Join(Bytes({0xFF, 0x17, 0x00}), Block()),
     {Join(Bytes({0xFF, 0x17, 0x00}), Block())},
     3},
    {"SecondStartRestarts",
     0xFF,
     0x00,
     256,
     Join(Bytes({0xFF, 0x01, 0xFF, 0x00}), Block()),
     {Join(Bytes({0xFF, 0x00}), Block())},
     3},
    {"CountZeroDeliversAtEnd", 2, 3, 0, Bytes({2, 0x41, 3, 0x42}), {Bytes({2, 0x41, 3})}, 3},
    {"EndBeforeStartDropped", 2, 3, 0, Bytes({3, 0x41, 2, 0x42, 3}), {Bytes({2, 0x42, 3})}, 3},
    {"StartEqualsEndNeverDelivers", 7, 7, 0, Bytes({7, 0x41, 7, 7, 0x42, 7}), {}, 1},
    {"DroppedAfterDeliveryUntilStart",
     2,
     3,
     1,
     Bytes({2, 3, 0xAA, 0xBB, 3, 2, 3, 2}),
     {Bytes({2, 3, 0xAA}), Bytes({2, 3, 2})},
     3},
    {"StartInsideTrailerIsData", 2, 3, 2, Bytes({2, 3, 2, 3, 2}), {Bytes({2, 3, 2, 3})}, 1},
    {"IncompleteFrameIsKept", 2, 3, 4, Bytes({2, 0x41, 3, 9}), {}, 2},
    {"LongestHeadStillDelivered",
     2,
     3,
     1,
     Join(Head(MessageFramer::MaxHead), Bytes({3, 9})),
     {Join(Head(MessageFramer::MaxHead), Bytes({3, 9}))},
     3},
    // One byte more and the frame is noise: dropped, and so is its end character.
    {"OverlongHeadDropped",
     2,
     3,
     1,
     Join(Head(MessageFramer::MaxHead + 1), Bytes({3, 9, 2, 3, 7})),
     {Bytes({2, 3, 7})},
     3},
};

INSTANTIATE_TEST_SUITE_P(Cases, Framing, ::testing::ValuesIn(Cases),
                         [](const auto& p) { return std::string(p.param.Name); });

TEST(FramingState, CarriesOverBetweenCallsAndSettings) {
    MessageFramer framer;
    for (std::uint8_t b : Bytes({2, 0x41, 3, 9}))
        framer.Step(b, 2, 3, 2);
    EXPECT_EQ(framer.AppendLeft, 1);
    EXPECT_EQ(framer.FrameText, Bytes({2, 0x41, 3, 9}));
    // The trailer finishes under whatever characters are set by then.
    EXPECT_TRUE(framer.Step(2, 0x55, 0x66, 0));
    EXPECT_EQ(framer.FrameText, Bytes({2, 0x41, 3, 9, 2}));
}

TEST(FramingState, NoiseWithoutEndCharacterStaysWithinTheBound) {
    MessageFramer framer;
    framer.Step(0xFF, 0xFF, 0x00, 256);
    std::size_t largest = 0;
    for (int i = 0; i < 1'000'000; ++i) {
        framer.Step(static_cast<std::uint8_t>(1 + i % 200), 0xFF, 0x00, 256);
        largest = std::max(largest, framer.FrameText.capacity());
    }
    EXPECT_LE(largest, 2 * MessageFramer::MaxHead);
    // A real block after the noise comes through whole.
    ByteString frame;
    for (std::uint8_t b : Join(Bytes({0xFF, 0x00}), Block()))
        if (framer.Step(b, 0xFF, 0x00, 256)) frame = framer.FrameText;
    EXPECT_EQ(frame, Join(Bytes({0xFF, 0x00}), Block()));
}

}  // namespace
}  // namespace serial
