#include "qt/CheckBoxBinder.h"

#include "qt/CaptionFit.h"
#include "qt/ModelCall.h"

namespace qt {

CheckBoxBinder::CheckBoxBinder(platform::CheckBox& box, QWidget* parent, BindContext& context)
    : ControlBinder(box, new QCheckBox(parent), context),
      box_(box),
      widget_(static_cast<QCheckBox*>(Widget())) {
    // Every change of the tick reaches the model: a mouse click, Space, and the toggle of
    // assistive technology, which changes the state without a click. The model's own
    // changes are shown with signals blocked and never come back here. The model decides
    // (a disabled box refuses) and tells back.
    QObject::connect(widget_, &QCheckBox::toggled, this, [this](bool checked) {
        CallModel([&] {
            if (checked != box_.Checked()) box_.Click();
        });
        Refresh();
    });
    Refresh();
}

void CheckBoxBinder::ShowState() {
    widget_->setChecked(box_.Checked());
    SetAccessibleName(QString::fromStdString(box_.Caption()));
}

void CheckBoxBinder::ShowPlace() {
    // The box keeps its place: a caption wider than the place is drawn narrower there,
    // rather than running past the group's edge.
    ControlBinder::ShowPlace();
    elided_ = ShowButtonCaption(*widget_, QString::fromStdString(box_.Caption()));
}

QString CheckBoxBinder::ToolTip() const {
    return FullTextTip(elided_, QString::fromStdString(box_.Caption()),
                       QString::fromStdString(box_.Hint()));
}

}  // namespace qt
