/*
 * Cuts an 8-bit recording into the three phases of a looping sound. Milliseconds become sample
 * positions, and FindLoop can move the markers onto rising crossings whose surroundings match
 * best. CheckLoop and CheckLoopRequest reject markers or a crossfade that cannot give three
 * non-empty phases. SplitLoop copies the phases and blends the loop's tail. MakeLoop runs these
 * steps in that order for one request.
 */
#include "sound/LoopSplit.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numbers>

#include "core/Numbers.h"
#include "sound/SoundTexts.h"

namespace sound {

namespace {

std::size_t Distance(std::size_t a, std::size_t b) {
    return a > b ? a - b : b - a;
}

// Turns a sample count into milliseconds rounded to one decimal, with ',' passed to FormatGeneral:
// 8 samples at 16000 Hz give 0,5.
std::string MsText(std::size_t samples, int rate) {
    return messages::Ms(core::FormatGeneral(std::round(MsOfSamples(samples, rate) * 10) / 10, ','));
}

}  // namespace

std::size_t SamplesOfMs(double ms, int rate) {
    // The negated test also turns NaN into 0, along with zero or negative milliseconds and a rate
    // of 0 or less.
    if (!(ms > 0) || rate <= 0) return 0;
    const double samples = ms * rate / 1000.0;
    // A typed or given number far past any recording stays far past it, without overflow.
    constexpr double Far = 1e15;
    // Infinity also fails samples < Far, so it is capped here instead of reaching llround.
    if (!(samples < Far)) return static_cast<std::size_t>(Far);
    return static_cast<std::size_t>(std::llround(samples));
}

double MsOfSamples(std::size_t samples, int rate) {
    return rate > 0 ? static_cast<double>(samples) * 1000.0 / rate : 0.0;
}

bool IsRisingCrossing(std::span<const std::uint8_t> samples, std::size_t i) {
    // Position 0 has no value before it, so it can never be a crossing; an index past the end is
    // never one either.
    return i >= 1 && i < samples.size() && samples[i - 1] < SilenceValue &&
           samples[i] >= SilenceValue;
}

std::optional<std::size_t> NearestRisingCrossing(std::span<const std::uint8_t> samples,
                                                 std::size_t position, std::size_t maxDistance) {
    // The search goes outward one distance at a time, so the first hit is the nearest. From 10,
    // with crossings at 8 and 12, d = 2 returns 8.
    for (std::size_t d = 0; d <= maxDistance; ++d) {
        // The earlier one first, so that of two at the same distance it wins.
        if (d <= position && IsRisingCrossing(samples, position - d)) return position - d;
        if (position + d < samples.size() && IsRisingCrossing(samples, position + d))
            return position + d;
        // Once both sides have left the recording, no larger d can hit, so the search ends even
        // when maxDistance is huge.
        if (d > position && position + d >= samples.size()) break;
    }
    return std::nullopt;
}

std::optional<std::size_t> NextRisingCrossing(std::span<const std::uint8_t> samples,
                                              std::size_t position, int direction) {
    if (direction >= 0) {
        for (std::size_t i = position; i < samples.size(); ++i)
            if (IsRisingCrossing(samples, i)) return i;
        return std::nullopt;
    }
    // Going back starts no later than the recording's size and stops at 1, since index 0 is never
    // a crossing. This also keeps the unsigned i from wrapping below 0.
    for (std::size_t i = std::min(position, samples.size()); i >= 1; --i)
        if (IsRisingCrossing(samples, i)) return i;
    return std::nullopt;
}

double Correlation(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b) {
    const std::size_t n = std::min(a.size(), b.size());
    if (n == 0) return 0;
    double sumA = 0, sumB = 0;
    for (std::size_t i = 0; i < n; ++i) {
        sumA += a[i];
        sumB += b[i];
    }
    // The means are taken in a first pass and the products about them in a second, so a constant
    // offset between the windows does not change the score.
    const double meanA = sumA / static_cast<double>(n), meanB = sumB / static_cast<double>(n);
    double ab = 0, aa = 0, bb = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const double x = a[i] - meanA, y = b[i] - meanB;
        ab += x * y;
        aa += x * x;
        bb += y * y;
    }
    if (aa <= 0 || bb <= 0) return 0;
    return ab / std::sqrt(aa * bb);
}

