#include "qt/RadioButtonBinder.h"

#include "qt/ModelCall.h"

namespace qt {

RadioButtonBinder::RadioButtonBinder(platform::RadioButton& button, QWidget* parent,
                                     BindContext& context)
    : ControlBinder(button, new QRadioButton(parent), context),
      button_(button),
      widget_(static_cast<QRadioButton*>(Widget())) {
    // The model keeps its pairs exclusive; Qt's auto-exclusivity (on by default) stays on
    // and agrees with it, as a pair's buttons share their parent.
    QObject::connect(widget_, &QRadioButton::clicked, this, [this] {
        CallModel([this] { button_.Click(); });
        // The model decides the selection, whatever Qt made of the click.
        Refresh();
    });
    Refresh();
}

void RadioButtonBinder::ShowState() {
    widget_->setText(Caption(button_.Caption()));
    ShowChecked(*widget_, button_.Checked());
    SetAccessibleName(QString::fromStdString(button_.Caption()));
}

void RadioButtonBinder::ShowPlace() {
    ControlBinder::ShowPlace();
    const int width = WidthForCaption(*widget_, button_.Caption());
    if (width > widget_->width()) widget_->resize(width, widget_->height());
}

}  // namespace qt
