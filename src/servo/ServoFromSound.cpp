/*
 * Builds A1's servo track from the loudness of its sound through a form dialog. Click saves the
 * track, its two flags, the guide box and whether Timer2 was running, then opens the form. Each
 * preview applies the candidate options to the live track and redraws, so a cancel must restore
 * every saved value. On OK the values become options_, the track is applied again, the sliders are
 * set from it and A1 is redrawn. A1PlayedBytes limits the analysis to the bytes the memory plan
 * sends.
 */
#include "servo/ServoFromSound.h"

#include <algorithm>
#include <cmath>

#include "core/MemoryAccounting.h"
#include "core/MemoryPlan.h"
#include "core/MessageTexts.h"
#include "core/MyDialogs.h"
#include "core/Numbers.h"
#include "servo/ServoTexts.h"

namespace servo {

namespace {

// The form's fields, in order; the threshold only in switch output.
enum Field { Rest, Full, Attack, Release, Sensitivity, Threshold };

platform::FormDialog LoudnessForm(const LoudnessOptions& o, bool switchOutput) {
    platform::FormDialog form;
    const std::string ms(core::texts::MsSuffix1);
    const std::string percent(core::texts::PercentSuffix1);
    form.Title = std::string(messages::LoudnessTitle1);
    form.Fields = {
        {messages::LoudnessRest1, MinServoValue, MaxServoValue, o.Rest, ""},
        {messages::LoudnessFull1, MinServoValue, MaxServoValue, o.Full, ""},
        {messages::LoudnessAttack1, 0, MaxSmoothingMs, o.AttackMs, ms},
        {messages::LoudnessRelease1, 0, MaxSmoothingMs, o.ReleaseMs, ms},
        {messages::LoudnessSensitivity1, MinSensitivityPercent, MaxSensitivityPercent,
         o.SensitivityPercent, percent},
    };
    // The threshold is added last, so field index 5 exists only in switch output.
    if (switchOutput)
        form.Fields.push_back({messages::LoudnessThreshold1, 0, 100, o.ThresholdPercent, percent});
    form.OkText = std::string(core::texts::Apply1);
    return form;
}

// Starts from o so anything the form lacks keeps its earlier value.
LoudnessOptions OptionsOf(const platform::FormValues& v, LoudnessOptions o, bool switchOutput) {
    auto at = [&v](Field f) { return v.Fields[static_cast<std::size_t>(f)]; };
    o.Rest = at(Rest);
    o.Full = at(Full);
    o.AttackMs = at(Attack);
    o.ReleaseMs = at(Release);
    o.SensitivityPercent = at(Sensitivity);
    // The size check keeps a shorter field list from being read past its end.
    if (switchOutput && v.Fields.size() > Threshold) o.ThresholdPercent = at(Threshold);
    o.Switch = switchOutput;
    return o;
}

}  // namespace

std::span<const std::uint8_t> A1PlayedBytes(const core::ProgramState& state) {
    const core::ByteBuffer& data = state.SampleData[core::SlotA1];
    const core::PlanSlot a1 = core::PlanSlotOf(state.Slots[core::SlotA1], data);
    // A slot without data gives an empty span; the min keeps the span inside the buffer if the
    // plan counts more bytes than it holds.
    const auto sent = static_cast<std::size_t>(a1.HasData ? a1.Occupied() : 0);
    return std::span(data).first(std::min(data.size(), sent));
}

std::vector<std::uint8_t> A1LoudnessTrack(const core::ProgramState& state,
                                          const LoudnessOptions& options) {
    const core::SampleDesc_T& a1 = state.Slots[core::SlotA1];
    return LoudnessTrack(A1PlayedBytes(state), a1.Rate8k ? core::Rate8k : core::Rate16k, options);
}

void ApplyLoudnessTrack(core::ProgramState& state, const LoudnessOptions& options) {
    const std::vector<std::uint8_t> track = A1LoudnessTrack(state, options);
    const auto rest =
        static_cast<std::uint8_t>(std::clamp(options.Rest, MinServoValue, MaxServoValue));
    // Every block of A1 gets its value, also past the track's first size.
    core::GrowServoTrack(state.ServoTrack, std::ssize(track));
    std::fill(state.ServoTrack.begin(), state.ServoTrack.end(), rest);
    std::copy_n(track.begin(), std::min(track.size(), state.ServoTrack.size()),
                state.ServoTrack.begin());
    // Marked as from a file, so Timer2's rebuild from the sliders leaves this track alone.
    state.Slots[core::SlotA1].TrackFromFile = true;
    state.Slots[core::SlotA1].Modified = true;
}

ServoFromSound::ServoFromSound(core::ProgramState& state, platform::Dialogs& dialogs,
                               LoudnessControls controls, LoudnessHooks hooks)
    : state_(state), dialogs_(dialogs), c_(controls), hooks_(std::move(hooks)) {}

std::string ServoFromSound::Describe(const LoudnessOptions& options) const {
    const int rate = state_.Slots[core::SlotA1].Rate8k ? core::Rate8k : core::Rate16k;
    const std::vector<std::uint8_t> track = A1LoudnessTrack(state_, options);
    // Example: 256-byte blocks at 16000 samples per second give 16 ms, rounded to one decimal for
    // display.
    const double blockMs = static_cast<double>(core::BlockSize) * 1000.0 / rate;
    std::string text = messages::LoudnessBlocks(
        track.size(), core::FormatGeneral(std::round(blockMs * 10) / 10, state_.DecimalSeparator));
    if (track.empty()) return text;
    if (options.Switch) {
        const int rest = std::clamp(options.Rest, MinServoValue, MaxServoValue);
        // In switch output each block is rest or full, so the blocks not at rest are the
        // switched-on ones; with Full equal to Rest none are counted.
        const auto on =
            std::count_if(track.begin(), track.end(), [rest](std::uint8_t v) { return v != rest; });
        return text + messages::LoudnessSwitchedOn(on);
    }
    const auto [lo, hi] = std::minmax_element(track.begin(), track.end());
    return text + messages::LoudnessRange(*lo, *hi);
}

void ServoFromSound::Click(platform::Control&) {
    if (hooks_.StopAllTests) hooks_.StopAllTests();
    // Needs a phase 1 and an existing track; otherwise it only informs the user.
    if (state_.Slots[core::SlotA1].Phase1Len <= 0 || state_.ServoTrack.empty()) {
        core::ShowDialog(dialogs_, messages::LoudnessEmpty1, platform::MsgDlgType::Information);
        return;
    }
    const bool switchOutput = state_.A1Switch;
    // What the preview changes, to be put back on cancel.
    const core::ByteBuffer oldTrack = state_.ServoTrack;
    const bool oldFromFile = state_.Slots[core::SlotA1].TrackFromFile;
    const bool oldModified = state_.Slots[core::SlotA1].Modified;
    const bool oldGuide = c_.A1Hilf.Checked();
    // A slider moved just before still waits for its rebuild; the preview's redraws stop
    // that wait, so a cancel starts it again.
    const bool rebuildPending = c_.Timer2.TimerEnabled();
    auto draw = [this] {
        if (hooks_.DrawSlotWave) hooks_.DrawSlotWave(core::SlotA1);
    };

    platform::FormDialog form = LoudnessForm(options_, switchOutput);
    // Runs on the live state and captures by reference, so it is valid only while Click is
    // running.
    form.Describe = [&](const platform::FormValues& values) {
        const LoudnessOptions shown = OptionsOf(values, options_, switchOutput);
        ApplyLoudnessTrack(state_, shown);
        c_.A1Hilf.SetChecked(true);
        draw();
        return Describe(shown);
    };
    const auto chosen = dialogs_.AskForm(form);
    // On cancel, the track, both flags and the guide box are restored. A1 is redrawn, and a
    // pending slider rebuild is started again.
    if (!chosen) {
        state_.ServoTrack = oldTrack;
        state_.Slots[core::SlotA1].TrackFromFile = oldFromFile;
        state_.Slots[core::SlotA1].Modified = oldModified;
        c_.A1Hilf.SetChecked(oldGuide);
        draw();
        if (rebuildPending) c_.Timer2.SetTimerEnabled(true);
        return;
    }
    // The OK values pass through platform::BoundedValues before being kept for the next time the
    // form opens.
    options_ = OptionsOf(platform::BoundedValues(form, *chosen), options_, switchOutput);
    ApplyLoudnessTrack(state_, options_);
    // The hook sets the sliders disarmed, so TrackFromFile stays set and the loudness track
    // survives.
    if (hooks_.ServoTrackToPoints) hooks_.ServoTrackToPoints(core::SlotA1);
    c_.A1Hilf.SetChecked(true);
    draw();
}

}  // namespace servo
