/*
 * Binder keeping a QCheckBox in step with the model's check box.
 */
#pragma once

#include <QCheckBox>

#include "platform/Controls.h"
#include "qt/ControlBinder.h"

namespace qt {

class CheckBoxBinder : public ControlBinder {
public:
    CheckBoxBinder(platform::CheckBox& box, QWidget* parent, BindContext& context);

protected:
    void ShowState() override;
    void ShowPlace() override;
    QString ToolTip() const override;

private:
    platform::CheckBox& box_;
    QCheckBox* widget_;
    // Set by ShowPlace; makes ToolTip lead with the whole caption.
    bool elided_ = false;
};

}  // namespace qt
