#pragma once

#include <QPushButton>

#include "platform/Controls.h"
#include "qt/ControlBinder.h"

namespace qt {

// A push button that also reports mouse down and up (the test buttons play while held).
// Without the mouse the left button is reported: Space pressed is the button pressed and
// Space released is the button released, Enter is a press and release, and so is the press
// of assistive technology.
class ReportingButton : public QPushButton {
public:
    ReportingButton(platform::Button& model, QWidget* parent);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;

private:
    void ReportDown();
    // Reports a release that Qt signalled, once Qt's click of the same release has run.
    void ReportPendingUp();

    platform::Button& model_;
    // Set while Qt handles a mouse event: its press and release are reported from the
    // event itself, with the button and the place.
    bool inMouseEvent_ = false;
    bool upPending_ = false;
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
