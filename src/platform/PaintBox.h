#pragma once

#include <functional>

#include "platform/Canvas.h"
#include "platform/Control.h"

namespace platform {

// A paint box keeps its picture in an off-screen canvas of its own size. The program draws
// into Canvas() and calls Invalidate(); the view shows the canvas. When the view needs the
// picture again (window uncovered), it calls Paint(), which runs OnPaint.
class PaintBox : public Control {
public:
    PaintBox(std::string name, Control* parent, Rect place);

    Bitmap& Canvas() { return canvas_; }
    const Bitmap& Canvas() const { return canvas_; }
    // Tells the view that the canvas changed.
    void Invalidate() { NotifyChanged(); }
    // The platform asks for a repaint.
    void Paint();

    NotifyEvent OnPaint;
    // Draws the box's picture afresh into a bitmap of another size, with the same rules: a
    // screen with more pixels than the layout shows a sharp picture rather than the canvas
    // blown up. Unset: the view scales the canvas.
    std::function<void(Bitmap&)> RenderAtSize;

private:
    Bitmap canvas_;
};

}  // namespace platform
