#pragma once
// The waveform of each slot in its 256 x 64 paint box, kept in the slot's Wave bitmap so
// that a repaint only copies it back. Phase 1 is black, phase 2 navy, phase 3 green; A1 can
// carry a red guide line with its servo or switch output.

#include <cstdint>
#include <span>

#include "core/ProgramState.h"
#include "platform/Canvas.h"
#include "platform/Controls.h"
#include "platform/Menu.h"
#include "platform/PaintBox.h"
#include "platform/Timer.h"

namespace ui {

struct WaveViewControls {
    core::OneBased<platform::PaintBox*, core::SlotCount> Paint;
    // "Ulož na  " and "Vymazat" of each slot's pop-up menu.
    core::OneBased<platform::MenuItem*, core::SlotCount> Save;
    core::OneBased<platform::MenuItem*, core::SlotCount> Clear;
    platform::CheckBox& A1Hilf;
    platform::Timer& Timer2;
};

// What the guide line of A1 draws.
struct GuideLine {
    std::span<const std::uint8_t> Track;
    std::int32_t TotalLen = 0;
    bool SwitchMode = false;
};

class WaveView {
public:
    static constexpr platform::Color Background = platform::colors::White;
    static constexpr platform::Color Phase1Color = platform::colors::Black;
    static constexpr platform::Color Phase2Color = platform::colors::Navy;
    static constexpr platform::Color Phase3Color = platform::colors::Green;
    static constexpr platform::Color GuideColor = platform::colors::Red;

    WaveView(core::ProgramState& state, WaveViewControls controls);

    void DrawSlotWave(int slot);
    // Paint handler of all four boxes.
    void A1PaintPaint(platform::Control& sender);

    // Draws a slot's waveform (and the guide line, when given) onto a cleared canvas.
    static void DrawWave(platform::Bitmap& canvas, const core::SampleDesc_T& slot,
                         std::span<const std::uint8_t> data, const GuideLine* guide);

private:
    // Draws a slot as DrawSlotWave draws it, at the canvas's size.
    void DrawInto(platform::Bitmap& canvas, int slot) const;

    core::ProgramState& state_;
    WaveViewControls c_;
};

}  // namespace ui
