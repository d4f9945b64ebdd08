/*
 * Edits the loop points of an 8-bit recording. Markers are kept in bounds and, with snap on, moved
 * to rising crossings. After every marker or crossfade change, Update checks the loop again and
 * splits it into three phases, and OnChange tells the window. The view window for zoom and scroll
 * is kept apart from the markers and calls OnChange without a recheck. For a recording of at least
 * 3 samples, the markers keep 1 ≤ Start < End ≤ size − 1. Playback renders the three phases
 * through the audio output and tracks them with playing_.
 */
#include "ui/LoopEditor.h"

#include <algorithm>
#include <cmath>

#include "core/Numbers.h"
#include "files/SampleImport.h"

namespace ui {

// Gives each column the minimum and maximum of its share of the samples, with the shares split by
// integer division and at least one sample each. For example, length 10 over 4 columns gives 0–2,
// 2–5, 5–7 and 7–10. With more columns than samples, neighbouring columns repeat a sample.
std::vector<WaveColumn> WaveColumns(std::span<const std::uint8_t> samples, std::size_t start,
                                    std::size_t length, std::size_t columns) {
    std::vector<WaveColumn> out;
    if (columns == 0 || start >= samples.size()) return out;
    // Only the samples after start count.
    length = std::min(length, samples.size() - start);
    if (length == 0) return out;
    out.resize(columns);
    for (std::size_t c = 0; c < columns; ++c) {
        const std::size_t from = start + c * length / columns;
        const std::size_t to = std::max(start + (c + 1) * length / columns, from + 1);
        const auto [low, high] = std::minmax_element(
            samples.begin() + static_cast<std::ptrdiff_t>(from),
            samples.begin() + static_cast<std::ptrdiff_t>(std::min(to, samples.size())));
        out[c] = {*low, *high};
    }
    return out;
}

LoopEditor::LoopEditor(std::vector<std::uint8_t> recording, int rate, sound::LoopPoints initial,
                       std::function<bool(std::int64_t)> fits, std::int64_t room,
                       sound::AudioOutput* audio, char decimalSeparator)
    : recording_(std::move(recording)),
      rate_(rate),
      fitsFunction_(std::move(fits)),
      room_(room),
      audio_(audio),
      decimalSeparator_(decimalSeparator) {
    viewLength_ = recording_.size();
    // Markers inside, whatever the caller proposed: the end first, so the start has room.
    points_ = {0, recording_.size()};
    if (recording_.size() >= 3) {
        points_.End = std::clamp<std::size_t>(initial.End, 2, recording_.size() - 1);
        points_.Start = std::clamp<std::size_t>(initial.Start, 1, points_.End - 1);
    }
    // Without a callback the recording counts as fitting. This is worked out once, from the full
    // size.
    fits_ = !fitsFunction_ || fitsFunction_(static_cast<std::int64_t>(recording_.size()));
    // check_ and phases_ are valid from construction on. OnChange is not called here.
    Update();
}

LoopEditor::~LoopEditor() {
    StopPlaying();
}

std::size_t LoopEditor::Position(Marker marker) const {
    return marker == Marker::Start ? points_.Start : points_.End;
}

double LoopEditor::PositionMs(Marker marker) const {
    return sound::MsOfSamples(Position(marker), rate_);
}

std::size_t LoopEditor::Snapped(Marker marker, std::size_t position) const {
    // Each marker leaves a value of every phase on its sides.
    const std::size_t size = recording_.size();
    // With fewer than 3 samples no position meets the bounds, so neither marker moves.
    if (size < 3) return marker == Marker::Start ? points_.Start : points_.End;
    // Start lies in [1, End − 1] and End in [Start + 1, size − 1]. A snapped crossing is taken
    // only inside these bounds; otherwise the clamped position stands.
    const std::size_t low = marker == Marker::Start ? 1 : points_.Start + 1;
    const std::size_t high = marker == Marker::Start ? points_.End - 1 : size - 1;
    position = std::clamp(position, low, high);
    if (!snap_) return position;
    const std::size_t reach = sound::SamplesOfMs(SnapReachMs, rate_);
    const auto crossing = sound::NearestRisingCrossing(recording_, position, reach);
    if (crossing && *crossing >= low && *crossing <= high) return *crossing;
    return position;
}

void LoopEditor::SetPosition(Marker marker, std::size_t position) {
    (marker == Marker::Start ? points_.Start : points_.End) = Snapped(marker, position);
    Changed();
}

void LoopEditor::SetPositionMs(Marker marker, double ms) {
    SetPosition(marker, sound::SamplesOfMs(ms, rate_));
}

void LoopEditor::Step(Marker marker, int direction, bool shift) {
    if (direction == 0 || recording_.size() < 3) return;
    const std::size_t distance = shift ? sound::SamplesOfMs(ShiftStepMs, rate_) : 1;
    const std::size_t from = Position(marker);
    // Backward steps stop at 0 instead of wrapping. The bounds are applied afterwards, by the snap
    // branch or by SetPosition.
    std::size_t target = direction > 0 ? from + distance : (from > distance ? from - distance : 0);
    if (snap_) {
        const auto next = sound::NextRisingCrossing(recording_, target, direction);
        // No crossing that way: the marker stays on the one it is on.
        if (!next) return;
        target = *next;
        const std::size_t low = marker == Marker::Start ? 1 : points_.Start + 1;
        const std::size_t high = marker == Marker::Start ? points_.End - 1 : recording_.size() - 1;
        // A crossing outside the marker's bounds leaves it where it was.
        if (target < low || target > high) return;
        (marker == Marker::Start ? points_.Start : points_.End) = target;
        Changed();
        return;
    }
    SetPosition(marker, target);
}

void LoopEditor::SetSnap(bool on) {
    if (snap_ == on) return;
    snap_ = on;
    if (on && recording_.size() >= 3) {
        // The end first: it may free room for the start, never the other way round.
        points_.End = Snapped(Marker::End, points_.End);
        points_.Start = Snapped(Marker::Start, points_.Start);
    }
    // Called even when nothing moved, and turning snap off leaves the markers in place.
    Changed();
}

void LoopEditor::FindLoop() {
    // The found points replace both markers as they come, with no clamping here.
    points_ = sound::FindLoop(recording_, points_, rate_);
    Changed();
}

void LoopEditor::SetCrossfadeMs(int ms) {
    crossfadeMs_ = std::clamp(ms, 0, sound::MaxCrossfadeMs);
    Changed();
}

void LoopEditor::Update() {
    const std::size_t crossfade = sound::SamplesOfMs(crossfadeMs_, rate_);
    check_ = sound::CheckLoop(recording_.size(), points_, crossfade, rate_);
    phases_ =
        check_.Good() ? sound::SplitLoop(recording_, points_, crossfade) : sound::LoopPhases{};
}

void LoopEditor::Changed() {
    Update();
    if (OnChange) OnChange();
}

std::string LoopEditor::Ms(std::size_t samples) const {
    // Rounded to whole milliseconds before formatting.
    return messages::SplitMs(
        core::FormatGeneral(std::round(sound::MsOfSamples(samples, rate_)), decimalSeparator_));
}

std::string LoopEditor::LengthsText() const {
    const std::size_t size = recording_.size();
    // The min calls keep the subtractions from going below zero, even for an empty recording.
    const std::size_t end = std::min(points_.End, size);
    const std::size_t start = std::min(points_.Start, end);
    return messages::SplitLengths(Ms(start), Ms(end - start), Ms(size - end));
}

std::string LoopEditor::BytesText() const {
    // The phases take the recording's values whatever the markers, and two separators
    // and the end byte besides.
    const auto total = static_cast<std::int64_t>(recording_.size());
    // For example, 1000 samples give 1003 bytes.
    return messages::SplitBytes(total + 3, files::RoomAfterLoadText(fits_, total, room_));
}

std::string LoopEditor::SeamText() const {
    if (!check_.Good()) return {};
    return messages::SplitSeam(sound::SeamJump(phases_.Phase2));
}

// Returns the last n loop samples followed by the first n, which is the join heard as the loop
// wraps. Asking for more than the loop holds gives the whole loop twice.
std::vector<std::uint8_t> LoopEditor::SeamSamples(std::size_t each) const {
    const std::vector<std::uint8_t>& loop = phases_.Phase2;
    const std::size_t n = std::min(each, loop.size());
    std::vector<std::uint8_t> seam(loop.end() - static_cast<std::ptrdiff_t>(n), loop.end());
    seam.insert(seam.end(), loop.begin(), loop.begin() + static_cast<std::ptrdiff_t>(n));
    return seam;
}

void LoopEditor::ZoomIn(std::size_t anchor) {
    const std::size_t length = std::max(viewLength_ / 2, MinViewSamples);
    if (length >= viewLength_) return;
    anchor = std::clamp(anchor, viewStart_, viewStart_ + viewLength_);
    // The anchor keeps its share of the view to its left.
    const std::size_t left = (anchor - viewStart_) * length / viewLength_;
    viewLength_ = length;
    ScrollTo(anchor - left);
}

void LoopEditor::ZoomOut(std::size_t anchor) {
    const std::size_t length = std::min(viewLength_ * 2, recording_.size());
    if (length <= viewLength_) return;
    anchor = std::clamp(anchor, viewStart_, viewStart_ + viewLength_);
    // Here left can exceed the anchor, so the start stops at 0. For example, with view 400 + 200
    // and anchor 450, the length becomes 400 and left 100, giving a start of 350.
    const std::size_t left = (anchor - viewStart_) * length / viewLength_;
    viewLength_ = length;
    ScrollTo(anchor > left ? anchor - left : 0);
}

void LoopEditor::ZoomAll() {
    viewLength_ = recording_.size();
    ScrollTo(0);
}

void LoopEditor::ScrollTo(std::size_t start) {
    // Keeps the view inside the recording.
    viewStart_ = std::min(start, recording_.size() - std::min(viewLength_, recording_.size()));
    if (OnChange) OnChange();
}

void LoopEditor::ScrollBy(std::ptrdiff_t samples) {
    const auto start = static_cast<std::ptrdiff_t>(viewStart_) + samples;
    // Negative starts stop at 0.
    ScrollTo(start < 0 ? 0 : static_cast<std::size_t>(start));
}

std::string LoopEditor::PlayCaption() const {
    return std::string(playing_ ? messages::SplitStop1 : messages::SplitPlay1);
}

void LoopEditor::PlayClick() {
    if (playing_) {
        // The first click lets the loop run out into phase 3, as the module's release
        // does; the second one stops.
        if (renderer_ && !renderer_->Released())
            renderer_->Release();
        else
            StopPlaying();
        if (OnChange) OnChange();
        return;
    }
    playProblem_.clear();
    // An empty playProblem_ means the output can play. A non-empty one is left for the window to
    // show.
    if (!check_.Good()) return;
    if (audio_ == nullptr) {
        playProblem_ = messages::SplitNoAudio1;
    } else {
        playProblem_ = audio_->Unavailable(rate_);
    }
    if (!playProblem_.empty()) {
        if (OnChange) OnChange();
        return;
    }
    sound::SlotSound sound;
    sound.Phase1 = phases_.Phase1;
    sound.Phase2 = phases_.Phase2;
    sound.Phase3 = phases_.Phase3;
    sound.Loop = true;
    sound.ThreePhase = true;
    sound.Rate = rate_;
    // A new renderer is made for each start. It is set before Start because the render callback
    // reads it.
    renderer_ = std::make_unique<sound::SlotRenderer>(std::move(sound));
    playing_ = true;
    audio_->Start(
        rate_, [this](std::span<std::int16_t> out) { return renderer_->Render(out); },
        [this] {
            // Playback that ran out by itself clears the flag, so the next click starts again.
            playing_ = false;
            if (OnChange) OnChange();
        });
    if (OnChange) OnChange();
}

void LoopEditor::StopPlaying() {
    if (!playing_) return;
    // The flag is cleared before Stop. The destructor calls this while the callbacks' `this` is
    // still alive.
    playing_ = false;
    if (audio_) audio_->Stop();
}

}  // namespace ui
