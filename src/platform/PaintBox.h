#pragma once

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

private:
    Bitmap canvas_;
};

}  // namespace platform
