#include "ui/WaveView.h"

#include <algorithm>
#include <limits>

namespace ui {

namespace {

// One walk over the bytes of a phase. Positions that are multiples of 256 carry A1's servo
// value in the module, not a sample, so no slot draws them; markers are never drawn.
//
// A full slot puts about 4000 points into each pixel column. The segments between points of
// one column are vertical, and together they cover one unbroken stretch of that column, so
// the walk collects the stretch and paints it once: the same pixels as drawing each segment,
// at a fraction of the cost.
class WaveWalk {
public:
    WaveWalk(platform::Bitmap& canvas, std::span<const std::uint8_t> data, double xs, double ys)
        : canvas_(canvas), data_(data), xs_(xs), ys_(ys) {}

    std::int64_t Position() const { return i_; }
    void Skip(std::int64_t count) { i_ += count; }

    // Walks from the current position up to `limit` (the first byte is always taken), and
    // stops early after an end byte.
    void Walk(std::int64_t limit) {
        const auto size = static_cast<std::int64_t>(data_.size());
        for (;;) {
            // A buffer shorter than the lengths claim ends the walk as an end byte would.
            const int v = i_ < size ? data_[static_cast<std::size_t>(i_)] : core::EndMarker;
            if (i_ % core::BlockSize != 0 && v >= 1 && v <= 254)
                Point(static_cast<int>(static_cast<double>(i_) * xs_),
                      static_cast<int>((255 - v) * ys_));
            ++i_;
            if (v == core::EndMarker || i_ >= limit) break;
        }
        // The next phase draws in another colour.
        Flush();
    }

private:
    void Point(int x, int y) {
        if (inColumn_ && x == columnX_) {
            // A vertical segment covers its start and not its end, like LineTo.
            if (y > lastY_) Extend(lastY_, y - 1);
            if (y < lastY_) Extend(y + 1, lastY_);
            lastY_ = y;
            return;
        }
        Flush();
        canvas_.LineTo(x, y);
        inColumn_ = true;
        columnX_ = x;
        lastY_ = y;
    }
    void Extend(int from, int to) {
        low_ = std::min(low_, from);
        high_ = std::max(high_, to);
    }
    void Flush() {
        if (!inColumn_) return;
        for (int y = low_; y <= high_; ++y)
            canvas_.SetPixel(columnX_, y, canvas_.PenColor());
        canvas_.MoveTo(columnX_, lastY_);
        inColumn_ = false;
        low_ = std::numeric_limits<int>::max();
        high_ = std::numeric_limits<int>::min();
    }

