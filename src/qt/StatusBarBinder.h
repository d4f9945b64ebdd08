#pragma once

#include <QLabel>

#include "platform/Controls.h"
#include "qt/ControlBinder.h"

namespace qt {

// The widget of the status bar; assistive technology reads it as a status bar.
class StatusPanel : public QLabel {
public:
    using QLabel::QLabel;
};

// The status bar: one text on a sunken panel, no size grip.
class StatusBarBinder : public ControlBinder {
public:
    StatusBarBinder(platform::StatusBar& bar, QWidget* parent, BindContext& context);

protected:
    void ShowState() override;

private:
    platform::StatusBar& bar_;
    StatusPanel* widget_;
};

}  // namespace qt
