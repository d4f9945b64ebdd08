#include "qt/AccessibleInterfaces.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QAction>
#include <QApplication>
#include <QGroupBox>
#include <QMenu>
#include <QPointer>
#include <QProgressBar>
#include <utility>

#include "qt/AccessibleNames.h"
#include "qt/ControlBinder.h"
#include "qt/MenuBinder.h"
#include "qt/PaintBoxBinder.h"
#include "qt/StatusBarBinder.h"
#include "qt/TrackBarBinder.h"

namespace qt {

namespace {

// A slot group: read as a group, and its pop-up menu opens by an action, as the Menu key
// opens it from the keyboard.
class PopupGroupAccessible : public QAccessibleWidget {
public:
    PopupGroupAccessible(QWidget* widget, ControlBinder* binder)
        : QAccessibleWidget(widget, QAccessible::Grouping), binder_(binder) {}

    QStringList actionNames() const override {
        QStringList names;
        if (widget()->isEnabled()) names << showMenuAction();
        return names + QAccessibleWidget::actionNames();
    }
    void doAction(const QString& name) override {
        if (name == showMenuAction()) {
            if (binder_) binder_->OpenPopup();
            return;
        }
        QAccessibleWidget::doAction(name);
    }

private:
    QPointer<ControlBinder> binder_;
};

// A track bar is drawn with its minimum at the top and the window labels it with the
// opposite of its position (the top is +125 %): a screen reader hears that number, and a
// value it sets is that number too.
class TrackBarAccessible : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    explicit TrackBarAccessible(TrackBarSlider* slider)
        : QAccessibleWidget(slider, QAccessible::Slider) {}

    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::ValueInterface)
            return static_cast<QAccessibleValueInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }
    QString text(QAccessible::Text type) const override {
        if (type == QAccessible::Value) return QString::number(-Slider()->value()) + QChar('%');
        return QAccessibleWidget::text(type);
    }

    QVariant currentValue() const override { return -Slider()->value(); }
    void setCurrentValue(const QVariant& value) override {
        if (Slider()->isEnabled()) Slider()->setValue(-value.toInt());
    }
    QVariant maximumValue() const override { return -Slider()->minimum(); }
    QVariant minimumValue() const override { return -Slider()->maximum(); }
    QVariant minimumStepSize() const override { return Slider()->singleStep(); }

private:
    QSlider* Slider() const { return static_cast<QSlider*>(widget()); }
};

// An item of a menu shown by a MenuBinder. Qt's own item reads only the caption; this one
// reads the item's hint as its description, which for a disabled item is the one place the
// hint can be read.
class MenuItemAccessible : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    MenuItemAccessible(QMenu* owner, QAction* action) : owner_(owner), action_(action) {}

    bool isValid() const override { return owner_ && action_; }
    QObject* object() const override { return action_; }
    QWindow* window() const override { return owner_ ? owner_->windowHandle() : nullptr; }
    QAccessibleInterface* parent() const override {
        return QAccessible::queryAccessibleInterface(owner_.data());
    }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* focusChild() const override { return nullptr; }

    QString text(QAccessible::Text type) const override {
        if (!isValid()) return {};
        switch (type) {
            case QAccessible::Name:
                return WithoutAccelerator(action_->text());
            case QAccessible::Description:
                return MenuBinder::HintOf(*action_);
            case QAccessible::Accelerator:
                return action_->shortcut().toString(QKeySequence::NativeText);
            default:
                return {};
        }
    }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override {
        if (!isValid()) return {};
        const QRect place = owner_->actionGeometry(action_);
        return QRect(owner_->mapToGlobal(place.topLeft()), place.size());
    }
    QAccessible::Role role() const override {
        return action_ && action_->isSeparator() ? QAccessible::Separator : QAccessible::MenuItem;
    }
    QAccessible::State state() const override {
        QAccessible::State s;
        if (!isValid()) return s;
        s.invisible = !owner_->isVisible() || !action_->isVisible();
        s.disabled = !action_->isEnabled() || action_->isSeparator();
        s.focusable = !action_->isSeparator();
        s.focused = owner_->activeAction() == action_;
        s.checkable = action_->isCheckable();
        s.checked = action_->isChecked();
        return s;
    }
    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::ActionInterface)
            return static_cast<QAccessibleActionInterface*>(this);
        return nullptr;
    }

    QStringList actionNames() const override {
        if (!isValid() || action_->isSeparator()) return {};
        return {pressAction()};
    }
    void doAction(const QString& name) override {
        if (name != pressAction() || !isValid() || !action_->isEnabled()) return;
        // As a click on the item: the menus close, then the item runs.
        const QPointer<QAction> action = action_;
        for (QWidget* popup = QApplication::activePopupWidget(); popup;) {
            popup->close();
            QWidget* next = QApplication::activePopupWidget();
            // A popup that stays open ends the closing rather than the program.
            popup = next != popup ? next : nullptr;
        }
        if (action) action->trigger();
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    static QString WithoutAccelerator(const QString& caption) {
        QString text;
        for (qsizetype i = 0; i < caption.size(); ++i) {
            if (caption[i] == QChar('&') && i + 1 < caption.size()) ++i;
            text += caption[i];
        }
        return text;
    }

    QPointer<QMenu> owner_;
    QPointer<QAction> action_;
};

