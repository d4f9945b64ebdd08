/*
 * Cuts a byte stream into frames with a four-state machine that Step advances one byte at a time.
 * Take feeds a buffer through Step and stops right after the byte that completes a frame, so the
 * caller reads FrameText before passing in the bytes that follow. A delivered frame stays in
 * FrameText until a start character outside a trailer replaces it.
 */
#include "serial/MessageFramer.h"

#include <algorithm>

namespace serial {

bool MessageFramer::Step(std::uint8_t b, std::uint8_t startChar, std::uint8_t endChar,
                         std::uint16_t appendCount) {
    ++BytesTaken;
    // The order of the tests matters: trailer bytes are data whatever their value.
    if (FrameState == InTrailer) {
        FrameText.push_back(b);
        // AppendLeft counts the trailer down: with appendCount 2, the end character sets it to 2
        // and the second trailer byte completes the frame.
        if (--AppendLeft == 0) {
            FrameState = Delivered;
            return true;
        }
        return false;
    }
    if (b == startChar) {
        FrameState = InFrame;
        // A start character inside a frame restarts it, and the bytes collected so far are thrown
        // away.
        FrameText.assign(1, b);
        return false;
    }
    if (b == endChar) {
        if (FrameState != InFrame) return false;
        FrameText.push_back(b);
        FrameState = InTrailer;
        if (appendCount == 0) {
            FrameState = Delivered;
            return true;
        }
        AppendLeft = appendCount;
        return false;
    }
    if (FrameState == InFrame) {
        if (FrameText.size() >= MaxHead) {
            FrameState = NoFrame;
            // Swapping with an empty vector gives the memory back, which clear would keep.
            ByteString().swap(FrameText);
            return false;
        }
        FrameText.push_back(b);
    }
    return false;
}

std::size_t MessageFramer::Take(const std::uint8_t* bytes, std::size_t count,
                                std::uint8_t startChar, std::uint8_t endChar,
                                std::uint16_t appendCount, bool& framed) {
    framed = false;
    std::size_t taken = 0;
    while (taken < count) {
        // Stopping at 1 leaves the last trailer byte to Step, which reports the completion: with
        // AppendLeft 3 and ten bytes, the run takes two and Step completes the frame on the third.
        if (FrameState == InTrailer && AppendLeft > 1) {
            // All of the trailer but its last byte: data whatever their value.
            const std::size_t run = std::min<std::size_t>(AppendLeft - 1u, count - taken);
            FrameText.insert(FrameText.end(), bytes + taken, bytes + taken + run);
            // run is at most AppendLeft - 1, so the result fits the 16-bit field.
            AppendLeft = static_cast<std::uint16_t>(AppendLeft - run);
            BytesTaken += run;
            taken += run;
            continue;
        }
        if (Step(bytes[taken++], startChar, endChar, appendCount)) {
            framed = true;
            break;
        }
    }
    return taken;
}

}  // namespace serial
