#include "qt/RadioGroupBinder.h"

#include <QButtonGroup>
#include <QProxyStyle>
#include <QSignalBlocker>
#include <algorithm>

#include "qt/CaptionFit.h"
#include "qt/ModelCall.h"

namespace qt {

// The items' circles no taller than an item: the three items share the 58 pixels of a mode
// group with its title, less than the style's circles need.
// Where the items start, indented from the frame under the title.
constexpr int ItemLeft = 8;

class RadioGroupBinder::ItemStyle : public QProxyStyle {
public:
    int pixelMetric(PixelMetric metric, const QStyleOption* option,
                    const QWidget* widget) const override {
        const int size = QProxyStyle::pixelMetric(metric, option, widget);
        if (metric == PM_ExclusiveIndicatorWidth || metric == PM_ExclusiveIndicatorHeight)
            return Limit > 0 ? std::min(size, Limit) : size;
        return size;
    }
    int Limit = 0;
};

RadioGroupBinder::RadioGroupBinder(platform::RadioGroup& group, QWidget* parent,
                                   BindContext& context)
    : ControlBinder(group, new QGroupBox(parent), context),
      group_(group),
      widget_(static_cast<QGroupBox*>(Widget())),
      itemStyle_(new ItemStyle) {
    // The group's widget owns the style, so it outlives the items that use it.
    itemStyle_->setParent(widget_);
    auto* exclusive = new QButtonGroup(widget_);
    for (int i = 0; i < static_cast<int>(group.Items().size()); ++i) {
        auto* button = new QRadioButton(widget_);
        button->setStyle(itemStyle_);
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
        button->setAccessibleName(QString::fromStdString(group_.Items()[i]));
        ShowChecked(*button, group_.ItemIndex() == i);
        button->setEnabled(group_.ItemEnabled(i));
    }
    ShowTabStop(std::vector<QAbstractButton*>(items_.begin(), items_.end()),
                [this](std::size_t i) { return group_.ItemEnabled(static_cast<int>(i)); });
}

void RadioGroupBinder::ShowPlace() {
    ControlBinder::ShowPlace();
    if (items_.empty()) return;
    // The items share the inside of the frame evenly, one row each, in one column, the way
    // the program's radio groups have always been laid out. Three rows of text are more
    // than the style's inside holds, so they take the style's air along the frame too, all
    // but the pixel next to its line (the frame is as far above the inside as below it).
    // A circle keeps a pixel clear above and below it, of the frame and of its neighbours.
    const int air = std::max(0, widget_->contentsMargins().bottom() - 1);
    const QRect inside = widget_->contentsRect().adjusted(0, -air, 0, air);
    const int count = static_cast<int>(items_.size());
    const int pitch = std::max(1, inside.height() / count);
    const int first = inside.top() + (inside.height() % count) / 2;
    const int width = inside.right() + 1 - ItemLeft;
    itemStyle_->Limit = std::max(1, pitch - 2);
    for (int i = 0; i < count; ++i) {
        QRadioButton* button = items_[i];
        button->setGeometry(ItemLeft, first + i * pitch, width, pitch);
        const QString text = QString::fromStdString(group_.Items()[i]);
        const bool elided = ShowButtonCaption(*button, text);
        button->setToolTip(FullTextTip(elided, text, QString()));
    }
}

}  // namespace qt
