#include "qt/ButtonBinder.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>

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

ReportingButton::ReportingButton(platform::Button& model, QWidget* parent)
    : QPushButton(parent), model_(model) {
    // Space, and the press of assistive technology, press and release the button without a
    // mouse event; the mouse's own press and release are reported by the mouse events.
    QObject::connect(this, &QPushButton::pressed, this, [this] {
        if (!inMouseEvent_) ReportDown();
    });
    // Qt signals the release before its click; the program's buttons report the click
    // first. The keys report the release as soon as Qt is done with them, anything else
    // (the press of assistive technology, the focus leaving a held button) from the loop.
    QObject::connect(this, &QPushButton::released, this, [this] {
        // Released otherwise than by the held key (the focus left, the button was
        // disabled): the key holds it no longer.
        if (!releasingKey_) {
            keyHeld_ = false;
            releaseWait_.stop();
        }
        if (inMouseEvent_) return;
        upPending_ = true;
        QMetaObject::invokeMethod(
            this, [this] { ReportPendingUp(); }, Qt::QueuedConnection);
    });
    releaseWait_.setSingleShot(true);
    releaseWait_.setInterval(RepeatGapMs);
    QObject::connect(&releaseWait_, &QTimer::timeout, this, [this] { ReleaseHeldKey(); });
}

bool ReportingButton::IsPressKey(const QKeyEvent& event) {
    return event.key() == Qt::Key_Space || event.key() == Qt::Key_Select;
}

void ReportingButton::ReportDown() {
    const QPoint centre(width() / 2, height() / 2);
    const unsigned shift = ShiftState(QApplication::keyboardModifiers(), Qt::LeftButton);
    CallModel(
        [&] { model_.MouseDown(platform::MouseButton::Left, shift, centre.x(), centre.y()); });
}

void ReportingButton::ReportPendingUp() {
    if (!upPending_) return;
    upPending_ = false;
    const QPoint centre(width() / 2, height() / 2);
    const unsigned shift = ShiftState(QApplication::keyboardModifiers());
    CallModel([&] { model_.MouseUp(platform::MouseButton::Left, shift, centre.x(), centre.y()); });
}

void ReportingButton::keyPressEvent(QKeyEvent* event) {
    if (IsPressKey(*event)) {
        // Held down by a key already: this is its repeat, however it is marked.
        if (event->isAutoRepeat() || (keyHeld_ && isDown())) {
            releaseWait_.stop();
            event->accept();
            return;
        }
        // Held from before the press is reported: the press may wait for the module, and
        // the repeats that arrive meanwhile are repeats already.
        keyHeld_ = true;
        heldKey_ = event->key();
        heldModifiers_ = event->modifiers();
        const QPointer<ReportingButton> self(this);
        QPushButton::keyPressEvent(event);
        if (self && !isDown() && !releaseWait_.isActive()) keyHeld_ = false;
        return;
    }
    if ((event->key() == Qt::Key_Enter || event->key() == Qt::Key_Return) &&
        (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        // Qt's push buttons outside a dialog ignore Enter; here it is a press and release.
        if (!event->isAutoRepeat()) {
            const QPointer<ReportingButton> self(this);
            click();
            if (self) ReportPendingUp();
        }
        event->accept();
        return;
    }
    QPushButton::keyPressEvent(event);
}

void ReportingButton::keyReleaseEvent(QKeyEvent* event) {
    if (IsPressKey(*event)) {
        if (event->isAutoRepeat()) {
            event->accept();
            return;
        }
        if (keyHeld_ && event->key() == heldKey_) {
            // Released for good only when no press of a repeat follows.
            heldModifiers_ = event->modifiers();
            releaseWait_.start();
            event->accept();
            return;
        }
    }
    FinishKeyRelease(event);
}

void ReportingButton::ReleaseHeldKey() {
    keyHeld_ = false;
    if (!isDown()) return;
    QKeyEvent release(QEvent::KeyRelease, heldKey_, heldModifiers_);
    const QPointer<ReportingButton> self(this);
    releasingKey_ = true;
    FinishKeyRelease(&release);
    if (self) releasingKey_ = false;
}

void ReportingButton::FinishKeyRelease(QKeyEvent* event) {
    // A release may disable the button for a while (a test button stops the module), which
    // sends the focus on; the button takes it back, so that Space plays again.
    const QPointer<ReportingButton> self(this);
    const bool hadFocus = hasFocus();
    QPushButton::keyReleaseEvent(event);
    if (self) ReportPendingUp();
    if (self && hadFocus && !hasFocus() && isEnabled() && isVisible())
        setFocus(Qt::OtherFocusReason);
}

void ReportingButton::mousePressEvent(QMouseEvent* event) {
    platform::MouseButton button;
    const QPointer<ReportingButton> self(this);
    if (ModelButton(event->button(), button)) {
        // The button pressed counts among the buttons held, as the program expects.
        const QPoint pos = event->position().toPoint();
        const unsigned shift = ShiftState(event->modifiers(), event->buttons());
        CallModel([&] { model_.MouseDown(button, shift, pos.x(), pos.y()); });
    }
    if (!self) return;
    inMouseEvent_ = true;
    QPushButton::mousePressEvent(event);
    if (self) inMouseEvent_ = false;
}

void ReportingButton::mouseReleaseEvent(QMouseEvent* event) {
    // Qt's release emits clicked first; then the release is reported, as the program's
    // buttons always did (click, then mouse up).
    const QPointer<ReportingButton> self(this);
    inMouseEvent_ = true;
    QPushButton::mouseReleaseEvent(event);
    if (!self) return;
    inMouseEvent_ = false;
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
