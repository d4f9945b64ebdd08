/*
 * Converts between the 19 guide points of the A1 servo curve and a track of one value per block.
 * BuildServoTrack spreads the points evenly over the slot's blocks and draws straight lines
 * between them. TrackToPositions samples a track at a similar spacing and turns each value into an
 * offset from the centre.
 */
#include "servo/ServoTrack.h"

#include "core/Numbers.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace servo {

namespace {
constexpr int LastSegment = core::ServoPointCount - 1;  // 18
}  // namespace

void BuildServoTrack(std::span<std::uint8_t> track, int lastIndex, std::int32_t totalLen,
                     const ServoPoints& points) {
    if (track.empty()) return;
    lastIndex = std::clamp(lastIndex, -1, static_cast<int>(track.size()) - 1);
    const std::int64_t blocks = std::max<std::int32_t>(totalLen, 0) / core::BlockSize;
    const std::int64_t step = blocks / LastSegment;
    // With fewer blocks than segments the points cannot be spread, so the whole requested range is
    // centred.
    if (step == 0) {
        std::fill(track.begin(), track.begin() + (lastIndex + 1), ServoCentre);
        return;
    }
    const std::int64_t last = std::min<std::int64_t>(blocks, lastIndex);
    for (std::int64_t i = 0; i <= last; ++i) {
        int value;
        if (static_cast<double>(i) / static_cast<double>(step) > LastSegment) {
            value = points[LastSegment];
        } else {
            const std::int64_t seg = i / step, r = i % step;
            const int a = points[static_cast<std::size_t>(seg)];
            // At r = 0 the value is a itself, so the 19th point never needs a successor.
            const int b = r == 0 ? a : points[static_cast<std::size_t>(seg + 1)];
            const double d = std::abs(a - b);
            // The value moves from a towards b by d / step * r, rounded half to even. With a =
            // 100, b = 110 and step = 4, r = 0..3 gives 100, 102 (2.5 rounds down), 105 and 108.
            const int q = static_cast<int>(
                core::RoundHalfEven(d / static_cast<double>(step) * static_cast<double>(r)));
            value = b < a ? a - q : a + q;
        }
        track[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value);
    }
}

std::optional<SliderPositions> TrackToPositions(std::span<const std::uint8_t> track,
                                                std::int32_t totalLen) {
    const std::int64_t blocks = std::max<std::int32_t>(totalLen, 0) / core::BlockSize;
    const std::int64_t step = (blocks + 1) / LastSegment;
    if (step <= 1 || track.empty()) return std::nullopt;
    SliderPositions positions{};
    int value = track[0];
    // A position is the centre minus the value: a value of 127 shows as 0, and 200 shows as -73.
    positions[0] = ServoCentre - value;
    for (int k = 1; k < core::ServoPointCount; ++k) {
        const std::int64_t index = k * step;
        const int v = core::ServoValueOfBlock(track, static_cast<std::size_t>(index));
        // A marker value keeps the value of the slider before it, starting from track[0].
        if (v != core::EndMarker && v != core::PhaseSeparator) value = v;
        positions[static_cast<std::size_t>(k)] = ServoCentre - value;
    }
    return positions;
}

}  // namespace servo
