#pragma once
// The widgets of a control tree: one binder per control, each widget placed at its
// control's place inside the widget of the parent control.

#include <QMenu>
#include <QPointer>
#include <QStyle>
#include <QWidget>
#include <map>
#include <memory>
#include <vector>

#include "platform/Application.h"
#include "platform/Control.h"
#include "platform/Menu.h"
#include "qt/ControlBinder.h"
#include "qt/MenuBinder.h"

namespace qt {

class ControlView : public QWidget {
public:
    // Shows the children of root (the window's top-level controls) in a widget of the
    // given client size. root and its controls must outlive the view.
    ControlView(platform::Control& root, platform::Application& app, QSize clientSize,
                QWidget* parent = nullptr);
    ~ControlView() override;

    // The binder of a control, or nullptr when the control has no widget.
    ControlBinder* BinderOf(const platform::Control& control) const;
    QWidget* WidgetOf(const platform::Control& control) const;
    // The Qt menu of a popup menu (made on first use) and its binder.
    QMenu* MenuFor(platform::PopupMenu& popup);
    MenuBinder* PopupBinderOf(platform::PopupMenu& popup);

    BindContext& Context() { return context_; }

private:
    // A transfer locks the window, which takes the keyboard focus from the control that
    // started it (the write button, a test button under Ctrl+A) and leaves it nowhere.
    // The control is remembered, and once the window is enabled again it gets the focus
    // back, or the nearest control after it that takes the focus.
    void NoteFocusChange(QWidget* old, QWidget* now);
    void QueueFocusReturn();
    void ReturnFocus();

    void Bind(platform::Control& control, QWidget* parent);
    std::unique_ptr<ControlBinder> MakeBinder(platform::Control& control, QWidget* parent);

    BindContext context_;
    std::vector<std::unique_ptr<ControlBinder>> binders_;
    std::map<const platform::Control*, ControlBinder*> byControl_;
    // The style of the popup menus: the application's, with disabled items that can be
    // highlighted, so that their hints show (declared before them, it outlives them).
    std::unique_ptr<QStyle> popupStyle_;
    struct Popup {
        std::unique_ptr<QMenu> Menu;
        std::unique_ptr<MenuBinder> Binder;
    };
    std::map<platform::PopupMenu*, Popup> popups_;
    QPointer<QWidget> focusReturn_;
    bool focusReturnQueued_ = false;
    QMetaObject::Connection focusWatch_;
};

}  // namespace qt
