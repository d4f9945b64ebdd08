#pragma once
// Cuts received bytes into frames: a start character, everything up to and including the
// end character, then a fixed number of trailer bytes of any value. The state carries over
// from one receive event to the next and through mode changes and reopens; only a start
// character outside the trailer begins a new frame.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace serial {

using ByteString = std::vector<std::uint8_t>;

class MessageFramer {
public:
    enum : std::uint8_t { NoFrame = 0, InFrame = 1, InTrailer = 2, Delivered = 3 };
    // The most a frame may collect before its end character. Noise on the line (a start
    // character that no end character follows) must not take memory without limit: a
    // frame that grows past this is dropped, and bytes are dropped until the next start
    // character. The longest frame the module sends is 259 bytes with its trailer, and
    // its head before the trailer at most 3: this leaves room for sixteen times that. The
    // trailer is bounded by the append count.
    static constexpr std::size_t MaxHead = 4096;

    // Takes one byte; true when it completed a frame, which FrameText then holds.
    bool Step(std::uint8_t b, std::uint8_t startChar, std::uint8_t endChar,
              std::uint16_t appendCount);
    // Takes bytes as Step does, one after another, up to the one that completes a frame
    // (framed is then true and FrameText holds the frame) or to the end of bytes; returns
    // how many it took. A trailer is taken as a run.
    std::size_t Take(const std::uint8_t* bytes, std::size_t count, std::uint8_t startChar,
                     std::uint8_t endChar, std::uint16_t appendCount, bool& framed);

    std::uint8_t FrameState = NoFrame;
    std::uint16_t AppendLeft = 0;
    ByteString FrameText;
    // Every byte Step has taken, framed or dropped: the receiver holds its frames against
    // it, so that a byte outside a frame does not pass unseen.
    std::uint64_t BytesTaken = 0;
};

}  // namespace serial
