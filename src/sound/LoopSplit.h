#pragma once
// Three phases from one recording: the rules of "Rozdělit na fáze…", shared by the window's
// dialog and the command line so that both give the same bytes.
//
// The recording is module sample values (1..254, 128 = silence) at the slot's rate. Two
// markers cut it: phase 1 is [0, Start), phase 2 (the loop) [Start, End), phase 3
// [End, length). The module plays phase 2 again from its first byte after its last one, so
// the seam is the step from the loop's last value to its first. It does not click when the
// audio before the loop's end looks like the audio before its start: then the wrap goes on
// as the recording itself went on from the start marker.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace sound {

inline constexpr std::uint8_t SilenceValue = 128;
// The seam's crossfade is at most this long.
inline constexpr int MaxCrossfadeMs = 200;

// Marker positions in samples of the recording.
struct LoopPoints {
    std::size_t Start = 0;
    std::size_t End = 0;
    bool operator==(const LoopPoints&) const = default;
};

// Milliseconds to the nearest sample at `rate`, and back.
std::size_t SamplesOfMs(double ms, int rate);
double MsOfSamples(std::size_t samples, int rate);

// A rising crossing of the 8-bit signal at i: the value before is below 128, the value at i
// is 128 or above. A loop that starts and ends on one starts from the middle, going the
// same way as where it left.
bool IsRisingCrossing(std::span<const std::uint8_t> samples, std::size_t i);
// The rising crossing nearest to `position` no farther than `maxDistance`; of two at the
// same distance, the earlier. Nothing when there is none.
std::optional<std::size_t> NearestRisingCrossing(std::span<const std::uint8_t> samples,
                                                 std::size_t position, std::size_t maxDistance);
// The first rising crossing from `position` on (direction > 0) or back (direction < 0),
// `position` itself included: a marker moved by a key with snapping on goes there.
std::optional<std::size_t> NextRisingCrossing(std::span<const std::uint8_t> samples,
                                              std::size_t position, int direction);

// Normalised cross-correlation of two windows of equal length, about their means: 1 for
// the same shape at any level and size, near 0 for unrelated sounds. A flat window has no
// shape: 0.
double Correlation(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b);

struct LoopSearch {
    // The windows compared: this long before the loop's end and before its start. Long
    // enough for a period of a low engine note.
    int WindowMs = 20;
    // How far from each marker as placed the search goes.
    int RadiusMs = 50;
    // The rising crossings nearest to the start marker that are tried as the start.
    int StartCandidates = 8;
};

// "Najít smyčku": loop points near `placed` whose seam is smoothest. Starts are the rising
// crossings nearest the start marker, ends the rising crossings around the end marker (every
// position there when the signal has none); the pair whose window before the end best
// matches the window before the start wins, the pair nearest to the markers among equals.
// The result keeps three phases of at least one value each; points that cannot (a
// recording of fewer than three values) come back as placed.
LoopPoints FindLoop(std::span<const std::uint8_t> samples, LoopPoints placed, int rate,
                    const LoopSearch& search = {});

struct LoopPhases {
    std::vector<std::uint8_t> Phase1;
    std::vector<std::uint8_t> Phase2;
    std::vector<std::uint8_t> Phase3;
};

// The three phases, with the last `crossfade` values of phase 2 blended with equal power
// into the values just before the loop's start: value k of the blend (k = 0 .. F-1) is
// tail·cos(θ) + before·sin(θ) about 128, θ = (k + 1)/F · 90°, rounded to the nearest and
// kept within 1..254. Its last value is the one before the start, so the wrap continues the
// recording exactly. The points and crossfade must have passed CheckLoop.
LoopPhases SplitLoop(std::span<const std::uint8_t> samples, LoopPoints points,
                     std::size_t crossfade);

// What keeps markers and a crossfade from making three phases. The window's dialog and the
// command line both ask the checks below and show the same sentence.
enum class LoopFault {
    None,
    // Fewer than three values: no three phases of a value each.
    TooShort,
    StartNotBeforeEnd,
    // A marker leaves a phase 1 or a phase 3 without a value.
    OutsideRecording,
    // A crossfade below 0 ms, or not a number at all.
    CrossfadeInvalid,
    // Longer than MaxCrossfadeMs.
    CrossfadeTooLong,
    // Longer than the loop, or than the sound before the loop's start it blends with.
    CrossfadeOverLoop,
    CrossfadeOverLead,
};
struct LoopCheck {
    LoopFault Fault = LoopFault::None;
    // The fault as one Czech sentence; empty for None.
    std::string Text;
    bool Good() const { return Fault == LoopFault::None; }
    // The fault lies in the crossfade, not in the markers.
    bool InCrossfade() const;
};
// The points and crossfade (in samples) against a recording of `length` values at `rate`.
LoopCheck CheckLoop(std::size_t length, LoopPoints points, std::size_t crossfade, int rate);

// "Skok ve švu": the step from the loop's last value to its first, in 8-bit steps.
int SeamJump(std::span<const std::uint8_t> loop);
// The largest step between neighbouring values.
int LargestJump(std::span<const std::uint8_t> values);

// The whole making of the phases from markers in milliseconds, as the command line asks
// for it: the markers to samples, the search when asked, the checks, the split.
struct LoopRequest {
    double StartMs = 0;
    double EndMs = 0;
    bool Find = false;
    double CrossfadeMs = 0;
};
// The request as given, before the recording is known: the start before the end, the
// crossfade within 0..MaxCrossfadeMs ms. The command line asks it before it opens a port.
LoopCheck CheckLoopRequest(const LoopRequest& request);
struct LoopOutcome {
    // Good when the phases were made.
    LoopCheck Check;
    LoopPoints Points;
    LoopPhases Phases;
};
LoopOutcome MakeLoop(std::span<const std::uint8_t> samples, int rate, const LoopRequest& request);

}  // namespace sound
