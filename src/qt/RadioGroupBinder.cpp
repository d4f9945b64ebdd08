#include "qt/RadioGroupBinder.h"

#include <QButtonGroup>
#include <QFontMetrics>
#include <QSignalBlocker>

#include "qt/ModelCall.h"

namespace qt {

RadioGroupBinder::RadioGroupBinder(platform::RadioGroup& group, QWidget* parent,
                                   BindContext& context)
    : ControlBinder(group, new QGroupBox(parent), context),
      group_(group),
      widget_(static_cast<QGroupBox*>(Widget())) {
    auto* exclusive = new QButtonGroup(widget_);
    for (int i = 0; i < static_cast<int>(group.Items().size()); ++i) {
        auto* button = new QRadioButton(widget_);
        exclusive->addButton(button, i);
        // As with the radio buttons: the item that becomes selected, by whatever means.
        QObject::connect(button, &QRadioButton::toggled, this, [this, i](bool checked) {
            if (!checked) return;
            CallModel([this, i] { group_.ClickItem(i); });
            Refresh();
        });
        items_.push_back(button);
    }
    Refresh();
}

void RadioGroupBinder::ShowState() {
    widget_->setTitle(Caption(group_.Caption()));
    SetAccessibleName(QString::fromStdString(group_.Caption()));
    for (int i = 0; i < static_cast<int>(items_.size()); ++i) {
        QRadioButton* button = items_[i];
        const QSignalBlocker blocker(button);
        const QString text = QString::fromStdString(group_.Items()[i]);
        button->setText(Caption(group_.Items()[i]));
        button->setAccessibleName(text);
        ShowChecked(*button, group_.ItemIndex() == i);
        button->setEnabled(group_.ItemEnabled(i));
    }
    ShowTabStop(std::vector<QAbstractButton*>(items_.begin(), items_.end()),
                [this](std::size_t i) { return group_.ItemEnabled(static_cast<int>(i)); });
}

void RadioGroupBinder::ShowPlace() {
    ControlBinder::ShowPlace();
    if (items_.empty()) return;
    // The items share the height below the caption line evenly, in one column, the way
    // the program's radio groups have always been laid out.
    const int count = static_cast<int>(items_.size());
    const int textHeight = QFontMetrics(widget_->font()).height();
    const int room = widget_->height() - textHeight - 5;
    const int itemHeight = std::max(1, room / count);
    const int top = textHeight + 1 + (room % count) / 2;
    const int width = widget_->width() - 10;
    for (int i = 0; i < count; ++i)
        items_[i]->setGeometry(8, top + i * itemHeight, width, itemHeight);
}

}  // namespace qt
