#pragma once
// "Servo podle hlasitosti…" of A1's pop-up menu: a form for the rest and full values, the
// attack and release times and the sensitivity (and in switch output the threshold). While
// the form is open, A1's guide line shows the track it would give; OK keeps that track as
// one from a file (the sliders leave it alone until the user moves one), cancel puts the
// old track back.

#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/ProgramState.h"
#include "platform/Controls.h"
#include "platform/Dialogs.h"
#include "platform/Timer.h"
#include "servo/LoudnessTrack.h"

namespace servo {

struct LoudnessControls {
    platform::CheckBox& A1Hilf;
    // The sliders' rebuild timer: a redraw stops it.
    platform::Timer& Timer2;
};

struct LoudnessHooks {
    std::function<void()> StopAllTests;
    std::function<void(int slot)> DrawSlotWave;
    // Shows the track on the sliders without rebuilding it.
    std::function<void(int slot)> ServoTrackToPoints;
};

// The bytes of A1 a write sends (phase 1 and its end, or all three phases), and their track.
std::span<const std::uint8_t> A1PlayedBytes(const core::ProgramState& state);
std::vector<std::uint8_t> A1LoudnessTrack(const core::ProgramState& state,
                                          const LoudnessOptions& options);

// Puts the loudness track of A1's bytes into the servo track: one value per block of A1,
// the rest value behind it. Marks the track as one from a file and A1 as changed.
void ApplyLoudnessTrack(core::ProgramState& state, const LoudnessOptions& options);

class ServoFromSound {
public:
    ServoFromSound(core::ProgramState& state, platform::Dialogs& dialogs, LoudnessControls controls,
                   LoudnessHooks hooks);

    // The menu item.
    void Click(platform::Control& sender);
    // The choice of the last OK, for the next time in this run.
    const LoudnessOptions& Options() const { return options_; }

private:
    std::string Describe(const LoudnessOptions& options) const;

    core::ProgramState& state_;
    platform::Dialogs& dialogs_;
    LoudnessControls c_;
    LoudnessHooks hooks_;
    LoudnessOptions options_;
};

}  // namespace servo
