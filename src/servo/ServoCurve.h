#pragma once
// The A1 servo group: 19 guide sliders with their percent labels, the reset button, the
// guide-line check box, the servo/switch pair and the 750 ms rebuild timer.
//
// The track is rebuilt from the sliders only after the user has left them alone for 750 ms
// (Timer2), so dragging a slider does not rebuild on every step. While ServoTrackToPoints
// moves the sliders itself, SlidersArmed is off and their change events only rewrite the
// labels: a track from a servo file or from the module survives being shown.

#include <functional>

#include "core/ProgramState.h"
#include "platform/Controls.h"
#include "platform/Timer.h"
#include "servo/ServoTrack.h"

namespace servo {

struct ServoControls {
    core::OneBased<platform::TrackBar*, core::ServoPointCount> A1SrvTrkBr;
    core::OneBased<platform::Label*, core::ServoPointCount> A1SrvPrm;
    platform::Button& A1SetToZero;
    platform::CheckBox& A1Hilf;
    platform::RadioButton& A1Servo;
    platform::RadioButton& A1Schalt;
    platform::Timer& Timer2;
};

class ServoCurve {
public:
    // drawSlotWave redraws a slot (and stops Timer2 as it does).
    ServoCurve(core::ProgramState& state, ServoControls controls,
               std::function<void(int slot)> drawSlotWave);

    // Attaches the handlers to the sliders, the buttons and the timer.
    void WireHandlers();

    void UpdateServoControls();
    ServoPoints CollectServoPoints() const;
    void BuildServoTrack(std::uint8_t* track, int lastIndex, int slot);
    void ServoTrackToPoints(int slot);

    void A1SrvTrkBr1Change(platform::Control& sender);
    void A1SrvTrkBr1KeyDown(platform::Control& sender, int& key, unsigned shift);
    void Timer2Timer(platform::Control& sender);
    void A1SetToZeroClick(platform::Control& sender);
    void A1HilfClick(platform::Control& sender);
    void A1ServoClick(platform::Control& sender);
    void A1SchaltClick(platform::Control& sender);

private:
    // A1's blocks of 256 bytes, as the servo group counts them.
    std::int32_t A1Blocks() const;
    void RebuildTrack();
    void DrawA1();

    core::ProgramState& state_;
    ServoControls c_;
    std::function<void(int)> drawSlotWave_;
};

}  // namespace servo
