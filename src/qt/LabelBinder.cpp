#include "qt/LabelBinder.h"

#include <algorithm>

namespace qt {

LabelBinder::LabelBinder(platform::Label& label, QWidget* parent, BindContext& context)
    : ControlBinder(label, new QLabel(parent), context),
      label_(label),
      widget_(static_cast<QLabel*>(Widget())) {
    // The texts are the program's own, blanks included; never markup.
    widget_->setTextFormat(Qt::PlainText);
    Refresh();
}

void LabelBinder::ShowState() {
    const QString text = QString::fromStdString(label_.Caption());
    widget_->setText(text);
    widget_->setAlignment(label_.Centered() ? Qt::AlignCenter : Qt::AlignLeft | Qt::AlignVCenter);
    SetAccessibleName(text);
}

void LabelBinder::ShowPlace() {
    const platform::Rect& p = label_.Place();
    if (label_.Centered()) {
        ControlBinder::ShowPlace();
        return;
    }
    // Labels size themselves to their text: a longer text grows the label instead of being
    // cut off, and a place without a size is only a position.
    const QSize text = widget_->sizeHint();
    widget_->setGeometry(p.Left, p.Top, std::max(p.Width, text.width()),
                         std::max(p.Height, text.height()));
}

}  // namespace qt
