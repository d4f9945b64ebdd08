#include "qt/GroupBoxBinder.h"

#include <QFontMetrics>

namespace qt {

namespace {

// Room for the title: the box less the frame's margins on either side.
constexpr int TitleMargins = 16;

}  // namespace

GroupBoxBinder::GroupBoxBinder(platform::GroupBox& group, QWidget* parent, BindContext& context)
    : ControlBinder(group, new QGroupBox(parent), context),
      group_(group),
      widget_(static_cast<QGroupBox*>(Widget())) {
    Refresh();
}

void GroupBoxBinder::ShowState() {
    // A title too long for the box (a slot named after a long file) ends in "…" instead of
    // being cut off mid-word; the hint (for a slot group, the whole path of its file) is
    // the tooltip and the description. Trailing blanks need not show.
    const QString caption = QString::fromStdString(group_.Caption());
    const QFontMetrics metrics(widget_->font());
    const int room = group_.Place().Width - TitleMargins;
    qsizetype visible = caption.size();
    while (visible > 0 && caption[visible - 1].isSpace())
        --visible;
    const QString shown = metrics.horizontalAdvance(caption.left(visible)) <= room
                              ? caption
                              : metrics.elidedText(caption.left(visible), Qt::ElideRight, room);
    widget_->setTitle(Caption(shown.toStdString()));
    // Without a name of its own, a group inside a group is read by the outer one's title.
    // The name is the whole caption.
    SetAccessibleName(caption);
    const QString hint = QString::fromStdString(group_.Hint());
    if (widget_->accessibleDescription() != hint) widget_->setAccessibleDescription(hint);
}

}  // namespace qt
