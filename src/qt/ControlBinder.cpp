#include "qt/ControlBinder.h"

#include <QAbstractButton>
#include <QContextMenuEvent>
#include <QMenu>
#include <QSignalBlocker>

#include "qt/AccessibleNames.h"
#include "qt/ModelCall.h"

namespace qt {

QString Caption(const std::string& text) {
    QString caption = QString::fromStdString(text);
    caption.replace(QChar('&'), QStringLiteral("&&"));
    return caption;
}

void ShowChecked(QAbstractButton& button, bool checked) {
    if (button.isChecked() == checked) return;
    if (checked || !button.autoExclusive()) {
        button.setChecked(checked);
        return;
    }
    button.setAutoExclusive(false);
    button.setChecked(false);
    button.setAutoExclusive(true);
}

int WidthForCaption(const QAbstractButton& button, const std::string& caption) {
    const QString text = QString::fromStdString(caption);
    qsizetype visible = text.size();
    while (visible > 0 && text[visible - 1].isSpace())
        --visible;
    const int blanks = button.fontMetrics().horizontalAdvance(text.mid(visible));
    return button.sizeHint().width() - blanks;
}

ControlBinder::ControlBinder(platform::Control& control, QWidget* widget, BindContext& context)
    : control_(control), widget_(widget), context_(context) {
    widget->setObjectName(QString::fromStdString(control.Name()));
    widget->installEventFilter(this);
    subscription_ = control.Subscribe([this](platform::Control&) { Refresh(); });
}

ControlBinder::~ControlBinder() {
    control_.Unsubscribe(subscription_);
}

void ControlBinder::Refresh() {
    if (!widget_) return;
    const QSignalBlocker blocker(widget_);
    ShowState();
    ShowPlace();
    const QString own = OwnAccessibleName(control_);
    if (!own.isEmpty()) SetAccessibleName(own);
    widget_->setEnabled(control_.Enabled());
    widget_->setToolTip(QString::fromStdString(control_.Hint()));
    widget_->setVisible(control_.Visible());
}

void ControlBinder::ShowPlace() {
    const platform::Rect& p = control_.Place();
    widget_->setGeometry(p.Left, p.Top, p.Width, p.Height);
}

void ControlBinder::SetAccessibleName(const QString& name) {
    if (widget_->accessibleName() != name) widget_->setAccessibleName(name);
}

bool ControlBinder::eventFilter(QObject* watched, QEvent* event) {
    if (watched != widget_) return false;
    switch (event->type()) {
        case QEvent::Enter:
            // The application's hint follows the mouse; the window shows it in the status bar.
            CallModel([this] { context_.App.SetHint(control_.Hint()); });
            break;
        case QEvent::Leave:
            CallModel([this] { context_.App.SetHint(""); });
            break;
        case QEvent::ToolTip:
            // Tooltips only where both the application and the control want them.
            if (!context_.App.ShowHint() || !control_.ShowHint()) return true;
            break;
        case QEvent::ContextMenu:
            // A right click anywhere in a control with a popup menu opens that menu; the
            // event reaches here from the control's inner widgets too.
            if (platform::PopupMenu* popup = control_.Popup();
                popup && control_.EffectivelyEnabled() && context_.MenuFor) {
                if (QMenu* menu = context_.MenuFor(*popup)) {
                    menu->popup(static_cast<QContextMenuEvent*>(event)->globalPos());
                    return true;
                }
            }
            break;
        default:
            break;
    }
    return false;
}

}  // namespace qt
