#pragma once
// Menus: the menu bar, pop-up menus and their items. Items own their sub-items in order;
// items can be inserted and deleted while the program runs (the port entries).

#include <memory>
#include <string>
#include <vector>

#include "platform/Control.h"

namespace platform {

class MenuItem : public Control {
public:
    MenuItem(std::string name, Control* parent, std::string caption);

    const std::string& Caption() const { return caption_; }
    void SetCaption(std::string caption);
    bool IsSeparator() const { return caption_ == "-"; }
    bool Checked() const { return checked_; }
    void SetChecked(bool checked);
    // Key code as the platform stores it: Ctrl = 0x4000 plus the letter's code.
    int ShortCut() const { return shortCut_; }
    void SetShortCut(int shortCut) { shortCut_ = shortCut; }
    // Off: the view must not add accelerator letters of its own to the sub-items.
    bool AutoHotkeys() const { return autoHotkeys_; }
    void SetAutoHotkeys(bool on) { autoHotkeys_ = on; }

    int Count() const { return static_cast<int>(items_.size()); }
    MenuItem& Item(int index) const { return *items_.at(index); }
    int IndexOf(const MenuItem* item) const;
    MenuItem& Add(std::string name, std::string caption);
    MenuItem& Insert(int index, std::string name, std::string caption);
    void Delete(int index);

    // A user's choice of this item; ignored when it or a parent is disabled.
    void Click();

    // The order a view shows the sub-items in, where it is not the order of their indexes:
    // items added after the window's own ones can be shown among them while every item
    // keeps its index. Items not listed follow in index order.
    const std::vector<const MenuItem*>& ShownOrder() const { return shownOrder_; }
    void SetShownOrder(std::vector<const MenuItem*> order);
    // The sub-items in the order a view shows them.
    std::vector<MenuItem*> ShownItems() const;

    NotifyEvent OnClick;

private:
    std::string caption_;
    bool checked_ = false;
    int shortCut_ = 0;
    bool autoHotkeys_ = true;
    std::vector<std::unique_ptr<MenuItem>> items_;
    std::vector<const MenuItem*> shownOrder_;
};

constexpr int ShortCutCtrl(char letter) {
    return 0x4000 + letter;
}

// The menu bar: its items are the top-level menus.
class MainMenu : public MenuItem {
public:
    explicit MainMenu(std::string name) : MenuItem(std::move(name), nullptr, "") {}
};

// Shown on a right click on the control it is attached to, or never (text tables).
class PopupMenu : public MenuItem {
public:
    explicit PopupMenu(std::string name) : MenuItem(std::move(name), nullptr, "") {}
    // Caption of the item with this name, or empty.
    const std::string& TextOf(const std::string& itemName) const;
};

}  // namespace platform
