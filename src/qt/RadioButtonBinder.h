/*
 * Binds a model radio button to a QRadioButton whose selection and caption follow the model.
 */
#pragma once

#include <QRadioButton>

#include "platform/Controls.h"
#include "qt/ControlBinder.h"

namespace qt {

class RadioButtonBinder : public ControlBinder {
public:
    RadioButtonBinder(platform::RadioButton& button, QWidget* parent, BindContext& context);

protected:
    void ShowState() override;
    void ShowPlace() override;
    QString ToolTip() const override;

private:
    platform::RadioButton& button_;
    QRadioButton* widget_;
    // Whether ShowPlace had to shorten the caption to fit; ToolTip passes it on.
    bool elided_ = false;
};

}  // namespace qt
