#include "qt/StatusBarBinder.h"

namespace qt {

StatusBarBinder::StatusBarBinder(platform::StatusBar& bar, QWidget* parent, BindContext& context)
    : ControlBinder(bar, new QLabel(parent), context),
      bar_(bar),
      widget_(static_cast<QLabel*>(Widget())) {
    widget_->setTextFormat(Qt::PlainText);
    widget_->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    widget_->setIndent(2);
    Refresh();
}

void StatusBarBinder::ShowState() {
    widget_->setText(QString::fromStdString(bar_.SimpleText()));
}

}  // namespace qt
