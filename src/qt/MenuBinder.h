#pragma once
// Shows the sub-items of a model menu as the actions of a Qt menu or of the menu bar, and
// follows the model when items are added, removed or changed (the port entries of the COM
// menu come and go while the program runs).

#include <QAction>
#include <QMenu>
#include <QObject>
#include <memory>
#include <vector>

#include "platform/Menu.h"
#include "qt/ControlBinder.h"

namespace qt {

class MenuBinder : public QObject {
public:
    // target is a QMenu or a QMenuBar. The items of a menu bar are menus themselves.
    MenuBinder(platform::MenuItem& menu, QWidget* target, BindContext& context,
               bool isMenuBar = false);
    ~MenuBinder() override;
    MenuBinder(const MenuBinder&) = delete;
    MenuBinder& operator=(const MenuBinder&) = delete;

    // The action that shows an item of this menu or of one of its sub-menus, or nullptr.
    QAction* ActionOf(const platform::MenuItem& item) const;
    // Key code as the model stores it (0x4000 Ctrl, 0x2000 Shift, 0x8000 Alt + key).
    static QKeySequence KeySequence(int shortCut);
    // Whether a MenuBinder shows the item that action stands for, and the item's hint.
    static bool Shows(const QAction& action);
    static QString HintOf(const QAction& action);

private:
    struct Entry {
        platform::MenuItem* Item = nullptr;
        QAction* Action = nullptr;
        std::unique_ptr<QMenu> SubMenu;
        std::unique_ptr<MenuBinder> SubBinder;
        int Subscription = 0;
    };

    void Sync();
    std::unique_ptr<Entry> MakeEntry(platform::MenuItem& item);
    void DropEntry(Entry& entry);
    void ShowEntries();
    void Trigger(platform::MenuItem* item);

    platform::MenuItem& menu_;
    QWidget* target_;
    BindContext& context_;
    bool isMenuBar_;
    int subscription_ = 0;
    std::vector<std::unique_ptr<Entry>> entries_;
};

}  // namespace qt
