/*
 * Keeps parent and child links on both sides and sends change notifications to subscribed
 * observers; most setters return early on an unchanged value, so observers see only real changes.
 */
#include "platform/Control.h"

#include <algorithm>

namespace platform {

Control::Control(std::string name, Control* parent, Rect place)
    : name_(std::move(name)), parent_(parent), place_(place) {
    // The child registers itself; the parent neither owns nor deletes it.
    if (parent_) parent_->children_.push_back(this);
}

Control::~Control() {
    if (parent_) {
        auto& siblings = parent_->children_;
        siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
    }
    // Children survive the parent but are left with no parent, so their own destructors never
    // reach this object.
    for (Control* child : children_)
        child->parent_ = nullptr;
}

void Control::SetPlace(Rect place) {
    place_ = place;
    // Unlike the other setters, this one notifies even when the place is the same.
    NotifyChanged();
}

void Control::SetEnabled(bool enabled) {
    if (enabled_ == enabled) return;
    enabled_ = enabled;
    NotifyChanged();
}

bool Control::EffectivelyEnabled() const {
    for (const Control* c = this; c; c = c->parent_)
        if (!c->enabled_) return false;
    return true;
}

void Control::SetVisible(bool visible) {
    if (visible_ == visible) return;
    visible_ = visible;
    NotifyChanged();
}

void Control::SetHint(std::string hint) {
    if (hint_ == hint) return;
    hint_ = std::move(hint);
    NotifyChanged();
}

void Control::SetShowHint(bool show) {
    if (showHint_ == show) return;
    showHint_ = show;
    NotifyChanged();
}

int Control::Subscribe(Observer observer) {
    // Ids start at 1 and only grow, so an id removed by Unsubscribe is never handed out again.
    int id = nextObserverId_++;
    observers_.emplace_back(id, std::move(observer));
    return id;
}

void Control::Unsubscribe(int id) {
    observers_.erase(std::remove_if(observers_.begin(), observers_.end(),
                                    [id](const auto& o) { return o.first == id; }),
                     observers_.end());
}

void Control::NotifyChanged() {
    // Copy: an observer may subscribe or unsubscribe while we iterate.
    auto observers = observers_;
    for (auto& [id, observer] : observers)
        observer(*this);
}

}  // namespace platform
