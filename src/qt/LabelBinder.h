/*
 * Binds a platform::Label to a QLabel: ShowPlace fits the caption into the label's room, eliding
 * when needed, and records elided_ so that ToolTip can offer the full text.
 */
#pragma once

#include <QLabel>

#include "platform/Controls.h"
#include "qt/ControlBinder.h"

namespace qt {

class LabelBinder : public ControlBinder {
public:
    LabelBinder(platform::Label& label, QWidget* parent, BindContext& context);

protected:
    void ShowState() override;
    void ShowPlace() override;
    QString ToolTip() const override;

private:
    platform::Label& label_;
    QLabel* widget_;
    bool elided_ = false;
};

}  // namespace qt