// The status bar: a status bar that has a text, read as a text, so that a screen reader can
// read every message in it and speaks the ones that arrive (each is sent as a text change).
class StatusAccessible : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    explicit StatusAccessible(StatusPanel* panel)
        : QAccessibleWidget(panel, QAccessible::StatusBar) {}

    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }
    QString text(QAccessible::Text type) const override {
        if (type == QAccessible::Value) return Text();
        return QAccessibleWidget::text(type);
    }

    // Read only: one text, no selection, the caret at its end.
    void selection(int, int* startOffset, int* endOffset) const override {
        *startOffset = *endOffset = 0;
    }
    int selectionCount() const override { return 0; }
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    int cursorPosition() const override { return characterCount(); }
    void setCursorPosition(int) override {}
    QString text(int startOffset, int endOffset) const override {
        return Text().mid(startOffset, endOffset - startOffset);
    }
    int characterCount() const override { return static_cast<int>(Text().size()); }
    QRect characterRect(int) const override { return {}; }
    int offsetAtPoint(const QPoint&) const override { return -1; }
    void scrollToSubstring(int, int) override {}
    QString attributes(int offset, int* startOffset, int* endOffset) const override {
        *startOffset = *endOffset = offset;
        return {};
    }

private:
    QString Text() const { return static_cast<QLabel*>(widget())->text(); }
};

// A waveform is a picture.
class GraphicAccessible : public QAccessibleWidget {
public:
    explicit GraphicAccessible(QWidget* widget) : QAccessibleWidget(widget, QAccessible::Graphic) {}
};

// The memory gauge shows a figure and takes no input: a progress bar with a value and no
// actions. Its name says what it shows, the memory in use or a transfer's progress.
class GaugeAccessible : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    GaugeAccessible(QProgressBar* bar, ControlBinder* binder)
        : QAccessibleWidget(bar, QAccessible::ProgressBar), binder_(binder) {}

    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::ValueInterface)
            return static_cast<QAccessibleValueInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }
    QString text(QAccessible::Text type) const override {
        if (type == QAccessible::Name && binder_) return GaugeName(binder_->Model());
        if (type == QAccessible::Value) return QString::number(Bar()->value()) + QChar('%');
        return QAccessibleWidget::text(type);
    }
    QStringList actionNames() const override { return {}; }
    void doAction(const QString&) override {}

    QVariant currentValue() const override { return Bar()->value(); }
    void setCurrentValue(const QVariant&) override {}
    QVariant maximumValue() const override { return Bar()->maximum(); }
    QVariant minimumValue() const override { return Bar()->minimum(); }
    QVariant minimumStepSize() const override { return 0; }

private:
    QProgressBar* Bar() const { return static_cast<QProgressBar*>(widget()); }
    QPointer<ControlBinder> binder_;
};

QAccessibleInterface* WindowInterfaces(const QString&, QObject* object) {
    if (auto* action = qobject_cast<QAction*>(object)) {
        // Items of the sub-menus that MenuBinder shows; a menu's own action (a menu bar
        // entry) keeps Qt's interface.
        auto* owner = qobject_cast<QMenu*>(action->parent());
        if (owner && !action->menu() && MenuBinder::Shows(*action))
            return new MenuItemAccessible(owner, action);
        return nullptr;
    }
    auto* widget = qobject_cast<QWidget*>(object);
    if (!widget) return nullptr;
    if (auto* panel = dynamic_cast<StatusPanel*>(widget)) return new StatusAccessible(panel);
    if (dynamic_cast<PaintBoxWidget*>(widget)) return new GraphicAccessible(widget);
    if (auto* bar = qobject_cast<QProgressBar*>(widget))
        if (ControlBinder* binder = ControlBinder::OfWidget(widget);
            binder && dynamic_cast<platform::Gauge*>(&binder->Model()))
            return new GaugeAccessible(bar, binder);
    if (auto* slider = dynamic_cast<TrackBarSlider*>(widget)) return new TrackBarAccessible(slider);
    if (qobject_cast<QGroupBox*>(widget))
        if (ControlBinder* binder = ControlBinder::OfWidget(widget); binder && binder->HasPopup())
            return new PopupGroupAccessible(widget, binder);
    return nullptr;
}

}  // namespace

namespace {
AccessibleEventWatcher& Watcher() {
    static AccessibleEventWatcher watcher;
    return watcher;
}
}  // namespace

void SendAccessibleEvent(QAccessibleEvent& event) {
    if (Watcher()) Watcher()(event);
    QAccessible::updateAccessibility(&event);
}

AccessibleEventWatcher WatchAccessibleEvents(AccessibleEventWatcher watcher) {
    return std::exchange(Watcher(), std::move(watcher));
}

void InstallAccessibleInterfaces() {
    static const bool installed = [] {
        QAccessible::installFactory(WindowInterfaces);
        return true;
    }();
    (void)installed;
}

}  // namespace qt
