#pragma once
// The arithmetic of the A1 servo curve: building the per-block track from the 19 guide
// points, and reading guide positions back from a track.

#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "core/ProgramState.h"

namespace servo {

// The servo's middle position: a track value, and what a slider's position is taken from.
constexpr std::uint8_t ServoCentre = 127;

using ServoPoints = std::array<std::uint8_t, core::ServoPointCount>;
using SliderPositions = std::array<int, core::ServoPointCount>;

// Rebuilds track[0 .. lastIndex] from the points for a slot of TotalLen bytes. The points
// sit at entries 0, step, .., 18 * step with step = blocks div 18; the entries between
// follow straight lines; from 18 * step to the slot's last block the track holds the last
// point. Entries behind the slot keep their values. With fewer than 18 blocks every entry up
// to lastIndex becomes the centre value. lastIndex is clamped into the track.
void BuildServoTrack(std::span<std::uint8_t> track, int lastIndex, std::int32_t totalLen,
                     const ServoPoints& points);

// Slider positions that show the track of a slot of TotalLen bytes, or nothing when the
// slot is too short for the reading step to exceed 1. Entries of 0 or 255 (markers, not
// curve values) take the value of the slider before them; past the track's end a block
// holds the track's last value, as a write sends it.
std::optional<SliderPositions> TrackToPositions(std::span<const std::uint8_t> track,
                                                std::int32_t totalLen);

}  // namespace servo
