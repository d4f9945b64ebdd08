/*
 * Declares the binder that shows a model group box as a QGroupBox, its title elided to fit.
 */
#pragma once

#include <QGroupBox>

#include "platform/Controls.h"
#include "qt/ControlBinder.h"

namespace qt {

class GroupBoxBinder : public ControlBinder {
public:
    GroupBoxBinder(platform::GroupBox& group, QWidget* parent, BindContext& context);

protected:
    void ShowState() override;

private:
    platform::GroupBox& group_;
    QGroupBox* widget_;
};

}  // namespace qt
