#pragma once
// A three-phase slot cut from one recording, as the loop rule states it, written out for the
// tests' expected values: phase 1, 255, the loop [start, end) with its last `fade` values
// blended into those just ahead of its start (tail·cos θ + before·sin θ about 128,
// θ = (k + 1)/fade · 90°, rounded and kept within 1..254), 255, phase 3, 0.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <numbers>
#include <vector>

namespace sound::testing_support {

inline std::vector<std::uint8_t> ExpectedLoopSlot(const std::vector<std::uint8_t>& take,
                                                  std::size_t start, std::size_t end,
                                                  std::size_t fade) {
    std::vector<std::uint8_t> loop(take.begin() + std::ptrdiff_t(start),
                                   take.begin() + std::ptrdiff_t(end));
    for (std::size_t k = 0; k < fade; ++k) {
        const double theta = double(k + 1) / double(fade) * std::numbers::pi / 2;
        const double v = (take[end - fade + k] - 128.0) * std::cos(theta) +
                         (take[start - fade + k] - 128.0) * std::sin(theta);
        loop[loop.size() - fade + k] =
            static_cast<std::uint8_t>(std::clamp(std::lround(v) + 128, 1L, 254L));
    }
    std::vector<std::uint8_t> slot(take.begin(), take.begin() + std::ptrdiff_t(start));
    slot.push_back(255);
    slot.insert(slot.end(), loop.begin(), loop.end());
    slot.push_back(255);
    slot.insert(slot.end(), take.begin() + std::ptrdiff_t(end), take.end());
    slot.push_back(0);
    return slot;
}

}  // namespace sound::testing_support
