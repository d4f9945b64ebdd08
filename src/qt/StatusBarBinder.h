#pragma once

#include <QLabel>

#include "platform/Controls.h"
#include "qt/ControlBinder.h"

namespace qt {

// The status bar: one text on a sunken panel, no size grip.
class StatusBarBinder : public ControlBinder {
public:
    StatusBarBinder(platform::StatusBar& bar, QWidget* parent, BindContext& context);

protected:
    void ShowState() override;

private:
    platform::StatusBar& bar_;
    QLabel* widget_;
};

}  // namespace qt