LoopPoints FindLoop(std::span<const std::uint8_t> samples, LoopPoints placed, int rate,
                    const LoopSearch& search) {
    const std::size_t length = samples.size();
    // Three values are the fewest that give each phase one value, so shorter recordings return the
    // markers untouched.
    if (length < 3) return placed;
    // The points as placed, brought inside: three phases of a value at least.
    placed.Start = std::clamp<std::size_t>(placed.Start, 1, length - 2);
    // Start lands in 1..length-2 and End in Start+1..length-1: with length 10, placed {0, 20}
    // becomes {1, 9}.
    placed.End = std::clamp<std::size_t>(placed.End, placed.Start + 1, length - 1);
    const std::size_t window = std::max<std::size_t>(SamplesOfMs(search.WindowMs, rate), 2);
    const std::size_t radius = SamplesOfMs(search.RadiusMs, rate);

    // Starts: the rising crossings nearest to the marker, nearest first.
    std::vector<std::size_t> starts;
    {
        const std::size_t from = placed.Start > radius ? placed.Start - radius : 1;
        const std::size_t to = std::min(placed.Start + radius, length - 2);
        for (std::size_t i = std::max<std::size_t>(from, 1); i <= to; ++i)
            if (IsRisingCrossing(samples, i)) starts.push_back(i);
        // The crossings are collected in ascending order, so the stable sort by distance keeps the
        // earlier of two equally near ones first.
        std::stable_sort(starts.begin(), starts.end(), [&](std::size_t x, std::size_t y) {
            return Distance(x, placed.Start) < Distance(y, placed.Start);
        });
        // At least one candidate is kept even when StartCandidates is 0 or negative.
        if (starts.size() > static_cast<std::size_t>(std::max(search.StartCandidates, 1)))
            starts.resize(static_cast<std::size_t>(std::max(search.StartCandidates, 1)));
        // When there is no crossing near the start marker, the clamped marker itself is tried.
        if (starts.empty()) starts.push_back(placed.Start);
    }
    // Ends: the rising crossings around the end marker, or every position there.
    const std::size_t endFrom = placed.End > radius ? placed.End - radius : 1;
    const std::size_t endTo = std::min(placed.End + radius, length - 1);
    std::vector<std::size_t> ends;
    for (std::size_t i = endFrom; i <= endTo; ++i)
        if (IsRisingCrossing(samples, i)) ends.push_back(i);
    // When there is no crossing near the end, every position in the range becomes an end
    // candidate, so the best-matching window still decides.
    if (ends.empty())
        for (std::size_t i = endFrom; i <= endTo; ++i)
            ends.push_back(i);

    LoopPoints best = placed;
    // This lies below any correlation, which falls in -1..1, so the first pair with its end after
    // its start is taken. If no pair qualifies, the clamped markers come back.
    double bestScore = -2;
    std::size_t bestDistance = 0;
    for (std::size_t start : starts) {
        // The window before the start; shorter near the recording's beginning.
        const std::size_t w = std::min(window, start);
        const auto before = samples.subspan(start - w, w);
        for (std::size_t end : ends) {
            if (end <= start) continue;
            const double score = w >= 2 ? Correlation(samples.subspan(end - w, w), before) : 0;
            // The distance sums how far each point moved from its marker; it only decides between
            // scores within 1e-12 of each other.
            const std::size_t distance = Distance(start, placed.Start) + Distance(end, placed.End);
            // A hair of difference in the score is no reason to go farther.
            const bool better =
                score > bestScore + 1e-12 || (score > bestScore - 1e-12 && distance < bestDistance);
            if (better) {
                best = {start, end};
                bestScore = score;
                bestDistance = distance;
            }
        }
    }
    return best;
}

LoopPhases SplitLoop(std::span<const std::uint8_t> samples, LoopPoints points,
                     std::size_t crossfade) {
    LoopPhases phases;
    const auto at = [&samples](std::size_t from, std::size_t to) {
        return std::vector<std::uint8_t>(samples.begin() + static_cast<std::ptrdiff_t>(from),
                                         samples.begin() + static_cast<std::ptrdiff_t>(to));
    };
    phases.Phase1 = at(0, points.Start);
    phases.Phase2 = at(points.Start, points.End);
    phases.Phase3 = at(points.End, samples.size());
    const std::size_t loop = phases.Phase2.size();
    // A crossfade of 0 skips the blend and leaves plain copies. For F = 2, k = 0 blends at 45°
    // (both weights about 0.707), and k = 1 at 90° gives exactly the value before the start.
    for (std::size_t k = 0; k < crossfade; ++k) {
        const double theta =
            static_cast<double>(k + 1) / static_cast<double>(crossfade) * std::numbers::pi / 2;
        // The values are centred on 128 before blending, so the cos and sin weights act on the
        // signal and not on its offset.
        const double tail = phases.Phase2[loop - crossfade + k] - 128.0;
        // This reads the crossfade values just before Start; CheckLoop allows no crossfade longer
        // than Start.
        const double before = samples[points.Start - crossfade + k] - 128.0;
        const long value = std::lround(tail * std::cos(theta) + before * std::sin(theta)) + 128;
        phases.Phase2[loop - crossfade + k] =
            static_cast<std::uint8_t>(std::clamp(value, 1L, 254L));
    }
    return phases;
}

bool LoopCheck::InCrossfade() const {
    switch (Fault) {
        case LoopFault::CrossfadeInvalid:
        case LoopFault::CrossfadeTooLong:
        case LoopFault::CrossfadeOverLoop:
        case LoopFault::CrossfadeOverLead:
            return true;
        case LoopFault::None:
        case LoopFault::TooShort:
        case LoopFault::StartNotBeforeEnd:
        case LoopFault::OutsideRecording:
            break;
    }
    return false;
}

