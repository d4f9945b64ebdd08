/*
 * Gives screen readers an interface for each menu action that carries a description property, tied
 * to the first menu or menu bar showing it. The caption yields the name and the Alt accelerator,
 * the property yields the description, and the owner widget yields the geometry and state. An item
 * with a sub-menu has that menu as its only child. Both pointers are guarded, so once either the
 * action or the owner is deleted, isValid is false.
 */
#include "qt/MenuItemAccessible.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QStyle>
#include <QWidget>
#include <QWindow>

namespace qt {

namespace {

// The caption as read aloud: the accelerator marks go, a doubled "&" stays one.
QString WithoutAccelerator(const QString& text) {
    // Each "&" that has a character after it is skipped and that character kept: "&Soubor" gives
    // "Soubor" and "A&&B" gives "A&B"; a trailing "&" stays.
    QString plain;
    for (int i = 0; i < text.size(); ++i) {
        if (text[i] == QLatin1Char('&') && i + 1 < text.size()) ++i;
        plain += text[i];
    }
    return plain;
}

// Alt and the letter after a single "&", empty when there is none.
QString AcceleratorKey(const QString& text) {
    // A doubled "&" is stepped over as a literal, so "A&&B" gives an empty string while "&Port"
    // gives "Alt+P".
    for (int i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != QLatin1Char('&')) continue;
        if (text[i + 1] == QLatin1Char('&')) {
            ++i;
            continue;
        }
        return QStringLiteral("Alt+") + text[i + 1].toUpper();
    }
    return {};
}

// The menu or menu bar that shows the action: the first such widget it is added to.
QWidget* OwnerOf(QAction* action) {
    // The first QMenu or QMenuBar in the association order wins; an action shown by neither gets
    // no interface.
    for (QObject* object : action->associatedObjects()) {
        if (auto* menu = qobject_cast<QMenu*>(object)) return menu;
        if (auto* bar = qobject_cast<QMenuBar*>(object)) return bar;
    }
    return nullptr;
}

QAccessibleInterface* Factory(const QString& className, QObject* object) {
    // Returning nullptr leaves other classes, and actions without a description, to Qt's own
    // interfaces.
    if (className != QLatin1String("QAction")) return nullptr;
    auto* action = qobject_cast<QAction*>(object);
    if (action == nullptr || !action->property(MenuItemAccessible::DescriptionProperty).isValid())
        return nullptr;
    QWidget* owner = OwnerOf(action);
    return owner != nullptr ? new MenuItemAccessible(owner, action) : nullptr;
}

}  // namespace

MenuItemAccessible::MenuItemAccessible(QWidget* owner, QAction* action)
    : owner_(owner), action_(action) {}

void MenuItemAccessible::Install() {
    // A function-local static runs its initializer once, so repeated calls install the factory
    // only once.
    static const bool installed = [] {
        QAccessible::installFactory(&Factory);
        return true;
    }();
    (void)installed;
}

bool MenuItemAccessible::isValid() const {
    return action_ && owner_;
}

QObject* MenuItemAccessible::object() const {
    return action_;
}

QWindow* MenuItemAccessible::window() const {
    return owner_ ? owner_->windowHandle() : nullptr;
}

QAccessibleInterface* MenuItemAccessible::childAt(int, int) const {
    return nullptr;
}

QAccessibleInterface* MenuItemAccessible::parent() const {
    return QAccessible::queryAccessibleInterface(owner_.data());
}

// Index 0 is the sub-menu when there is one; every other index has no child.
QAccessibleInterface* MenuItemAccessible::child(int index) const {
    if (index == 0 && action_ && action_->menu())
        return QAccessible::queryAccessibleInterface(action_->menu());
    return nullptr;
}

int MenuItemAccessible::childCount() const {
    return action_ && action_->menu() ? 1 : 0;
}

int MenuItemAccessible::indexOfChild(const QAccessibleInterface* child) const {
    return child != nullptr && child == this->child(0) ? 0 : -1;
}

QString MenuItemAccessible::text(QAccessible::Text t) const {
    if (!action_) return {};
    switch (t) {
        case QAccessible::Name:
            return WithoutAccelerator(action_->text());
        case QAccessible::Description:
            return action_->property(DescriptionProperty).toString();
        // A real shortcut wins over the caption's Alt letter.
        case QAccessible::Accelerator:
            if (!action_->shortcut().isEmpty()) return action_->shortcut().toString();
            return AcceleratorKey(action_->text());
        default:
            return {};
    }
}

void MenuItemAccessible::setText(QAccessible::Text, const QString&) {}

QRect MenuItemAccessible::rect() const {
    if (!action_ || !owner_) return {};
    QRect area;
    if (auto* menu = qobject_cast<QMenu*>(owner_.data())) area = menu->actionGeometry(action_);
    if (auto* bar = qobject_cast<QMenuBar*>(owner_.data())) area = bar->actionGeometry(action_);
    // Both geometries are relative to the owner, so the owner's global top-left moves the
    // rectangle into screen coordinates.
    return area.translated(owner_->mapToGlobal(QPoint(0, 0)));
}

QAccessible::Role MenuItemAccessible::role() const {
    return action_ && action_->isSeparator() ? QAccessible::Separator : QAccessible::MenuItem;
}

QAccessible::State MenuItemAccessible::state() const {
    QAccessible::State s;
    if (!action_ || !owner_) {
        s.invisible = true;
        return s;
    }
    if (!owner_->isVisible() || !action_->isVisible()) s.invisible = true;
    if (auto* menu = qobject_cast<QMenu*>(owner_.data()))
        s.focused = menu->activeAction() == action_;
    if (auto* bar = qobject_cast<QMenuBar*>(owner_.data()))
        s.focused = bar->activeAction() == action_;
    // Hot tracking follows the owner's style, not anything about this item.
    if (owner_->style()->styleHint(QStyle::SH_Menu_MouseTracking)) s.hotTracked = true;
    // Separators are reported disabled as well as having the separator role.
    if (action_->isSeparator() || !action_->isEnabled()) s.disabled = true;
    if (action_->isCheckable()) s.checkable = true;
    if (action_->isChecked()) s.checked = true;
    return s;
}

void* MenuItemAccessible::interface_cast(QAccessible::InterfaceType type) {
    return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this)
                                                : nullptr;
}

// There is at most one action: opening the sub-menu for an item that has one, pressing for any
// other.
QStringList MenuItemAccessible::actionNames() const {
    if (!action_ || action_->isSeparator()) return {};
    return {action_->menu() ? showMenuAction() : pressAction()};
}

void MenuItemAccessible::doAction(const QString& actionName) {
    if (!action_ || !action_->isEnabled()) return;
    if (actionName == pressAction()) {
        action_->trigger();
        return;
    }
    if (actionName != showMenuAction() || !action_->menu()) return;
    // Showing the menu toggles: an open sub-menu is hidden, otherwise the item becomes the active
    // action of its owner.
    if (action_->menu()->isVisible()) {
        action_->menu()->hide();
    } else if (auto* bar = qobject_cast<QMenuBar*>(owner_.data())) {
        bar->setActiveAction(action_);
    } else if (auto* menu = qobject_cast<QMenu*>(owner_.data())) {
        menu->setActiveAction(action_);
    }
}

QStringList MenuItemAccessible::keyBindingsForAction(const QString&) const {
    return {};
}

}  // namespace qt
