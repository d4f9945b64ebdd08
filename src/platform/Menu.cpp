/*
 * Keeps a menu item's caption, tick and owned sub-items, and tells the view of each change through
 * NotifyChanged. Insert and Delete throw std::out_of_range on a bad index. A separate shown order
 * lets a view place sub-items apart from their indexes.
 */
#include "platform/Menu.h"

#include <algorithm>

#include <stdexcept>

namespace platform {

MenuItem::MenuItem(std::string name, Control* parent, std::string caption)
    : Control(std::move(name), parent, Rect{}), caption_(std::move(caption)) {}

void MenuItem::SetCaption(std::string caption) {
    if (caption_ == caption) return;
    caption_ = std::move(caption);
    NotifyChanged();
}

void MenuItem::SetChecked(bool checked) {
    if (checked_ == checked) return;
    checked_ = checked;
    NotifyChanged();
}

int MenuItem::IndexOf(const MenuItem* item) const {
    for (int i = 0; i < Count(); ++i)
        if (items_[i].get() == item) return i;
    return -1;
}

MenuItem& MenuItem::Add(std::string name, std::string caption) {
    return Insert(Count(), std::move(name), std::move(caption));
}

MenuItem& MenuItem::Insert(int index, std::string name, std::string caption) {
    if (index < 0 || index > Count()) throw std::out_of_range("menu index");
    auto item = std::make_unique<MenuItem>(std::move(name), this, std::move(caption));
    // The reference is taken before the unique_ptr moves into the list; it stays valid because the
    // item itself does not move.
    MenuItem& ref = *item;
    items_.insert(items_.begin() + index, std::move(item));
    NotifyChanged();
    return ref;
}

void MenuItem::Delete(int index) {
    if (index < 0 || index >= Count()) throw std::out_of_range("menu index");
    // The item leaves shownOrder_ before erase destroys it, so the shown order never lists a freed
    // item.
    std::erase(shownOrder_, items_[static_cast<std::size_t>(index)].get());
    items_.erase(items_.begin() + index);
    NotifyChanged();
}

void MenuItem::SetShownOrder(std::vector<const MenuItem*> order) {
    shownOrder_ = std::move(order);
    NotifyChanged();
}

std::vector<MenuItem*> MenuItem::ShownItems() const {
    std::vector<MenuItem*> shown;
    // Listed items no longer among the sub-items are skipped; order {C, A} over items A, B, C
    // gives C, A, B.
    for (const MenuItem* listed : shownOrder_)
        if (const int i = IndexOf(listed); i >= 0) shown.push_back(&Item(i));
    for (const auto& item : items_)
        if (std::find(shown.begin(), shown.end(), item.get()) == shown.end())
            shown.push_back(item.get());
    return shown;
}

void MenuItem::Click() {
    if (EffectivelyEnabled() && !IsSeparator()) Fire(OnClick, *this);
}

const std::string& PopupMenu::TextOf(const std::string& itemName) const {
    // Static, so the returned reference outlives the call when no item has the name.
    static const std::string none;
    for (int i = 0; i < Count(); ++i)
        if (Item(i).Name() == itemName) return Item(i).Caption();
    return none;
}

}  // namespace platform
