/*
 * Declares the binder that shows a gauge of the model on a QProgressBar with centred percent text.
 */
#pragma once

#include <QProgressBar>

#include "platform/Controls.h"
#include "qt/ControlBinder.h"

namespace qt {

class GaugeBinder : public ControlBinder {
public:
    GaugeBinder(platform::Gauge& gauge, QWidget* parent, BindContext& context);

protected:
    void ShowState() override;

private:
    platform::Gauge& gauge_;
    QProgressBar* widget_;
};

}  // namespace qt
