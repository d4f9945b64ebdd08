/*
 * Paint lets OnPaint redraw the canvas, sized from the place at construction, then notifies the
 * view.
 */
#include "platform/PaintBox.h"

namespace platform {

PaintBox::PaintBox(std::string name, Control* parent, Rect place)
    : Control(std::move(name), parent, place), canvas_(place.Width, place.Height) {}

void PaintBox::Paint() {
    Fire(OnPaint, *this);
    NotifyChanged();
}

}  // namespace platform
