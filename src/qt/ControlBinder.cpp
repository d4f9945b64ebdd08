#include "qt/ControlBinder.h"

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QContextMenuEvent>
#include <QHash>
#include <QKeyEvent>
#include <QMenu>
#include <QSignalBlocker>

#include "qt/AccessibleNames.h"
#include "qt/ModelCall.h"

namespace qt {

namespace {

// The binder of each bound widget, for Qt's accessibility, which knows only the widget.
QHash<const QObject*, ControlBinder*>& Binders() {
    static QHash<const QObject*, ControlBinder*> binders;
    return binders;
}

// The keys that open a context menu from the keyboard.
bool IsMenuKey(const QKeyEvent& key) {
    const Qt::KeyboardModifiers modifiers = key.modifiers() & ~Qt::KeypadModifier;
    return (key.key() == Qt::Key_Menu && modifiers == Qt::NoModifier) ||
           (key.key() == Qt::Key_F10 && modifiers == Qt::ShiftModifier);
}

}  // namespace

QString Caption(const std::string& text) {
    QString caption = QString::fromStdString(text);
    caption.replace(QChar('&'), QStringLiteral("&&"));
    return caption;
}

void ShowChecked(QAbstractButton& button, bool checked) {
    if (button.isChecked() == checked) return;
    if (checked) {
        button.setChecked(true);
        return;
    }
    QButtonGroup* group = button.group();
    const bool exclusive = group ? group->exclusive() : button.autoExclusive();
    if (!exclusive) {
        button.setChecked(false);
        return;
    }
    if (group) {
        group->setExclusive(false);
        button.setChecked(false);
        group->setExclusive(true);
    } else {
        button.setAutoExclusive(false);
        button.setChecked(false);
        button.setAutoExclusive(true);
    }
}

void ShowTabStop(const std::vector<QAbstractButton*>& buttons,
                 const std::function<bool(std::size_t)>& usable) {
    QAbstractButton* stop = nullptr;
    for (std::size_t i = 0; i < buttons.size() && !stop; ++i)
        if (buttons[i]->isChecked() && usable(i)) stop = buttons[i];
    for (std::size_t i = 0; i < buttons.size() && !stop; ++i)
        if (usable(i)) stop = buttons[i];
    for (QAbstractButton* b : buttons)
        b->setFocusPolicy(b == stop ? Qt::StrongFocus : Qt::ClickFocus);
}

ControlBinder::ControlBinder(platform::Control& control, QWidget* widget, BindContext& context)
    : control_(control), widget_(widget), key_(widget), context_(context) {
    widget->setObjectName(QString::fromStdString(control.Name()));
    widget->installEventFilter(this);
    subscription_ = control.Subscribe([this](platform::Control&) { Refresh(); });
    Binders().insert(key_, this);
}

ControlBinder::~ControlBinder() {
    control_.Unsubscribe(subscription_);
    // By the address it had: Qt may have deleted the widget already.
    Binders().remove(key_);
}

ControlBinder* ControlBinder::OfWidget(const QObject* widget) {
    return Binders().value(widget, nullptr);
}

bool ControlBinder::HasPopup() const {
    return control_.Popup() != nullptr && context_.MenuFor != nullptr;
}

bool ControlBinder::OpenPopup() {
    if (!widget_ || !HasPopup() || !control_.EffectivelyEnabled()) return false;
    QMenu* menu = context_.MenuFor(*control_.Popup());
    if (!menu) return false;
    QWidget* at = widget_;
    if (QWidget* focus = QApplication::focusWidget(); focus && widget_->isAncestorOf(focus))
        at = focus;
    menu->popup(at->mapToGlobal(at->rect().center()));
    for (QAction* action : menu->actions()) {
        if (action->isVisible() && action->isEnabled() && !action->isSeparator()) {
            menu->setActiveAction(action);
            break;
        }
    }
    return true;
}

void ControlBinder::Refresh() {
    if (!widget_) return;
    const QSignalBlocker blocker(widget_);
    ShowState();
    ShowPlace();
    const QString own = OwnAccessibleName(control_);
    if (!own.isEmpty()) SetAccessibleName(own);
    const bool enabling = control_.Enabled() && widget_->testAttribute(Qt::WA_ForceDisabled);
    widget_->setEnabled(control_.Enabled());
    if (enabling && context_.Enabled) context_.Enabled();
    widget_->setToolTip(ToolTip());
    widget_->setVisible(control_.Visible());
}

void ControlBinder::ShowPlace() {
    const platform::Rect& p = control_.Place();
    widget_->setGeometry(p.Left, p.Top, p.Width, p.Height);
}

QString ControlBinder::ToolTip() const {
    return QString::fromStdString(control_.Hint());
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
        case QEvent::KeyPress:
            // The Menu key and Shift+F10 open the popup menu as a right click does. The key
            // reaches here from the control's inner widgets too, which leave it to their
            // parents.
            if (IsMenuKey(*static_cast<QKeyEvent*>(event)) && OpenPopup()) return true;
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
