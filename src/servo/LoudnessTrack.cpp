/*
 * Turns A1's bytes into a servo track. BlockLoudness gives one RMS level per block. LoudnessTrack
 * scales each level against the loudest block and the sensitivity, and smooths it with separate
 * rise and fall rates. It then maps the result onto the rest..full range, or onto just rest or
 * full in switch output.
 */
#include "servo/LoudnessTrack.h"

#include <algorithm>
#include <cmath>

#include "core/ProgramState.h"

namespace servo {

namespace {
// Dither leaves silence within a step or two of the centre: that much is no sound.
constexpr double NoiseFloor = 1.0;
}  // namespace

std::vector<double> BlockLoudness(std::span<const std::uint8_t> a1Bytes) {
    // Rounds up so a final partial block still gets a value; an empty span gives no blocks and an
    // empty track.
    const std::size_t blocks = (a1Bytes.size() + core::BlockSize - 1) / core::BlockSize;
    std::vector<double> loudness(blocks, 0.0);
    for (std::size_t b = 0; b < blocks; ++b) {
        const std::size_t begin = b * core::BlockSize;
        const std::size_t end = std::min(a1Bytes.size(), begin + core::BlockSize);
        double sum = 0;
        std::size_t count = 0;
        // Starts at begin + 1 to skip the servo byte at the head of each block.
        for (std::size_t k = begin + 1; k < end; ++k) {
            const std::uint8_t v = a1Bytes[k];
            if (v == core::EndMarker || v == core::PhaseSeparator) continue;
            const double d = static_cast<double>(v) - 128.0;
            sum += d * d;
            ++count;
        }
        // A block holding only the servo byte and markers has no samples and keeps loudness 0; the
        // noise floor is subtracted and clamped at 0.
        if (count > 0)
            loudness[b] = std::max(0.0, std::sqrt(sum / static_cast<double>(count)) - NoiseFloor);
    }
    return loudness;
}

std::vector<std::uint8_t> LoudnessTrack(std::span<const std::uint8_t> a1Bytes, int rate,
                                        const LoudnessOptions& options) {
    const std::vector<double> loudness = BlockLoudness(a1Bytes);
    const int rest = std::clamp(options.Rest, MinServoValue, MaxServoValue);
    const int full = std::clamp(options.Full, MinServoValue, MaxServoValue);
    const double loudest =
        loudness.empty() ? 0.0 : *std::max_element(loudness.begin(), loudness.end());
    const double sensitivity =
        std::clamp(options.SensitivityPercent, MinSensitivityPercent, MaxSensitivityPercent) /
        100.0;
    // Seconds per block, and the share of the way the envelope may move in one block.
    const double blockSeconds = static_cast<double>(core::BlockSize) / std::max(rate, 1);
    // Turns a time into the share of full travel the envelope may move per block. Example:
    // 256-byte blocks at 8000 samples per second last 0.032 s. Attack 20 ms gives 32/20 = 1.6, so
    // any target is reached in one block. Release 120 ms gives about 0.267, so about four blocks
    // for the whole way down. A time of 0 gives 1.0.
    auto stepOf = [blockSeconds](int ms) {
        const int bounded = std::clamp(ms, 0, MaxSmoothingMs);
        return bounded == 0 ? 1.0 : blockSeconds * 1000.0 / bounded;
    };
    const double up = stepOf(options.AttackMs);
    const double down = stepOf(options.ReleaseMs);
    const double threshold = std::clamp(options.ThresholdPercent, 0, 100) / 100.0;

    std::vector<std::uint8_t> track(loudness.size());
    double envelope = 0;
    for (std::size_t b = 0; b < loudness.size(); ++b) {
        // If every block is silent, loudest is 0, all targets are 0 and the output stays at rest.
        // At sensitivity 2.0 a block half as loud as the loudest reaches 1.0.
        const double target =
            loudest > 0 ? std::min(1.0, loudness[b] / loudest * sensitivity) : 0.0;
        if (target > envelope)
            envelope = std::min(target, envelope + up);
        else
            envelope = std::max(target, envelope - down);
        double value;
        if (options.Switch)
            value = envelope >= threshold && envelope > 0 ? full : rest;
        else
            value = rest + (full - rest) * envelope;
        track[b] = static_cast<std::uint8_t>(
            std::clamp<long>(std::lround(value), MinServoValue, MaxServoValue));
    }
    return track;
}

}  // namespace servo