    platform::Bitmap& canvas_;
    std::span<const std::uint8_t> data_;
    double xs_;
    double ys_;
    std::int64_t i_ = 0;
    bool inColumn_ = false;
    int columnX_ = 0;
    int lastY_ = 0;
    int low_ = std::numeric_limits<int>::max();
    int high_ = std::numeric_limits<int>::min();
};

}  // namespace

WaveView::WaveView(core::ProgramState& state, WaveViewControls controls)
    : state_(state), c_(std::move(controls)) {
    for (int slot = 1; slot <= core::SlotCount; ++slot)
        if (c_.Paint[slot])
            c_.Paint[slot]->RenderAtSize = [this, slot](platform::Bitmap& b) { DrawInto(b, slot); };
}

void WaveView::DrawInto(platform::Bitmap& canvas, int slot) const {
    const GuideLine guide{state_.ServoTrack, state_.Slots[core::SlotA1].TotalLen, state_.A1Switch};
    const bool withGuide = slot == core::SlotA1 && c_.A1Hilf.Checked();
    DrawWave(canvas, state_.Slots[slot], state_.SampleData[slot], withGuide ? &guide : nullptr);
}

void WaveView::DrawWave(platform::Bitmap& canvas, const core::SampleDesc_T& slot,
                        std::span<const std::uint8_t> data, const GuideLine* guide) {
    const int width = canvas.Width(), height = canvas.Height();
    canvas.FillRect({0, 0, width, height}, Background);
    const std::int64_t p1 = slot.Phase1Len, p2 = slot.Phase2Len, p3 = slot.Phase3Len;
    const std::int64_t total = slot.ThreePhase ? p1 + p2 + p3 + 3 : p1 + 1;
    if (total <= 0) return;

    const double xs = static_cast<double>(width) / static_cast<double>(total);
    const double ys = static_cast<double>(height) / 256.0;
    canvas.MoveTo(0, height / 2);
    WaveWalk walk(canvas, data, xs, ys);
    canvas.SetPenColor(Phase1Color);
    if (p1 > 0)
        walk.Walk(p1);
    else
        walk.Skip(1 - walk.Position());
    if (slot.ThreePhase) {
        // Each walk starts on the separator before its phase, so the joining segment takes
        // the colour of the phase it leads into.
        canvas.SetPenColor(Phase2Color);
        if (p2 > 0)
            walk.Walk(p1 + p2 + 1);
        else
            walk.Skip(1);
        canvas.SetPenColor(Phase3Color);
        if (p3 > 0) walk.Walk(p1 + p2 + p3 + 2);
    }

    if (guide == nullptr) return;
    canvas.SetPenColor(GuideColor);
    const std::int64_t blocks = static_cast<std::int64_t>(guide->TotalLen) / core::BlockSize + 1;
    if (blocks <= 1 || guide->Track.empty()) return;
    const double xg = static_cast<double>(width) / static_cast<double>(blocks);
    auto mapped = [&](int t) { return guide->SwitchMode ? (t > 127 ? 254 : 1) : t; };
    auto heightOf = [&](int t) { return static_cast<int>((255 - t) * ys); };
    int y = heightOf(mapped(guide->Track[0]));
    canvas.MoveTo(0, y);
    // An A1 that fills the whole memory has one block more than the track has entries:
    // the line then ends at the track's last entry.
    const std::int64_t end = std::min<std::int64_t>(blocks, std::ssize(guide->Track));
    for (std::int64_t j = 1; j < end; ++j) {
        const int t = mapped(guide->Track[static_cast<std::size_t>(j)]);
        if (t < 1 || t > 254) continue;
        y = heightOf(t);
        canvas.LineTo(static_cast<int>(static_cast<double>(j) * xg), y);
    }
    canvas.LineTo(width, y);
}

void WaveView::DrawSlotWave(int slot) {
    c_.Timer2.SetTimerEnabled(false);
    if (slot < 1 || slot > core::SlotCount) return;
    platform::PaintBox& box = *c_.Paint[slot];
    const core::SampleDesc_T& desc = state_.Slots[slot];
    DrawInto(box.Canvas(), slot);

    platform::Bitmap& wave = state_.Slots[slot].Wave;
    if (wave.Width() != box.Canvas().Width() || wave.Height() != box.Canvas().Height())
        wave.SetSize(box.Canvas().Width(), box.Canvas().Height());
    wave.CopyFrom(box.Canvas());
    box.Invalidate();

    if (desc.Phase1Len > 0 || desc.Phase2Len > 0 || desc.Phase3Len > 0) {
        c_.Save[slot]->SetEnabled(true);
        c_.Clear[slot]->SetEnabled(true);
    }
}

void WaveView::A1PaintPaint(platform::Control& sender) {
    // Every paint, the first one included, shows the kept pictures. The pictures are drawn
    // off screen, so what start-up drew before the window was shown is as good as any later
    // drawing: the empty slots of a fresh start, or the files the program was started with.
    for (int slot = 1; slot <= core::SlotCount; ++slot) {
        platform::PaintBox& box = *c_.Paint[slot];
        platform::Bitmap& wave = state_.Slots[slot].Wave;
        if (wave.Width() != box.Canvas().Width() || wave.Height() != box.Canvas().Height())
            continue;
        if (box.Canvas() == wave) continue;
        box.Canvas().CopyFrom(wave);
        // The box being painted is shown by its own paint; the others are told to show
        // their new picture.
        if (&box != &sender) box.Invalidate();
    }
    state_.FirstPaint = false;
}

}  // namespace ui
