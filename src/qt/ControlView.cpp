#include "qt/ControlView.h"

#include "platform/Controls.h"
#include "platform/PaintBox.h"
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

ControlView::ControlView(platform::Control& root, platform::Application& app, QSize clientSize,
                         QWidget* parent)
    : QWidget(parent), context_{app, [this](platform::PopupMenu& popup) {
                                    return MenuFor(popup);
                                }} {
    setFixedSize(clientSize);
    for (platform::Control* child : root.Children())
        Bind(*child, this);
}

ControlView::~ControlView() {
    // Binders unsubscribe from the model before Qt deletes their widgets.
    popups_.clear();
    binders_.clear();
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
        entry.Binder = std::make_unique<MenuBinder>(popup, entry.Menu.get(), context_);
    }
    return entry.Menu.get();
}

MenuBinder* ControlView::PopupBinderOf(platform::PopupMenu& popup) {
    MenuFor(popup);
    return popups_[&popup].Binder.get();
}

}  // namespace qt
