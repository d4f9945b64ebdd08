#include "qt/GroupBoxBinder.h"

namespace qt {

GroupBoxBinder::GroupBoxBinder(platform::GroupBox& group, QWidget* parent, BindContext& context)
    : ControlBinder(group, new QGroupBox(parent), context),
      group_(group),
      widget_(static_cast<QGroupBox*>(Widget())) {
    Refresh();
}

void GroupBoxBinder::ShowState() {
    widget_->setTitle(Caption(group_.Caption()));
    // Without a name of its own, a group inside a group is read by the outer one's title.
    SetAccessibleName(QString::fromStdString(group_.Caption()));
}

}  // namespace qt
