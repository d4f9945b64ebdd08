#include "qt/CheckBoxBinder.h"

#include "qt/ModelCall.h"

namespace qt {

CheckBoxBinder::CheckBoxBinder(platform::CheckBox& box, QWidget* parent, BindContext& context)
    : ControlBinder(box, new QCheckBox(parent), context),
      box_(box),
      widget_(static_cast<QCheckBox*>(Widget())) {
    // clicked comes from the user only (mouse or space): the user's toggle of the model,
    // which a disabled box refuses; the model decides and tells back.
    QObject::connect(widget_, &QCheckBox::clicked, this, [this](bool checked) {
        CallModel([&] {
            if (checked != box_.Checked()) box_.Click();
        });
        Refresh();
    });
    Refresh();
}

void CheckBoxBinder::ShowState() {
    widget_->setText(Caption(box_.Caption()));
    widget_->setChecked(box_.Checked());
    SetAccessibleName(QString::fromStdString(box_.Caption()));
}

void CheckBoxBinder::ShowPlace() {
    ControlBinder::ShowPlace();
    const int width = WidthForCaption(*widget_, box_.Caption());
    if (width > widget_->width()) widget_->resize(width, widget_->height());
}

}  // namespace qt
