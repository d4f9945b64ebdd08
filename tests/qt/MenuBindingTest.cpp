// Menus: the menu bar and the popup menus run each item's handler once, follow the model's
// enabling, ticks and items, and show the captions as they are.

#include <gtest/gtest.h>

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QContextMenuEvent>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTest>

#include "QtTestApp.h"
#include "platform/Controls.h"
#include "platform/PaintBox.h"
#include "platform/SilentAbort.h"
#include "qt/ControlView.h"
#include "qt/MenuBinder.h"
#include "qt/QtApplication.h"

using namespace platform;

namespace {

class MenuBindingTest : public ::testing::Test {
protected:
    MenuBindingTest() {
        file = &menu.Add("MFile", "Data ");
        quit = &file->Add("MIQuit", "Ukončit    ");
        quit->SetShortCut(ShortCutCtrl('Q'));
        com = &menu.Add("MCOM", "COM");
        com->SetAutoHotkeys(false);
        search = &com->Add("Neusuchen1", "Hledat COM    ");
        com->Add("N2", "-");
        quit->OnClick = [this](Control& s) { clicks.push_back(s.Name()); };
        search->OnClick = [this](Control& s) { clicks.push_back(s.Name()); };
        for (const char* name : {"POPhase1", "POPhase2"}) {
            MenuItem& item = popup.Add(name, std::string("Fáze") + name[7] + " ");
            item.SetTag(1);
            item.OnClick = [this](Control& s) {
                clicks.push_back(s.Name() + "/" + std::to_string(s.Tag()));
            };
        }
        popup.Item(1).SetEnabled(false);
        slotGroup.SetPopup(&popup);

        view = new qt::ControlView(root, app, QSize(300, 200));
        window.setCentralWidget(view);
        bar = std::make_unique<qt::MenuBinder>(menu, window.menuBar(), view->Context(), true);
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    ~MenuBindingTest() override { bar.reset(); }

    // Clicks an action in an open menu the way the user does, then lets the queued
    // handler run.
    static void ClickIn(QMenu* open, QAction* action) {
        ASSERT_NE(open, nullptr);
        ASSERT_NE(action, nullptr);
        QTest::mouseClick(open, Qt::LeftButton, {}, open->actionGeometry(action).center());
        QTest::qWait(10);
    }

    QApplication& qapp = qttest::App();
    MainMenu menu{"MainMenu1"};
    MenuItem* file = nullptr;
    MenuItem* quit = nullptr;
    MenuItem* com = nullptr;
    MenuItem* search = nullptr;
    PopupMenu popup{"A1Popup"};
    Control root{"Form", nullptr, {0, 0, 300, 200}};
    GroupBox slotGroup{"A1Group", &root, {8, 8, 273, 151}, "Vzorek A1  "};
    PaintBox paint{"A1Paint", &slotGroup, {8, 16, 256, 64}};
    qt::QtApplication app;
    QMainWindow window;
    qt::ControlView* view = nullptr;
    std::unique_ptr<qt::MenuBinder> bar;
    std::vector<std::string> clicks;
};

TEST_F(MenuBindingTest, MenuBarShowsCaptionsShortcutsAndAccelerators) {
    QAction* quitAction = bar->ActionOf(*quit);
    ASSERT_NE(quitAction, nullptr);
    EXPECT_EQ(quitAction->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Q));
    // The file menu gets accelerator letters; the COM menu none, so its texts stand as
    // they are, blanks included.
    EXPECT_EQ(quitAction->text(), QString::fromUtf8("&Ukončit    "));
    EXPECT_EQ(bar->ActionOf(*search)->text(), QStringLiteral("Hledat COM    "));
    EXPECT_TRUE(bar->ActionOf(com->Item(1))->isSeparator());
    // A separator with a text is drawn as a titled section ("-" beside the line).
    EXPECT_TRUE(bar->ActionOf(com->Item(1))->text().isEmpty());
    EXPECT_EQ(qt::MenuBinder::KeySequence(16449), QKeySequence(Qt::CTRL | Qt::Key_A));
    EXPECT_EQ(qt::MenuBinder::KeySequence(16452), QKeySequence(Qt::CTRL | Qt::Key_D));
}

TEST_F(MenuBindingTest, AnItemsHintIsAlsoItsAccessibleDescription) {
    MenuItem& port = com->Add("MICOM1", "COM1");
    port.SetHint("/dev/ttyUSB0 – FT232R USB UART (0403:6001)");
    QAction* action = bar->ActionOf(port);
    ASSERT_NE(action, nullptr);
    // The item as the COM menu offers it to a screen reader.
    QAccessibleInterface* comMenu =
        QAccessible::queryAccessibleInterface(bar->ActionOf(*com)->menu());
    ASSERT_NE(comMenu, nullptr);
    QAccessibleInterface* item = nullptr;
    for (int i = 0; i < comMenu->childCount(); ++i)
        if (comMenu->child(i)->object() == action) item = comMenu->child(i);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->role(), QAccessible::MenuItem);
    EXPECT_EQ(item->text(QAccessible::Name), QStringLiteral("COM1"));
    EXPECT_EQ(item->text(QAccessible::Description),
              QString::fromUtf8("/dev/ttyUSB0 – FT232R USB UART (0403:6001)"));
    EXPECT_EQ(item->parent(), comMenu);
    EXPECT_EQ(
        QAccessible::queryAccessibleInterface(bar->ActionOf(*quit))->text(QAccessible::Accelerator),
        QKeySequence(Qt::CTRL | Qt::Key_Q).toString());
    // A new hint (a rescan found the adapter described otherwise) is the new description.
    port.SetHint("/dev/ttyUSB0");
    EXPECT_EQ(item->text(QAccessible::Description), QStringLiteral("/dev/ttyUSB0"));
    // Pressed by an assistive tool, the item runs its handler as a click does.
    port.OnClick = [this](Control& s) { clicks.push_back(s.Name()); };
    ASSERT_NE(item->actionInterface(), nullptr);
    item->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    QTest::qWait(10);
    EXPECT_EQ(clicks, std::vector<std::string>{"MICOM1"});
}

