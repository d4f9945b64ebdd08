#pragma once

#include <QPushButton>
#include <QTimer>

#include "platform/Controls.h"
#include "qt/ControlBinder.h"

namespace qt {

// A push button that also reports mouse down and up (the test buttons play while held).
// Without the mouse the left button is reported: Space pressed is the button pressed and
// Space released is the button released, Enter is a press and release, and so is the press
// of assistive technology. A held key is one press and one release, however its repeats
// arrive.
class ReportingButton : public QPushButton {
public:
    ReportingButton(platform::Button& model, QWidget* parent);

    // How long a released Space waits for the press of its own repeat. X11 repeats a held
    // key as release and press pairs; the window system marks them as repeats only when it
    // sees both at once, which a busy program does not always let it.
    static constexpr int RepeatGapMs = 60;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;

private:
    void ReportDown();
    // Reports a release that Qt signalled, once Qt's click of the same release has run.
    void ReportPendingUp();
    // The release of the held key, once no repeat has followed it.
    void ReleaseHeldKey();
    void FinishKeyRelease(QKeyEvent* event);
    static bool IsPressKey(const QKeyEvent& event);

    platform::Button& model_;
    // Set while Qt handles a mouse event: its press and release are reported from the
    // event itself, with the button and the place.
    bool inMouseEvent_ = false;
    bool upPending_ = false;
    // Space (or Select) holds the button down: its repeats are no presses, and its
    // release waits a moment for the press that would make it a repeat.
    bool keyHeld_ = false;
    int heldKey_ = 0;
    Qt::KeyboardModifiers heldModifiers_;
    QTimer releaseWait_;
    bool releasingKey_ = false;
};

class ButtonBinder : public ControlBinder {
public:
    ButtonBinder(platform::Button& button, QWidget* parent, BindContext& context);

protected:
    void ShowState() override;

private:
    platform::Button& button_;
    ReportingButton* widget_;
};

}  // namespace qt