namespace {

// The fault with its sentence; the lengths it names are those of a recording of `length`
// values at `rate` cut at `points`.
LoopCheck Found(LoopFault fault, std::size_t length = 0, LoopPoints points = {}, int rate = 0) {
    LoopCheck check{fault, {}};
    switch (fault) {
        case LoopFault::None:
            break;
        case LoopFault::TooShort:
            check.Text = messages::LoopTooShort1;
            break;
        case LoopFault::StartNotBeforeEnd:
            check.Text = messages::LoopStartNotBeforeEnd1;
            break;
        case LoopFault::OutsideRecording:
            check.Text = messages::LoopOutside(MsText(1, rate), MsText(length - 1, rate));
            break;
        case LoopFault::CrossfadeInvalid:
            check.Text = messages::CrossfadeInvalid(MaxCrossfadeMs);
            break;
        case LoopFault::CrossfadeTooLong:
            check.Text = messages::CrossfadeTooLong(MaxCrossfadeMs);
            break;
        case LoopFault::CrossfadeOverLoop:
            check.Text = messages::CrossfadeOverLoop(MsText(points.End - points.Start, rate));
            break;
        case LoopFault::CrossfadeOverLead:
            check.Text = messages::CrossfadeOverLead(MsText(points.Start, rate));
            break;
    }
    return check;
}

}  // namespace

LoopCheck CheckLoop(std::size_t length, LoopPoints points, std::size_t crossfade, int rate) {
    // The checks run in this order and the first fault is the one reported, so marker faults come
    // before any crossfade fault.
    if (length < 3) return Found(LoopFault::TooShort);
    if (points.Start >= points.End) return Found(LoopFault::StartNotBeforeEnd);
    // Start 0 would leave phase 1 empty, and End = length would leave phase 3 empty; with length
    // 1000 both markers must lie in 1..999.
    if (points.Start < 1 || points.End > length - 1)
        return Found(LoopFault::OutsideRecording, length, points, rate);
    if (crossfade > SamplesOfMs(MaxCrossfadeMs, rate)) return Found(LoopFault::CrossfadeTooLong);
    if (crossfade > points.End - points.Start)
        return Found(LoopFault::CrossfadeOverLoop, length, points, rate);
    // SplitLoop blends with the values before Start, so the lead-in must be at least as long as
    // the crossfade.
    if (crossfade > points.Start) return Found(LoopFault::CrossfadeOverLead, length, points, rate);
    return {};
}

LoopCheck CheckLoopRequest(const LoopRequest& request) {
    // Negated comparisons make NaN markers or a NaN crossfade fail too.
    if (!(request.StartMs < request.EndMs)) return Found(LoopFault::StartNotBeforeEnd);
    if (!(request.CrossfadeMs >= 0)) return Found(LoopFault::CrossfadeInvalid);
    if (request.CrossfadeMs > MaxCrossfadeMs) return Found(LoopFault::CrossfadeTooLong);
    return {};
}

int SeamJump(std::span<const std::uint8_t> loop) {
    if (loop.empty()) return 0;
    // A loop {120, 130, 135} gives |135 - 120| = 15; an empty loop gives 0.
    return std::abs(int(loop.back()) - int(loop.front()));
}

int LargestJump(std::span<const std::uint8_t> values) {
    int largest = 0;
    for (std::size_t i = 1; i < values.size(); ++i)
        largest = std::max(largest, std::abs(int(values[i]) - int(values[i - 1])));
    return largest;
}

LoopOutcome MakeLoop(std::span<const std::uint8_t> samples, int rate, const LoopRequest& request) {
    LoopOutcome outcome;
    // Negative or NaN milliseconds become sample 0 and then fail the marker check.
    outcome.Points = {SamplesOfMs(request.StartMs, rate), SamplesOfMs(request.EndMs, rate)};
    // The markers as given must be good before the search moves them; the crossfade is
    // judged as given (in milliseconds, before it is rounded to samples), then against the
    // points the search found.
    outcome.Check = CheckLoop(samples.size(), outcome.Points, 0, rate);
    if (outcome.Check.Good()) outcome.Check = CheckLoopRequest(request);
    if (!outcome.Check.Good()) return outcome;
    // FindLoop returns starts in 1..length-2 and ends after them within length-1, and the
    // crossfade in samples is checked against them before splitting.
    if (request.Find) outcome.Points = FindLoop(samples, outcome.Points, rate);
    const std::size_t crossfade = SamplesOfMs(request.CrossfadeMs, rate);
    outcome.Check = CheckLoop(samples.size(), outcome.Points, crossfade, rate);
    // On any failure the outcome carries the points reached so far and empty phases.
    if (!outcome.Check.Good()) return outcome;
    outcome.Phases = SplitLoop(samples, outcome.Points, crossfade);
    return outcome;
}

}  // namespace sound
