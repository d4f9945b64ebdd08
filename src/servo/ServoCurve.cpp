/*
 * Drives A1's servo group. A slider move rewrites the percent labels. While SlidersArmed is set,
 * it also restarts Timer2 and marks the track as no longer from a file. Each timer tick rebuilds
 * the servo track from the slider positions and redraws A1 if the guide line is on.
 * ServoTrackToPoints works the other way: it sets the sliders from the track with SlidersArmed
 * off. The servo/switch radio pair is kept exclusive by hand and copied into state_.A1Switch.
 */
#include "servo/ServoCurve.h"

#include <string>

#include "servo/ServoTexts.h"

namespace servo {

namespace {
// A1 needs at least this many whole blocks before the sliders are enabled; a shorter A1 disables
// and zeroes them.
constexpr int ServoMinBlocks = 19;
}  // namespace

ServoCurve::ServoCurve(core::ProgramState& state, ServoControls controls,
                       std::function<void(int slot)> drawSlotWave)
    : state_(state), c_(std::move(controls)), drawSlotWave_(std::move(drawSlotWave)) {}

void ServoCurve::WireHandlers() {
    for (platform::TrackBar* bar : c_.A1SrvTrkBr) {
        bar->OnChange = [this](platform::Control& s) { A1SrvTrkBr1Change(s); };
        bar->OnKeyDown = [this](platform::Control& s, int& key, unsigned shift) {
            A1SrvTrkBr1KeyDown(s, key, shift);
        };
    }
    c_.A1SetToZero.OnClick = [this](platform::Control& s) { A1SetToZeroClick(s); };
    c_.A1Hilf.OnClick = [this](platform::Control& s) { A1HilfClick(s); };
    c_.A1Servo.OnClick = [this](platform::Control& s) { A1ServoClick(s); };
    c_.A1Schalt.OnClick = [this](platform::Control& s) { A1SchaltClick(s); };
    c_.Timer2.OnTimer = [this](platform::Control& s) { Timer2Timer(s); };
}

// Integer division drops a final partial block.
std::int32_t ServoCurve::A1Blocks() const {
    return state_.Slots[core::SlotA1].TotalLen / core::BlockSize;
}

void ServoCurve::DrawA1() {
    if (drawSlotWave_) drawSlotWave_(core::SlotA1);
}

void ServoCurve::UpdateServoControls() {
    const bool enable = A1Blocks() >= ServoMinBlocks;
    // Too short an A1 also unchecks and disables the guide-line box.
    if (!enable) {
        for (platform::TrackBar* bar : c_.A1SrvTrkBr)
            bar->SetEnabled(false);
        c_.A1SetToZero.SetEnabled(false);
        for (platform::TrackBar* bar : c_.A1SrvTrkBr)
            bar->SetPosition(0);
        c_.A1Hilf.SetChecked(false);
        c_.A1Hilf.SetEnabled(false);
    } else {
        for (platform::TrackBar* bar : c_.A1SrvTrkBr)
            bar->SetEnabled(true);
        c_.A1SetToZero.SetEnabled(true);
        c_.A1Hilf.SetEnabled(true);
    }
    // The slider thumb is shown only on enabled bars.
    for (platform::TrackBar* bar : c_.A1SrvTrkBr)
        bar->SetSliderVisible(bar->Enabled());
}

ServoPoints ServoCurve::CollectServoPoints() const {
    ServoPoints points{};
    // Each value is ServoCentre minus the slider position, so position 0 gives the centre and
    // position -20 gives ServoCentre + 20.
    for (int k = 1; k <= core::ServoPointCount; ++k)
        points[static_cast<std::size_t>(k - 1)] =
            static_cast<std::uint8_t>(ServoCentre - c_.A1SrvTrkBr[k]->Position());
    return points;
}

void ServoCurve::BuildServoTrack(std::uint8_t* track, int lastIndex, int slot) {
    const core::SampleDesc_T& desc = state_.Slots[slot];
    // A track from a file or from the sound is not overwritten from the sliders.
    if (desc.TrackFromFile) return;
    // The span covers indices 0..lastIndex, that is lastIndex + 1 entries.
    servo::BuildServoTrack(std::span(track, static_cast<std::size_t>(lastIndex + 1)), lastIndex,
                           desc.TotalLen, CollectServoPoints());
}

void ServoCurve::RebuildTrack() {
    // The curve spans all of A1, also an A1 longer than the track: it grows to A1's last
    // block (a track from a file or from the sound is left as it is).
    if (!state_.Slots[core::SlotA1].TrackFromFile)
        core::GrowServoTrack(state_.ServoTrack, std::int64_t{A1Blocks()} + 1);
    // Nothing to build into when the track is empty.
    if (state_.ServoTrack.empty()) return;
    BuildServoTrack(state_.ServoTrack.data(), static_cast<int>(state_.ServoTrack.size()) - 1,
                    core::SlotA1);
}

void ServoCurve::ServoTrackToPoints(int slot) {
    // Disarmed while positions are set, so the change events only relabel; they neither start
    // Timer2 nor clear TrackFromFile.
    state_.SlidersArmed = false;
    if (slot == core::SlotA1) {
        // If TrackToPositions gives nothing, the sliders keep their positions. Only A1 is handled;
        // other slots only toggle the flag.
        if (const auto positions =
                TrackToPositions(state_.ServoTrack, state_.Slots[core::SlotA1].TotalLen)) {
            for (int k = 1; k <= core::ServoPointCount; ++k)
                c_.A1SrvTrkBr[k]->SetPosition((*positions)[static_cast<std::size_t>(k - 1)]);
        }
    }
    state_.SlidersArmed = true;
}

void ServoCurve::A1SrvTrkBr1Change(platform::Control&) {
    for (int k = 1; k <= core::ServoPointCount; ++k)
        c_.A1SrvPrm[k]->SetCaption(messages::SliderPercent(-c_.A1SrvTrkBr[k]->Position()));
    // Each move while armed restarts the delayed rebuild and hands the track back to the sliders.
    if (state_.SlidersArmed) {
        c_.Timer2.SetTimerEnabled(true);
        state_.Slots[core::SlotA1].TrackFromFile = false;
    }
}

void ServoCurve::A1SrvTrkBr1KeyDown(platform::Control& sender, int& key, unsigned) {
    // Numpad 0 centres the slider that sent the key.
    if (key == platform::keys::Numpad0) {
        if (auto* bar = dynamic_cast<platform::TrackBar*>(&sender)) bar->SetPosition(0);
    } else {
        // The move this key makes starts the timer afresh: the 750 ms count restarts.
        c_.Timer2.SetTimerEnabled(false);
    }
    // Any key on a slider hands the track back to the sliders, whether or not they are armed.
    state_.Slots[core::SlotA1].TrackFromFile = false;
}

void ServoCurve::Timer2Timer(platform::Control&) {
    // The timer is not stopped here: only a redraw stops it, so with the guide line off it
    // keeps rebuilding the same track until some slot is redrawn.
    state_.Slots[core::SlotA1].Modified = true;
    RebuildTrack();
    if (c_.A1Hilf.Checked()) DrawA1();
}

void ServoCurve::A1SetToZeroClick(platform::Control&) {
    for (platform::TrackBar* bar : c_.A1SrvTrkBr)
        bar->SetPosition(0);
    state_.Slots[core::SlotA1].TrackFromFile = false;
    // Rebuilds at once rather than waiting for Timer2, so the redraw shows the flat track.
    RebuildTrack();
    DrawA1();
}

void ServoCurve::A1HilfClick(platform::Control&) {
    DrawA1();
}

void ServoCurve::A1ServoClick(platform::Control&) {
    state_.Slots[core::SlotA1].Modified = true;
    // Checking one radio button unchecks the other; A1Switch follows the switch button, so
    // checking Servo leaves it false.
    if (c_.A1Servo.Checked()) c_.A1Schalt.SetChecked(false);
    state_.A1Switch = c_.A1Schalt.Checked();
    DrawA1();
}

void ServoCurve::A1SchaltClick(platform::Control&) {
    state_.Slots[core::SlotA1].Modified = true;
    if (c_.A1Schalt.Checked()) c_.A1Servo.SetChecked(false);
    state_.A1Switch = c_.A1Schalt.Checked();
    DrawA1();
}

}  // namespace servo
