#include "qt/StatusBarBinder.h"

#include <QAccessible>

#include "qt/AccessibleInterfaces.h"
#include "qt/QtTexts.h"

namespace qt {

StatusBarBinder::StatusBarBinder(platform::StatusBar& bar, QWidget* parent, BindContext& context)
    : ControlBinder(bar, new StatusPanel(parent), context),
      bar_(bar),
      widget_(static_cast<StatusPanel*>(Widget())) {
    widget_->setTextFormat(Qt::PlainText);
    widget_->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    widget_->setIndent(2);
    widget_->setAccessibleDescription(QString::fromUtf8(messages::StatusBar1));
    Refresh();
}

void StatusBarBinder::ShowState() {
    // Everything the program reports goes here, so assistive technology reads the bar by
    // its text (what it is stays in the description) and hears each new text as a change
    // of name. An empty bar is still named by what it is.
    const QString text = QString::fromStdString(bar_.SimpleText());
    const QString old = widget_->text();
    widget_->setText(text);
    // Each new message is sent as the bar's text changing, which screen readers speak for
    // a status bar: the user hears "Ok." or what failed without going to look.
    if (text != old) {
        QAccessibleTextUpdateEvent update(widget_, 0, old, text);
        SendAccessibleEvent(update);
    }
    // A new name is announced (Qt sends the name-change event).
    SetAccessibleName(text.trimmed().isEmpty() ? widget_->accessibleDescription() : text);
}

}  // namespace qt
