#include "qt/ButtonBinder.h"

#include <QMouseEvent>

#include "qt/KeyCodes.h"
#include "qt/ModelCall.h"

namespace qt {

namespace {

bool ModelButton(Qt::MouseButton button, platform::MouseButton& result) {
    switch (button) {
        case Qt::LeftButton:
            result = platform::MouseButton::Left;
            return true;
        case Qt::RightButton:
            result = platform::MouseButton::Right;
            return true;
        case Qt::MiddleButton:
            result = platform::MouseButton::Middle;
            return true;
        default:
            return false;
    }
}

}  // namespace

void ReportingButton::mousePressEvent(QMouseEvent* event) {
    platform::MouseButton button;
    if (ModelButton(event->button(), button)) {
        // The button pressed counts among the buttons held, as the program expects.
        const QPoint pos = event->position().toPoint();
        const unsigned shift = ShiftState(event->modifiers(), event->buttons());
        CallModel([&] { model_.MouseDown(button, shift, pos.x(), pos.y()); });
    }
    QPushButton::mousePressEvent(event);
}

void ReportingButton::mouseReleaseEvent(QMouseEvent* event) {
    // Qt's release emits clicked first; then the release is reported, as the program's
    // buttons always did (click, then mouse up).
    QPushButton::mouseReleaseEvent(event);
    platform::MouseButton button;
    if (ModelButton(event->button(), button)) {
        const QPoint pos = event->position().toPoint();
        const unsigned shift = ShiftState(event->modifiers(), event->buttons());
        CallModel([&] { model_.MouseUp(button, shift, pos.x(), pos.y()); });
    }
}

ButtonBinder::ButtonBinder(platform::Button& button, QWidget* parent, BindContext& context)
    : ControlBinder(button, new ReportingButton(button, parent), context),
      button_(button),
      widget_(static_cast<ReportingButton*>(Widget())) {
    QObject::connect(widget_, &QPushButton::clicked, this,
                     [this] { CallModel([this] { button_.Click(); }); });
    Refresh();
}

void ButtonBinder::ShowState() {
    widget_->setText(Caption(button_.Caption()));
    SetAccessibleName(QString::fromStdString(button_.Caption()));
}

}  // namespace qt
