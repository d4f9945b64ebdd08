/*
 * Implements the concrete controls on the Control base: each setter stores the new value, notifies
 * observers and, for values a user can pick, fires the control's handler as a click would. The
 * user's entry points (Click, MouseDown, MouseUp, ClickItem, KeyDown) first check that the control
 * and all its parents are enabled, while setters called from code skip that check.
 */
#include "platform/Controls.h"

#include <algorithm>

namespace platform {

void CaptionControl::SetCaption(std::string caption) {
    if (caption_ == caption) return;
    caption_ = std::move(caption);
    NotifyChanged();
}

Label::Label(std::string name, Control* parent, Rect place, std::string caption)
    : CaptionControl(std::move(name), parent, place) {
    // No observer can be subscribed while the object is still being constructed, so this
    // notification reaches none.
    SetCaption(std::move(caption));
}

GroupBox::GroupBox(std::string name, Control* parent, Rect place, std::string caption)
    : CaptionControl(std::move(name), parent, place) {
    SetCaption(std::move(caption));
}

Button::Button(std::string name, Control* parent, Rect place, std::string caption)
    : CaptionControl(std::move(name), parent, place) {
    SetCaption(std::move(caption));
}

void Button::Click() {
    // A disabled button, or one inside a disabled parent, ignores the click and its handler does
    // not run.
    if (EffectivelyEnabled()) Fire(OnClick, *this);
}

void Button::MouseDown(MouseButton button, unsigned shift, int x, int y) {
    if (EffectivelyEnabled() && OnMouseDown) OnMouseDown(*this, button, shift, x, y);
}

void Button::MouseUp(MouseButton button, unsigned shift, int x, int y) {
    if (EffectivelyEnabled() && OnMouseUp) OnMouseUp(*this, button, shift, x, y);
}

CheckBox::CheckBox(std::string name, Control* parent, Rect place, std::string caption)
    : CaptionControl(std::move(name), parent, place) {
    SetCaption(std::move(caption));
}

void CheckBox::SetChecked(bool checked) {
    if (checked_ == checked) return;
    checked_ = checked;
    NotifyChanged();
    // Fires on both checking and unchecking, but not when the state is already the one asked for.
    Fire(OnClick, *this);
}

RadioButton::RadioButton(std::string name, Control* parent, Rect place, std::string caption)
    : CaptionControl(std::move(name), parent, place) {
    SetCaption(std::move(caption));
}

void RadioButton::Join(std::vector<RadioButton*> group) {
    for (RadioButton* b : group)
        b->group_ = group;
}

void RadioButton::SetChecked(bool checked) {
    if (checked_ == checked) return;
    checked_ = checked;
    if (checked) {
        // The others lose their selection first, silently, so that a handler that reads
        // the group sees exactly one selected button.
        for (RadioButton* other : group_) {
            if (other != this && other->checked_) {
                other->checked_ = false;
                other->NotifyChanged();
            }
        }
    }
    NotifyChanged();
    // Unchecking fires nothing, and the buttons unchecked above get no OnClick either.
    if (checked) Fire(OnClick, *this);
}

RadioGroup::RadioGroup(std::string name, Control* parent, Rect place, std::string caption,
                       std::vector<std::string> items)
    : CaptionControl(std::move(name), parent, place),
      items_(std::move(items)),
      itemEnabled_(items_.size(), true) {
    SetCaption(std::move(caption));
}

void RadioGroup::SetItemIndex(int index) {
    // An index out of range becomes -1, no selection: with three items, 5 clears the selection.
    if (index < -1 || index >= static_cast<int>(items_.size())) index = -1;
    if (itemIndex_ == index) return;
    itemIndex_ = index;
    NotifyChanged();
    // Clearing to -1 notifies observers but fires no OnClick.
    if (index >= 0) Fire(OnClick, *this);
}

bool RadioGroup::ItemEnabled(int index) const {
    return index >= 0 && index < static_cast<int>(itemEnabled_.size()) && itemEnabled_[index];
}

void RadioGroup::SetItemEnabled(int index, bool enabled) {
    if (index < 0 || index >= static_cast<int>(itemEnabled_.size())) return;
    if (itemEnabled_[index] == enabled) return;
    itemEnabled_[index] = enabled;
    NotifyChanged();
}

void RadioGroup::ClickItem(int index) {
    // The user's path: a disabled group or item ignores the click, whereas SetItemIndex called
    // from code would not.
    if (EffectivelyEnabled() && ItemEnabled(index)) SetItemIndex(index);
}

TrackBar::TrackBar(std::string name, Control* parent, Rect place, int min, int max)
    : Control(std::move(name), parent, place), min_(min), max_(max) {
    // Starts at 0 pulled into range: with min 5 and max 10 it starts at 5.
    position_ = std::clamp(0, min_, max_);
}

void TrackBar::SetPosition(int position) {
    // Out-of-range positions are clamped; at max, a further +1 clamps to the same value and fires
    // no OnChange.
    position = std::clamp(position, min_, max_);
    if (position_ == position) return;
    position_ = position;
    NotifyChanged();
    Fire(OnChange, *this);
}

void TrackBar::SetSliderVisible(bool visible) {
    if (sliderVisible_ == visible) return;
    sliderVisible_ = visible;
    NotifyChanged();
}

int TrackBar::ReportKeyDown(int key, unsigned shift) {
    if (OnKeyDown) OnKeyDown(*this, key, shift);
    return key;
}

void TrackBar::KeyDown(int key, unsigned shift) {
    if (!EffectivelyEnabled()) return;
    // The switch acts on the key ReportKeyDown returns, after OnKeyDown has been called.
    key = ReportKeyDown(key, shift);
    switch (key) {
        case keys::Up:
        case keys::Left:
            SetPosition(position_ - 1);
            break;
        case keys::Down:
        case keys::Right:
            SetPosition(position_ + 1);
            break;
        case keys::Prior:
            // Page keys move by pageSize_, clamped at the ends by SetPosition.
            SetPosition(position_ - pageSize_);
            break;
        case keys::Next:
            SetPosition(position_ + pageSize_);
            break;
        case keys::Home:
            SetPosition(min_);
            break;
        case keys::End:
            SetPosition(max_);
            break;
        default:
            break;
    }
}

Gauge::Gauge(std::string name, Control* parent, Rect place)
    : Control(std::move(name), parent, place) {}

void Gauge::SetProgress(int progress) {
    // Progress is a percentage: 150 shows as 100, and -5 as 0.
    progress = std::clamp(progress, 0, 100);
    if (progress_ == progress) return;
    progress_ = progress;
    NotifyChanged();
}

void Gauge::SetForeColor(Color color) {
    if (foreColor_ == color) return;
    foreColor_ = color;
    NotifyChanged();
}

StatusBar::StatusBar(std::string name, Control* parent, Rect place)
    : Control(std::move(name), parent, place) {}

void StatusBar::SetSimpleText(std::string text) {
    if (text_ == text) return;
    text_ = std::move(text);
    NotifyChanged();
}

}  // namespace platform