TEST_F(MenuBindingTest, MenuItemClickRunsItsHandlerOnceAndFollowsEnablingAndTicks) {
    auto* comMenu = bar->ActionOf(*com)->menu();
    comMenu->popup(QPoint(0, 0));
    ClickIn(comMenu, bar->ActionOf(*search));
    EXPECT_EQ(clicks, std::vector<std::string>{"Neusuchen1"});

    // A disabled item runs nothing.
    search->SetEnabled(false);
    EXPECT_FALSE(bar->ActionOf(*search)->isEnabled());
    bar->ActionOf(*search)->trigger();
    QTest::qWait(10);
    EXPECT_EQ(clicks.size(), 1u);

    // Items added and removed while the program runs (the port entries), with ticks.
    MenuItem& port = com->Add("COM1", "COM1");
    port.SetChecked(true);
    QAction* portAction = bar->ActionOf(port);
    ASSERT_NE(portAction, nullptr);
    EXPECT_EQ(portAction->text(), QStringLiteral("COM1"));
    EXPECT_TRUE(portAction->isChecked());
    EXPECT_EQ(comMenu->actions().size(), 3);
    com->Delete(2);
    EXPECT_EQ(comMenu->actions().size(), 2);
}

TEST_F(MenuBindingTest, AnAbortInAnItemsHandlerEndsThereAndTheMenuStaysUsable) {
    search->OnClick = [this](Control& s) {
        clicks.push_back(s.Name());
        throw SilentAbort();
    };
    auto* comMenu = bar->ActionOf(*com)->menu();
    comMenu->popup(QPoint(0, 0));
    ClickIn(comMenu, bar->ActionOf(*search));
    EXPECT_EQ(clicks, std::vector<std::string>{"Neusuchen1"});
    // The loop runs on, and the menu takes the next click.
    search->OnClick = [this](Control& s) { clicks.push_back(s.Name() + " again"); };
    comMenu->popup(QPoint(0, 0));
    ClickIn(comMenu, bar->ActionOf(*search));
    EXPECT_EQ(clicks, (std::vector<std::string>{"Neusuchen1", "Neusuchen1 again"}));
}

TEST_F(MenuBindingTest, ShortcutRunsTheItemOnce) {
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    QTest::keyClick(&window, Qt::Key_Q, Qt::ControlModifier);
    QTest::qWait(10);
    EXPECT_EQ(clicks, std::vector<std::string>{"MIQuit"});
}

TEST_F(MenuBindingTest, RightClickAnywhereInTheSlotGroupOpensItsPopup) {
    // The click lands on the paint box inside the group; the group's menu opens.
    QWidget* inside = view->WidgetOf(paint);
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(10, 10),
                            inside->mapToGlobal(QPoint(10, 10)));
    QApplication::sendEvent(inside, &event);
    auto* open = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(open, nullptr);
    EXPECT_EQ(open, view->MenuFor(popup));
    qt::MenuBinder* binder = view->PopupBinderOf(popup);
    EXPECT_EQ(binder->ActionOf(popup.Item(0))->text(), QString::fromUtf8("&Fáze1 "));
    EXPECT_FALSE(binder->ActionOf(popup.Item(1))->isEnabled());

    ClickIn(open, binder->ActionOf(popup.Item(0)));
    EXPECT_EQ(clicks, std::vector<std::string>{"POPhase1/1"});

    // A disabled slot group opens no menu.
    slotGroup.SetEnabled(false);
    QApplication::sendEvent(view->WidgetOf(slotGroup), &event);
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
}

}  // namespace
