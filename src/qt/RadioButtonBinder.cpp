#include "qt/RadioButtonBinder.h"

namespace qt {

RadioButtonBinder::RadioButtonBinder(platform::RadioButton& button, QWidget* parent,
                                     BindContext& context)
    : ControlBinder(button, new QRadioButton(parent), context),
      button_(button),
      widget_(static_cast<QRadioButton*>(Widget())) {
    // The model keeps its pairs exclusive. Qt's own exclusivity would refuse to show a
    // selected button losing its selection, which the model does when its partner is picked.
    widget_->setAutoExclusive(false);
    QObject::connect(widget_, &QRadioButton::clicked, this, [this] {
        button_.Click();
        // A click on the selected button changes nothing in the model; undo Qt's toggle.
        Refresh();
    });
    Refresh();
}

void RadioButtonBinder::ShowState() {
    widget_->setText(Caption(button_.Caption()));
    widget_->setChecked(button_.Checked());
    SetAccessibleName(QString::fromStdString(button_.Caption()));
}

void RadioButtonBinder::ShowPlace() {
    ControlBinder::ShowPlace();
    const int width = WidthForCaption(*widget_, button_.Caption());
    if (width > widget_->width()) widget_->resize(width, widget_->height());
}

}  // namespace qt
