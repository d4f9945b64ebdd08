#include "qt/ControlView.h"

#include <QApplication>
#include <QProxyStyle>
#include <algorithm>

#include "platform/Controls.h"
#include "platform/PaintBox.h"
#include "qt/AccessibleInterfaces.h"
#include "qt/ButtonBinder.h"
#include "qt/CheckBoxBinder.h"
#include "qt/GaugeBinder.h"
#include "qt/GroupBoxBinder.h"
#include "qt/LabelBinder.h"
#include "qt/PaintBoxBinder.h"
#include "qt/RadioButtonBinder.h"
#include "qt/RadioGroupBinder.h"
#include "qt/StatusBarBinder.h"
#include "qt/TrackBarBinder.h"

namespace qt {

namespace {

// The arrow keys pass over disabled items, as in every Qt menu, whatever the style would
// do. A disabled item says why in its hint: its tooltip shows it to the mouse, and its
// accessible description to a screen reader.
class PopupMenuStyle : public QProxyStyle {
public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override {
        if (hint == QStyle::SH_Menu_AllowActiveAndDisabled) return 0;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

// The widgets below parent in reading order: the children in rows, top to bottom, each row
// left to right, and each child followed by its own descendants. A row holds the children
// whose heights overlap (a button beside a taller group, a slider row with the radio pair
// beside it).
void ReadingOrder(QWidget* parent, std::vector<QWidget*>& order) {
    std::vector<QWidget*> children;
    for (QObject* object : parent->children())
        if (auto* child = qobject_cast<QWidget*>(object); child && !child->isWindow())
            children.push_back(child);
    std::stable_sort(children.begin(), children.end(),
                     [](QWidget* a, QWidget* b) { return a->y() < b->y(); });
    for (std::size_t start = 0; start < children.size();) {
        std::size_t end = start + 1;
        int bottom = children[start]->geometry().bottom();
        while (end < children.size() && children[end]->y() <= bottom) {
            bottom = std::max(bottom, children[end]->geometry().bottom());
            ++end;
        }
        std::stable_sort(children.begin() + std::ptrdiff_t(start),
                         children.begin() + std::ptrdiff_t(end), [](QWidget* a, QWidget* b) {
                             return a->x() != b->x() ? a->x() < b->x() : a->y() < b->y();
                         });
        for (std::size_t i = start; i < end; ++i) {
            order.push_back(children[i]);
            ReadingOrder(children[i], order);
        }
        start = end;
    }
}

}  // namespace

ControlView::ControlView(platform::Control& root, platform::Application& app, QSize clientSize,
                         QWidget* parent)
    : QWidget(parent),
      context_{app, [this](platform::PopupMenu& popup) { return MenuFor(popup); },
               [this] { QueueFocusReturn(); }} {
    InstallAccessibleInterfaces();
    focusWatch_ = connect(qApp, &QApplication::focusChanged, this,
                          [this](QWidget* old, QWidget* now) { NoteFocusChange(old, now); });
    setFixedSize(clientSize);
    for (platform::Control* child : root.Children())
        Bind(*child, this);
    // Tab follows the window's reading order, not the order the controls were made in (the
    // servo group of channel A was made before the slot groups above it).
    // Only the widgets that take the focus are ordered: Qt moves a widget's whole focus
    // chain with it, which would undo the order of what lies inside a group.
    std::vector<QWidget*> order;
    ReadingOrder(this, order);
    std::erase_if(order, [](QWidget* w) { return w->focusPolicy() == Qt::NoFocus; });
    for (std::size_t i = 1; i < order.size(); ++i)
        QWidget::setTabOrder(order[i - 1], order[i]);
}

ControlView::~ControlView() {
    // Qt drops the connection only in ~QObject, after ~QWidget has moved the focus out of
    // the window, which would call this object's handler half destroyed.
    disconnect(focusWatch_);
    // Binders unsubscribe from the model before Qt deletes their widgets.
    popups_.clear();
    binders_.clear();
}

void ControlView::NoteFocusChange(QWidget* old, QWidget* now) {
    if (now && isAncestorOf(now)) {
        // The focus is somewhere in the window again (the user put it there, or it came
        // back): nothing is owed.
        focusReturn_ = nullptr;
        return;
    }
    // Lost because the control was disabled under it; a window that merely loses its
    // activation keeps its focus widget and needs nothing.
    if (old && isAncestorOf(old) && !old->isEnabled() && !now) focusReturn_ = old;
}

void ControlView::QueueFocusReturn() {
    if (!focusReturn_ || focusReturnQueued_) return;
    focusReturnQueued_ = true;
    // Once the model has finished the change (a transfer enables several controls in a row).
    QMetaObject::invokeMethod(
        this,
        [this] {
            focusReturnQueued_ = false;
            ReturnFocus();
        },
        Qt::QueuedConnection);
}

void ControlView::ReturnFocus() {
    if (!focusReturn_) return;
    auto usable = [this](QWidget* w) {
        return w && isAncestorOf(w) && w->isEnabled() && w->isVisible() &&
               (w->focusPolicy() & Qt::TabFocus);
    };
    QWidget* current = window()->focusWidget();
    if (current && isAncestorOf(current) && current->isEnabled()) {
        focusReturn_ = nullptr;
        return;
    }
    QWidget* target = focusReturn_;
    if (!usable(target)) {
        // The nearest control after it in the Tab order; none while the window is locked,
        // and the focus is owed until it is not.
        QWidget* next = target->nextInFocusChain();
        while (next && next != focusReturn_ && !usable(next))
            next = next->nextInFocusChain();
        target = next != focusReturn_ ? next : nullptr;
    }
    if (!target) return;
    focusReturn_ = nullptr;
    target->setFocus(Qt::OtherFocusReason);
}

void ControlView::Bind(platform::Control& control, QWidget* parent) {
    auto binder = MakeBinder(control, parent);
    // Menus, timers and other controls without a widget are shown elsewhere or not at all.
    if (!binder) return;
    QWidget* container = binder->ChildContainer();
    byControl_[&control] = binder.get();
    binders_.push_back(std::move(binder));
    for (platform::Control* child : control.Children())
        Bind(*child, container);
}

std::unique_ptr<ControlBinder> ControlView::MakeBinder(platform::Control& control,
                                                       QWidget* parent) {
    using namespace platform;
    // Derived kinds first: every caption control is a CaptionControl.
    if (auto* c = dynamic_cast<RadioGroup*>(&control))
        return std::make_unique<RadioGroupBinder>(*c, parent, context_);
    if (auto* c = dynamic_cast<GroupBox*>(&control))
        return std::make_unique<GroupBoxBinder>(*c, parent, context_);
    if (auto* c = dynamic_cast<Label*>(&control))
        return std::make_unique<LabelBinder>(*c, parent, context_);
    if (auto* c = dynamic_cast<Button*>(&control))
        return std::make_unique<ButtonBinder>(*c, parent, context_);
    if (auto* c = dynamic_cast<CheckBox*>(&control))
        return std::make_unique<CheckBoxBinder>(*c, parent, context_);
    if (auto* c = dynamic_cast<RadioButton*>(&control))
        return std::make_unique<RadioButtonBinder>(*c, parent, context_);
    if (auto* c = dynamic_cast<TrackBar*>(&control))
        return std::make_unique<TrackBarBinder>(*c, parent, context_);
    if (auto* c = dynamic_cast<Gauge*>(&control))
        return std::make_unique<GaugeBinder>(*c, parent, context_);
    if (auto* c = dynamic_cast<StatusBar*>(&control))
        return std::make_unique<StatusBarBinder>(*c, parent, context_);
    if (auto* c = dynamic_cast<PaintBox*>(&control))
        return std::make_unique<PaintBoxBinder>(*c, parent, context_);
    return nullptr;
}

ControlBinder* ControlView::BinderOf(const platform::Control& control) const {
    auto it = byControl_.find(&control);
    return it == byControl_.end() ? nullptr : it->second;
}

QWidget* ControlView::WidgetOf(const platform::Control& control) const {
    ControlBinder* binder = BinderOf(control);
    return binder ? binder->Widget() : nullptr;
}

QMenu* ControlView::MenuFor(platform::PopupMenu& popup) {
    Popup& entry = popups_[&popup];
    if (!entry.Menu) {
        entry.Menu = std::make_unique<QMenu>(this);
        entry.Menu->setObjectName(QString::fromStdString(popup.Name()));
        if (!popupStyle_) popupStyle_ = std::make_unique<PopupMenuStyle>();
        entry.Menu->setStyle(popupStyle_.get());
        entry.Menu->setToolTipsVisible(true);
        entry.Binder = std::make_unique<MenuBinder>(popup, entry.Menu.get(), context_);
    }
    return entry.Menu.get();
}

MenuBinder* ControlView::PopupBinderOf(platform::PopupMenu& popup) {
    MenuFor(popup);
    return popups_[&popup].Binder.get();
}

}  // namespace qt
