#pragma once

#include <QPushButton>

#include "platform/Controls.h"
#include "qt/ControlBinder.h"

namespace qt {

// A push button that also reports mouse down and up (the test buttons play while held).
class ReportingButton : public QPushButton {
public:
    ReportingButton(platform::Button& model, QWidget* parent)
        : QPushButton(parent), model_(model) {}

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    platform::Button& model_;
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
