#include "serial/MessageFramer.h"

namespace serial {

bool MessageFramer::Step(std::uint8_t b, std::uint8_t startChar, std::uint8_t endChar,
                         std::uint16_t appendCount) {
    ++BytesTaken;
    // The order of the tests matters: trailer bytes are data whatever their value.
    if (FrameState == InTrailer) {
        FrameText.push_back(b);
        if (--AppendLeft == 0) {
            FrameState = Delivered;
            return true;
        }
        return false;
    }
    if (b == startChar) {
        FrameState = InFrame;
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
            ByteString().swap(FrameText);
            return false;
        }
        FrameText.push_back(b);
    }
    return false;
}

}  // namespace serial
