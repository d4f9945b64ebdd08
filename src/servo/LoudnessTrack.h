#pragma once
// A1's output following the sound: one value per 256-byte block of A1 (the module sets its
// output at the start of each block) from the loudness of that block, smoothed so that the
// servo rises within the attack time and falls back within the release time.

#include <cstdint>
#include <span>
#include <vector>

namespace servo {

struct LoudnessOptions {
    // Where the servo stands in silence and where it goes at full loudness; a full value
    // below the rest value turns the direction. Both within 1..254.
    int Rest = 127;
    int Full = 252;
    // Time for the whole way up and back down.
    int AttackMs = 20;
    int ReleaseMs = 120;
    // 100: the loudest block of the sound reaches Full; 200: a block half as loud does.
    int SensitivityPercent = 100;
    // Switch output: Full while the envelope is at or above ThresholdPercent of the way,
    // Rest otherwise.
    bool Switch = false;
    int ThresholdPercent = 50;
};

inline constexpr int MinServoValue = 1;
inline constexpr int MaxServoValue = 254;
inline constexpr int MaxSmoothingMs = 5000;
inline constexpr int MinSensitivityPercent = 10;
inline constexpr int MaxSensitivityPercent = 1000;

// The loudness of each block of A1's bytes: the RMS of its sample values around 128, less the
// one step of noise that dither leaves in silence. The block's first byte is left out (the
// module carries the servo value there) and so are the marker bytes 0 and 255.
std::vector<double> BlockLoudness(std::span<const std::uint8_t> a1Bytes);

// The track for A1's bytes played at `rate` samples per second: one value per block, each
// within 1..254.
std::vector<std::uint8_t> LoudnessTrack(std::span<const std::uint8_t> a1Bytes, int rate,
                                        const LoudnessOptions& options);

}  // namespace servo
