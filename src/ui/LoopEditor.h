#pragma once
// The model of the dialog "Fáze z jedné nahrávky": one recording, two markers that cut it
// into the three phases of a looping slot, the seam's crossfade, the view's zoom and scroll,
// and listening to the result as the module will play it. The dialog itself (the Qt layer,
// or a test) shows this state and turns the user's input into the calls below; the rules
// are those of sound/LoopSplit, so the command line cuts the same bytes.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "sound/AudioOutput.h"
#include "sound/LoopSplit.h"
#include "sound/SlotRender.h"
#include "ui/UiTexts.h"

namespace ui {

// One column of a drawn waveform: the lowest and highest value of the samples it covers.
struct WaveColumn {
    std::uint8_t Low = 128;
    std::uint8_t High = 128;
    bool operator==(const WaveColumn&) const = default;
};
// The samples [start, start + length) spread over `columns` columns: column c covers the
// samples from start + c·length/columns up to (not including) start + (c+1)·length/columns,
// and at least the one sample its left edge falls on, so that a view zoomed in past one
// sample a column shows each sample over several columns.
std::vector<WaveColumn> WaveColumns(std::span<const std::uint8_t> samples, std::size_t start,
                                    std::size_t length, std::size_t columns);

class LoopEditor {
public:
    enum class Marker { Start, End };
    // The fewest samples the view shows: zoomed in this far, single samples stand apart.
    static constexpr std::size_t MinViewSamples = 8;

    // `fits(total)` answers whether three phases of `total` values fit the memory left
    // (the memory plan), `room` how many values do. `audio` may be null (no PC sound).
    LoopEditor(std::vector<std::uint8_t> recording, int rate, sound::LoopPoints initial,
               std::function<bool(std::int64_t)> fits, std::int64_t room, sound::AudioOutput* audio,
               char decimalSeparator);
    ~LoopEditor();
    LoopEditor(const LoopEditor&) = delete;
    LoopEditor& operator=(const LoopEditor&) = delete;

    std::span<const std::uint8_t> Recording() const { return recording_; }
    int Rate() const { return rate_; }

    // --- markers ---
    std::size_t Position(Marker marker) const;
    sound::LoopPoints Points() const { return points_; }
    // Places a marker (a drag, a typed value): kept inside the recording with a value of
    // each phase on its side, and with snapping on moved to the nearest rising crossing
    // that keeps it so, when there is one within SnapReachMs.
    void SetPosition(Marker marker, std::size_t position);
    void SetPositionMs(Marker marker, double ms);
    double PositionMs(Marker marker) const;
    // An arrow key: one sample, with Shift 10 ms; with snapping on, on to the next rising
    // crossing that way.
    void Step(Marker marker, int direction, bool shift);
    static constexpr int SnapReachMs = 50;
    static constexpr int ShiftStepMs = 10;

    bool Snap() const { return snap_; }
    // Turning snapping on snaps both markers at once.
    void SetSnap(bool on);
    // "Najít smyčku".
    void FindLoop();

    int CrossfadeMs() const { return crossfadeMs_; }
    // 0 .. MaxCrossfadeMs.
    void SetCrossfadeMs(int ms);

    // --- what the markers give ---
    // Why "Použít" cannot take the phases now (the markers and the crossfade); Good when
    // they can make the phases.
    const sound::LoopCheck& Check() const { return check_; }
    // Its sentence, as the dialog shows it; empty when nothing is wrong.
    const std::string& Problem() const { return check_.Text; }
    bool Fits() const { return fits_; }
    bool CanApply() const { return check_.Good() && fits_; }
    // The phases as the slot would get them (empty phases while there is a problem).
    const sound::LoopPhases& Phases() const { return phases_; }
    // "Fáze 1: … ms, fáze 2 (smyčka): … ms, fáze 3: … ms".
    std::string LengthsText() const;
    // The bytes and the memory left, as the memory plan counts them.
    std::string BytesText() const;
    // "Skok ve švu: N"; empty while there is a problem.
    std::string SeamText() const;
    // The seam view: the last `each` values of the loop followed by its first `each`.
    std::vector<std::uint8_t> SeamSamples(std::size_t each) const;

    // --- the view ---
    std::size_t ViewStart() const { return viewStart_; }
    std::size_t ViewLength() const { return viewLength_; }
    // Halves or doubles the samples shown, keeping `anchor` where it is on the screen.
    void ZoomIn(std::size_t anchor);
    void ZoomOut(std::size_t anchor);
    void ZoomAll();
    void ScrollTo(std::size_t start);
    void ScrollBy(std::ptrdiff_t samples);

    // --- listening ---
    // "Přehrát": phase 1, phase 2 again and again, then phase 3 after "Zastavit". While
    // it plays the same button says "Zastavit"; after the release a second click stops
    // at once.
    void PlayClick();
    void StopPlaying();
    bool Playing() const { return playing_; }
    std::string PlayCaption() const;
    // Why nothing plays (no sound output); empty otherwise.
    const std::string& PlayProblem() const { return playProblem_; }

    // Runs after every change the dialog shows (markers, phases, texts, view, playing).
    std::function<void()> OnChange;

private:
    void Update();
    void Changed();
    std::size_t Snapped(Marker marker, std::size_t position) const;
    std::string Ms(std::size_t samples) const;

    std::vector<std::uint8_t> recording_;
    int rate_;
    sound::LoopPoints points_;
    std::function<bool(std::int64_t)> fitsFunction_;
    std::int64_t room_;
    sound::AudioOutput* audio_;
    char decimalSeparator_;
    bool snap_ = false;
    int crossfadeMs_ = 0;
    sound::LoopCheck check_;
    bool fits_ = false;
    sound::LoopPhases phases_;
    std::size_t viewStart_ = 0;
    std::size_t viewLength_ = 0;
    std::unique_ptr<sound::SlotRenderer> renderer_;
    bool playing_ = false;
    std::string playProblem_;
};

}  // namespace ui
