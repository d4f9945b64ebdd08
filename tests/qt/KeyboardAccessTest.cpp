// The program's window used with the keyboard alone and through assistive technology:
// what a key or an accessibility action does must be what a click does.

#include <gtest/gtest.h>

#include <QAccessible>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTest>
#include <chrono>
#include <filesystem>
#include <fstream>

#include "../serial/SerialTestSupport.h"
#include "QtTestApp.h"
#include "WindowUnderTest.h"
#include "core/MessageTexts.h"
#include "files/WavHeader.h"
#include "link/Protocol.h"
#include "platform/ScriptedDialogs.h"
#include "qt/AccessibleInterfaces.h"
#include "qt/MainWindow.h"
#include "qt/MenuBinder.h"
#include "qt/ModelCall.h"
#include "qt/QtApplication.h"
#include "qt/RadioGroupBinder.h"
#include "sim/PtyRunner.h"
#include "ui/Main.h"

using namespace std::chrono_literals;

namespace {

namespace texts = core::texts;

QString Utf8(std::string_view text) {
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

// An 8-bit mono WAV at 15625 Hz that loads as it is.
std::string WriteWav(const std::filesystem::path& path, int samples = 3000) {
    const auto header = files::MakeWavHeader(samples, false);
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(header.data()), std::streamsize(header.size()));
    for (int i = 0; i < samples; ++i)
        out.put(static_cast<char>(128 + (i % 64) - 32));
    return path.string();
}

QAccessibleActionInterface* Actions(QObject* object) {
    QAccessibleInterface* shown = QAccessible::queryAccessibleInterface(object);
    EXPECT_NE(shown, nullptr);
    return shown ? shown->actionInterface() : nullptr;
}

bool DoAction(QObject* object, const QString& action) {
    QAccessibleActionInterface* actions = Actions(object);
    if (!actions || !actions->actionNames().contains(action)) return false;
    actions->doAction(action);
    return true;
}

// The accessible child of a menu's interface with the given name.
QAccessibleInterface* ItemNamed(QAccessibleInterface* menu, const QString& name) {
    for (int i = 0; menu && i < menu->childCount(); ++i)
        if (QAccessibleInterface* item = menu->child(i);
            item && item->text(QAccessible::Name) == name)
            return item;
    return nullptr;
}

template <class Condition>
bool WaitFor(Condition done, std::chrono::milliseconds timeout = 5s) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (!done() && std::chrono::steady_clock::now() < end)
        QTest::qWait(5);
    return done();
}

// The name a Tab stop is known by here: its control's, or for an item of a mode group the
// group's.
std::string StopName(QWidget* widget) {
    if (!widget) return "-";
    if (!widget->objectName().isEmpty()) return widget->objectName().toStdString();
    return widget->parentWidget() ? widget->parentWidget()->objectName().toStdString() : "?";
}

class KeyboardAccessTest : public ::testing::Test, protected qttest::WindowUnderTest {
protected:
    void SetUp() override {
        folder_ =
            std::filesystem::temp_directory_path() / ("brio-keys-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder_);
        window.show();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    }
    void TearDown() override {
        if (QWidget* popup = QApplication::activePopupWidget()) popup->close();
        std::filesystem::remove_all(folder_);
    }

    template <class W = QWidget>
    W* WidgetOf(const platform::Control& control) {
        auto* w = qobject_cast<W*>(window.View().WidgetOf(control));
        EXPECT_NE(w, nullptr) << control.Name();
        return w;
    }
    QRadioButton* ModeItem(int slot, int item) {
        auto* binder =
            static_cast<qt::RadioGroupBinder*>(window.View().BinderOf(*form.Slot[slot].RdGrp));
        return binder->ItemButton(item);
    }
    void Load(int slot, const std::string& path) {
        dialogs.OpenAnswers.push_back(path);
        form.Slot[slot].Phase1->Click();
        ASSERT_GT(form.State().Slots[slot].Phase1Len, 0) << path;
    }
    QMenu* OpenPopup() { return qobject_cast<QMenu*>(QApplication::activePopupWidget()); }

    std::filesystem::path folder_;
};

TEST_F(KeyboardAccessTest, AnAccessibilityToggleRunsTheHandlersAClickRuns) {
    Load(4, WriteWav(folder_ / "b2.wav"));
    ASSERT_TRUE(form.State().Slots[4].Used);

    // Channel B's button function, toggled by a screen reader, empties B2 as a click does.
    auto* button = WidgetOf<QCheckBox>(form.BMomentary);
    ASSERT_TRUE(DoAction(button, QAccessibleActionInterface::toggleAction()));
    EXPECT_TRUE(form.BMomentary.Checked());
    EXPECT_TRUE(button->isChecked());
    EXPECT_EQ(form.State().Slots[4].Phase1Len, 0);
    EXPECT_FALSE(form.Slot[4].Group->Enabled());
    EXPECT_EQ(form.Slot[3].RdGrp->ItemIndex(), 1);
    // Toggled back: the handler runs again (B2's group comes back), nothing is emptied twice.
    ASSERT_TRUE(DoAction(button, QAccessibleActionInterface::toggleAction()));
    EXPECT_FALSE(form.BMomentary.Checked());
    EXPECT_TRUE(form.Slot[4].Group->Enabled());

    // A2 set to "Smyčka 3 fází" by a screen reader offers its phases 2 and 3.
    Load(2, WriteWav(folder_ / "a2.wav"));
    ASSERT_FALSE(form.Slot[2].Phase2->Enabled());
    ASSERT_TRUE(DoAction(ModeItem(2, 2), QAccessibleActionInterface::toggleAction()));
    EXPECT_EQ(form.Slot[2].RdGrp->ItemIndex(), 2);
    EXPECT_TRUE(form.State().Slots[2].ThreePhase);
    EXPECT_TRUE(form.Slot[2].Phase2->Enabled());
    EXPECT_TRUE(form.Slot[2].Phase3->Enabled());

    // The rate pair: 8 kHz chosen by a screen reader applies to the channel's slots.
    ASSERT_TRUE(DoAction(WidgetOf(form.A8kHz), QAccessibleActionInterface::toggleAction()));
    EXPECT_TRUE(form.A8kHz.Checked());
    EXPECT_TRUE(form.State().Slots[2].Rate8k);
}

TEST_F(KeyboardAccessTest, ACheckBoxClickRunsItsHandlerOnce) {
    // The guide line box takes clicks once A1 is long enough for a servo curve.
    Load(1, WriteWav(folder_ / "a1.wav", 6000));
    int clicks = 0;
    form.A1Hilf->OnClick = [&](platform::Control&) { ++clicks; };
    auto* box = WidgetOf<QCheckBox>(*form.A1Hilf);
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(5, box->height() / 2));
    EXPECT_EQ(clicks, 1);
    box->setFocus();
    QTest::keyClick(box, Qt::Key_Space);
    EXPECT_EQ(clicks, 2);
    EXPECT_FALSE(form.A1Hilf->Checked());
}

TEST_F(KeyboardAccessTest, MenuKeyAndShiftF10OpenTheSlotsPopupFromAnywhereInItsGroup) {
    const struct {
        int slot;
        std::function<QWidget*()> focus;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
    } cases[] = {
        {1, [&] { return WidgetOf(*form.Slot[1].Paint); }, Qt::Key_Menu, Qt::NoModifier},
        {1, [&] { return ModeItem(1, 0); }, Qt::Key_F10, Qt::ShiftModifier},
        {2, [&] { return ModeItem(2, 0); }, Qt::Key_Menu, Qt::NoModifier},
        {3, [&] { return WidgetOf(*form.Slot[3].Paint); }, Qt::Key_F10, Qt::ShiftModifier},
        {4, [&] { return ModeItem(4, 0); }, Qt::Key_F10, Qt::ShiftModifier},
    };
    for (const auto& c : cases) {
        QWidget* focus = c.focus();
        focus->setFocus();
        ASSERT_TRUE(focus->hasFocus()) << c.slot;
        QTest::keyClick(focus, c.key, c.modifiers);
        QMenu* menu = OpenPopup();
        ASSERT_NE(menu, nullptr) << c.slot;
        EXPECT_EQ(menu, window.View().MenuFor(*form.Slot[c.slot].Popup)) << c.slot;
        // The keyboard is in the menu at its first item.
        EXPECT_EQ(menu->activeAction(), window.View()
                                            .PopupBinderOf(*form.Slot[c.slot].Popup)
                                            ->ActionOf(*form.Slot[c.slot].Phase1))
            << c.slot;
        menu->close();
    }
    // F10 alone and the Menu key with Ctrl open nothing.
    WidgetOf(*form.Slot[1].Paint)->setFocus();
    QTest::keyClick(WidgetOf(*form.Slot[1].Paint), Qt::Key_F10);
    EXPECT_EQ(OpenPopup(), nullptr);
}

TEST_F(KeyboardAccessTest, TheWaveformTakesTheFocusWithAVisibleFrame) {
    QWidget* paint = WidgetOf(*form.Slot[1].Paint);
    EXPECT_TRUE(paint->focusPolicy() & Qt::TabFocus);
    WidgetOf(form.AMomentary)->setFocus();
    const QImage without = paint->grab().toImage();
    paint->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(paint->hasFocus());
    EXPECT_NE(paint->grab().toImage(), without);
}

TEST_F(KeyboardAccessTest, ThePopupIsReachableThroughTheAccessibilityBus) {
    const std::string path = WriteWav(folder_ / "a1.wav");
    QWidget* group = WidgetOf(*form.Slot[1].Group);
    ASSERT_TRUE(DoAction(group, QAccessibleActionInterface::showMenuAction()));
    QMenu* menu = OpenPopup();
    ASSERT_EQ(menu, window.View().MenuFor(*form.Slot[1].Popup));
    QAccessibleInterface* shown = QAccessible::queryAccessibleInterface(menu);
    ASSERT_NE(shown, nullptr);
    QAccessibleInterface* phase1 = ItemNamed(shown, Utf8(form.Slot[1].Phase1->Caption()));
    ASSERT_NE(phase1, nullptr);
    ASSERT_NE(phase1->actionInterface(), nullptr);
    dialogs.OpenAnswers.push_back(path);
    phase1->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_TRUE(WaitFor([&] { return form.State().Slots[1].Phase1Len == 3000; }));
}

TEST_F(KeyboardAccessTest, AServoSliderIsReadAsTheNumberItsLabelShows) {
    // The sliders take input once A1 is long enough for a servo curve.
    Load(1, WriteWav(folder_ / "a1.wav", 6000));
    platform::TrackBar& bar = *form.A1SrvTrkBr[3];
    QAccessibleInterface* shown = QAccessible::queryAccessibleInterface(WidgetOf(bar));
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->role(), QAccessible::Slider);
    QAccessibleValueInterface* value = shown->valueInterface();
    ASSERT_NE(value, nullptr);
    const struct {
        int position;
        int heard;
    } cases[] = {{50, -50}, {-125, 125}, {0, 0}, {125, -125}};
    for (const auto& c : cases) {
        bar.SetPosition(c.position);
        EXPECT_EQ(value->currentValue().toInt(), c.heard) << c.position;
    }
    EXPECT_EQ(value->minimumValue().toInt(), -125);
    EXPECT_EQ(value->maximumValue().toInt(), 125);
    // A value the screen reader sets is the label's number too.
    value->setCurrentValue(75);
    EXPECT_EQ(bar.Position(), -75);
    EXPECT_EQ(value->currentValue().toInt(), 75);
    // The label follows the slider (at once or from the servo timer).
    EXPECT_TRUE(WaitFor([&] { return form.A1SrvPrm[3]->Caption() == "75%"; }))
        << form.A1SrvPrm[3]->Caption();
}

// What a screen reader hears of the status bar: its text can be read as a text, and each
// new message arrives as a change of that text.

TEST_F(KeyboardAccessTest, TheStatusBarIsAStatusBarWhoseMessagesAreHeard) {
    QAccessibleInterface* shown = QAccessible::queryAccessibleInterface(WidgetOf(form.Status));
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->role(), QAccessible::StatusBar);
    std::vector<QString> heard;
    const auto previous = qt::WatchAccessibleEvents([&](QAccessibleEvent& event) {
        if (event.type() == QAccessible::TextUpdated && event.object() == WidgetOf(form.Status))
            heard.push_back(static_cast<QAccessibleTextUpdateEvent&>(event).textInserted());
    });
    form.Status.SetSimpleText("Ok.     ");
    form.Status.SetSimpleText("Časový limit vypršel!    ");
    qt::WatchAccessibleEvents(previous);
    EXPECT_EQ(heard, (std::vector<QString>{QStringLiteral("Ok.     "),
                                           Utf8("Časový limit vypršel!    ")}));
    EXPECT_EQ(shown->text(QAccessible::Name), Utf8("Časový limit vypršel!    "));
    QAccessibleTextInterface* text = shown->textInterface();
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->text(0, text->characterCount()), Utf8("Časový limit vypršel!    "));
}

TEST_F(KeyboardAccessTest, TestButtonsWaveformsAndTheGaugeSayWhatTheyAre) {
    for (int slot = 1; slot <= 4; ++slot) {
        const QString name = QStringLiteral("Test ") +
                             QString::fromStdString(form.Slot[slot].Group->Name().substr(0, 2));
        QWidget* test = WidgetOf(*form.Slot[slot].Test);
        EXPECT_EQ(QAccessible::queryAccessibleInterface(test)->text(QAccessible::Name), name);
        EXPECT_EQ(qobject_cast<QPushButton*>(test)->text(), QStringLiteral("     Test      "));
        QAccessibleInterface* wave =
            QAccessible::queryAccessibleInterface(WidgetOf(*form.Slot[slot].Paint));
        EXPECT_EQ(wave->role(), QAccessible::Graphic) << slot;
    }
    QAccessibleInterface* gauge = QAccessible::queryAccessibleInterface(WidgetOf(form.Gauge));
    ASSERT_NE(gauge, nullptr);
    EXPECT_EQ(gauge->role(), QAccessible::ProgressBar);
    EXPECT_EQ(gauge->text(QAccessible::Name), Utf8("Využití paměti"));
    // Shows a figure and takes none.
    if (QAccessibleActionInterface* actions = gauge->actionInterface()) {
        EXPECT_TRUE(actions->actionNames().isEmpty())
            << actions->actionNames().join(',').toStdString();
    }
    ASSERT_NE(gauge->valueInterface(), nullptr);
    form.Gauge.SetProgress(30);
    gauge->valueInterface()->setCurrentValue(70);
    EXPECT_EQ(form.Gauge.Progress(), 30);
    EXPECT_EQ(gauge->valueInterface()->currentValue().toInt(), 30);
    // While a transfer runs, it shows the transfer's progress.
    form.ProgGroup.SetCaption(std::string(texts::Fort1));
    EXPECT_EQ(gauge->text(QAccessible::Name), Utf8("Průběh přenosu"));
}

TEST_F(KeyboardAccessTest, ListeningWithoutASoundDeviceSaysWhyWhereItCanBeRead) {
    form.ListenRoutines().SetOutput(nullptr);
    platform::MenuItem& listen = *form.Slot[1].Listen;
    ASSERT_FALSE(listen.Enabled());
    const QString why = Utf8(texts::ListenNone3);
    ASSERT_EQ(Utf8(listen.Hint()), why);

    QMenu* menu = window.View().MenuFor(*form.Slot[1].Popup);
    QAction* action = window.View().PopupBinderOf(*form.Slot[1].Popup)->ActionOf(listen);
    ASSERT_NE(action, nullptr);
    QWidget* paint = WidgetOf(*form.Slot[1].Paint);
    paint->setFocus();
    QTest::keyClick(paint, Qt::Key_Menu);
    ASSERT_EQ(OpenPopup(), menu);
    QAccessibleInterface* item = QAccessible::queryAccessibleInterface(action);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->text(QAccessible::Name), Utf8(texts::Listen1));
    EXPECT_EQ(item->text(QAccessible::Description), why);
    EXPECT_TRUE(item->state().disabled);
    // The menu's own interface leads to the same item.
    EXPECT_EQ(ItemNamed(QAccessible::queryAccessibleInterface(menu), Utf8(texts::Listen1)), item);

    // The mouse sees the reason as the item's tooltip.
    EXPECT_EQ(action->toolTip(), why);
    EXPECT_TRUE(menu->toolTipsVisible());
    // An enabled item with a hint describes itself the same way.
    QAction* convert =
        window.View().PopupBinderOf(*form.Slot[1].Popup)->ActionOf(*form.Slot[1].Convert);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(convert)->text(QAccessible::Description),
              Utf8(texts::ConvertHint1));
    menu->close();
}

// In a fresh window A1's pop-up offers "Fáze1 " and the items after the slot's own ones;
// the arrow keys go from one to the next over the disabled items and the line between
// the groups, which a screen reader hears as a separator. Every item says what it does,
// or why it is off.
TEST_F(KeyboardAccessTest, ThePopupsArrowsSkipDisabledItemsAndEveryItemIsDescribed) {
    form.ListenRoutines().SetOutput(nullptr);
    ui::SlotControls& a1 = form.Slot[1];
    qt::MenuBinder* binder = window.View().PopupBinderOf(*a1.Popup);
    QWidget* paint = WidgetOf(*a1.Paint);
    paint->setFocus();
    QTest::keyClick(paint, Qt::Key_Menu);
    QMenu* menu = OpenPopup();
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->activeAction(), binder->ActionOf(*a1.Phase1));
    std::vector<std::string> reached;
    for (int i = 0; i < 4; ++i) {
        QTest::keyClick(menu, Qt::Key_Down);
        reached.push_back(menu->activeAction() ? menu->activeAction()->objectName().toStdString()
                                               : "-");
    }
    // Listening (no sound output here) and the phases 2 and 3, the line, "Vymazat",
    // "Stáhnout" and "Ulož na  " are off.
    EXPECT_EQ(reached,
              (std::vector<std::string>{"A1Convert", "A1Split", "POPhase1", "A1Convert"}));
    QTest::keyClick(menu, Qt::Key_Up);
    EXPECT_EQ(menu->activeAction(), binder->ActionOf(*a1.Phase1));

    QAccessibleInterface* line =
        QAccessible::queryAccessibleInterface(binder->ActionOf(*a1.Separator));
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->role(), QAccessible::Separator);
    for (int slot = 1; slot <= 4; ++slot)
        for (int i = 0; i < form.Slot[slot].Popup->Count(); ++i) {
            platform::MenuItem& item = form.Slot[slot].Popup->Item(i);
            if (&item == form.Slot[slot].Separator) continue;
            QAction* action = window.View().PopupBinderOf(*form.Slot[slot].Popup)->ActionOf(item);
            ASSERT_NE(action, nullptr) << item.Name();
            EXPECT_FALSE(QAccessible::queryAccessibleInterface(action)
                             ->text(QAccessible::Description)
                             .isEmpty())
                << item.Name();
        }
    menu->close();
}

TEST_F(KeyboardAccessTest, ALongFileNameIsElidedAndTheGroupCarriesTheFullPath) {
    auto* group = WidgetOf<QGroupBox>(*form.Slot[1].Group);
    const QRect place = group->geometry();
    const std::string longPath =
        WriteWav(folder_ / "horn_16bit_44k_stereo_from_the_old_recording_session.wav");
    Load(1, longPath);
    const std::string caption = form.Slot[1].Group->Caption();
    ASSERT_NE(caption.find("horn_16bit_44k_stereo_from_the_old_recording_session.wav"),
              std::string::npos);
    EXPECT_TRUE(group->title().endsWith(QChar(0x2026))) << group->title().toStdString();
    EXPECT_TRUE(Utf8(caption).startsWith(group->title().chopped(1)));
    EXPECT_LE(group->fontMetrics().horizontalAdvance(group->title()), group->width());
    EXPECT_EQ(group->geometry(), place);
    EXPECT_EQ(group->toolTip(), QString::fromStdString(longPath));
    EXPECT_EQ(group->accessibleDescription(), QString::fromStdString(longPath));
    // Read whole by a screen reader.
    EXPECT_EQ(group->accessibleName(), Utf8(caption));

    // A short name is shown whole; emptied, the group names no file.
    const std::string shortPath = WriteWav(folder_ / "motor.wav");
    Load(2, shortPath);
    auto* second = WidgetOf<QGroupBox>(*form.Slot[2].Group);
    EXPECT_EQ(second->title(), Utf8(form.Slot[2].Group->Caption()));
    EXPECT_EQ(second->accessibleDescription(), QString::fromStdString(shortPath));
    form.Slot[1].Clear->Click();
    EXPECT_EQ(group->title(), Utf8(form.Slot[1].Group->Caption()));
    EXPECT_TRUE(group->accessibleDescription().isEmpty());
}

TEST_F(KeyboardAccessTest, TheInfoBoxIsTitledInCzech) {
    window.MenuBar().ActionOf(*form.MIInfo)->trigger();
    ASSERT_TRUE(WaitFor([&] { return !dialogs.Shown.empty(); }));
    EXPECT_EQ(dialogs.Shown[0].Caption, "Informace");
    EXPECT_EQ(dialogs.Shown[0].Type, platform::MsgDlgType::Information);
}

// A virtual module on the port directory of a fake machine, and the window on it: the user
// starts with nothing but the window and the keyboard, or a screen reader's actions.
class KeyboardUserTest : public ::testing::Test {
protected:
    void SetUp() override {
        qttest::App();
        sim::RunnerOptions options;
        options.Folder = machine.Root.Path + "/run";
        options.Name = "brio0";
        module = std::make_unique<sim::PtyRunner>(options);
        std::string error;
        ASSERT_TRUE(module->Start(error)) << error;
        machine.Directory.Refresh();
        ui::MainFormHooks hooks;
        hooks.Ports = &machine.Directory;
        form = std::make_unique<ui::TMainForm>(app, dialogs, hooks);
        window = std::make_unique<qt::MainWindow>(*form, app);
        window->show();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        wav = WriteWav(std::filesystem::path(machine.Root.Path) / "horn.wav", 5000);
    }
    void TearDown() override {
        if (QWidget* popup = QApplication::activePopupWidget()) popup->close();
        window.reset();
        form.reset();
        module.reset();
    }

    QWidget* WidgetOf(const platform::Control& control) { return window->View().WidgetOf(control); }
    // The test platform has no window manager to give the window back its activation once
    // a menu has closed.
    bool Reactivate() {
        window->activateWindow();
        return WaitFor([&] { return QApplication::activeWindow() == window.get(); });
    }
    // The bytes the module received since the given count.
    std::vector<std::uint8_t> ReceivedSince(std::size_t count) {
        const auto all = module->Received();
        return {all.begin() + std::ptrdiff_t(std::min(count, all.size())), all.end()};
    }
    void ExpectWrittenAndPlayed(std::size_t before) {
        EXPECT_GE(module->WithModule([](sim::Module& m) { return m.Directory()[0].Length; }),
                  5000u);
        const auto played = ReceivedSince(before);
        EXPECT_EQ(played, (std::vector<std::uint8_t>{linklayer::TestStartCode(1),
                                                     linklayer::TestStopCode(1)}));
    }

    serial::test::FakeMachine machine;
    std::unique_ptr<sim::PtyRunner> module;
    qt::QtApplication app;
    platform::ScriptedDialogs dialogs;
    std::unique_ptr<ui::TMainForm> form;
    std::unique_ptr<qt::MainWindow> window;
    std::string wav;
};

TEST_F(KeyboardUserTest, ConnectsLoadsA1WritesAndPlaysA1WithTheKeyboardAlone) {
    // Alt+C opens the COM menu; its port entry is two steps down, past the separator.
    QTest::keyClick(window.get(), Qt::Key_C, Qt::AltModifier);
    auto* comMenu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(comMenu, nullptr);
    QTest::keyClick(comMenu, Qt::Key_Down);
    ASSERT_NE(comMenu->activeAction(), nullptr);
    if (comMenu->activeAction()->text() != QStringLiteral("COM1"))
        QTest::keyClick(comMenu, Qt::Key_Down);
    ASSERT_EQ(comMenu->activeAction()->text(), QStringLiteral("COM1"));
    QTest::keyClick(comMenu, Qt::Key_Return);
    ASSERT_TRUE(WaitFor([&] { return form->DownLoad.Enabled(); })) << form->Status.SimpleText();

    // Tab to A1's waveform, its pop-up with the Menu key, "Fáze1 " with Enter.
    QWidget* paint = WidgetOf(*form->Slot[1].Paint);
    ASSERT_TRUE(Reactivate());
    for (int i = 0; i < 80 && !paint->hasFocus(); ++i)
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : window.get(),
                        Qt::Key_Tab);
    ASSERT_TRUE(paint->hasFocus());
    QTest::keyClick(paint, Qt::Key_Menu);
    auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(popup, nullptr);
    dialogs.OpenAnswers.push_back(wav);
    QTest::keyClick(popup, Qt::Key_Return);
    ASSERT_TRUE(WaitFor([&] { return form->State().Slots[1].Phase1Len == 5000; }));
    ASSERT_TRUE(Reactivate());

    // Write with Space on the write button, then A1 played while Space is held.
    QWidget* write = WidgetOf(form->DownLoad);
    write->setFocus(Qt::TabFocusReason);
    QTest::keyClick(write, Qt::Key_Space);
    ASSERT_TRUE(WaitFor([&] { return form->Status.SimpleText() == "Ok.     "; }))
        << form->Status.SimpleText();
    ASSERT_TRUE(WaitFor([&] { return form->DownLoad.Enabled(); }));
    QWidget* test = WidgetOf(*form->Slot[1].Test);
    test->setFocus(Qt::TabFocusReason);
    const std::size_t before = module->Received().size();
    QTest::keyPress(test, Qt::Key_Space);
    EXPECT_EQ(ReceivedSince(before), std::vector<std::uint8_t>{linklayer::TestStartCode(1)});
    QTest::keyRelease(test, Qt::Key_Space);
    ASSERT_TRUE(WaitFor([&] { return ReceivedSince(before).size() >= 2; }));
    ExpectWrittenAndPlayed(before);
    // The button keeps the focus for the next press.
    EXPECT_TRUE(WaitFor([&] { return test->hasFocus(); }));
}

TEST_F(KeyboardUserTest, ConnectsLoadsA1WritesAndPlaysA1ThroughAccessibilityActionsAlone) {
    const QString press = QAccessibleActionInterface::pressAction();
    // The menu bar's COM menu and its port entry.
    QAccessibleInterface* bar = QAccessible::queryAccessibleInterface(window->menuBar());
    ASSERT_NE(bar, nullptr);
    QAccessibleInterface* com = ItemNamed(bar, QStringLiteral("COM"));
    ASSERT_NE(com, nullptr);
    com->actionInterface()->doAction(QAccessibleActionInterface::showMenuAction());
    auto* comMenu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(comMenu, nullptr);
    QAccessibleInterface* com1 =
        ItemNamed(QAccessible::queryAccessibleInterface(comMenu), QStringLiteral("COM1"));
    ASSERT_NE(com1, nullptr);
    com1->actionInterface()->doAction(press);
    ASSERT_TRUE(WaitFor([&] { return form->DownLoad.Enabled(); })) << form->Status.SimpleText();

    // A1's pop-up from its group, then "Fáze1 ".
    ASSERT_TRUE(
        DoAction(WidgetOf(*form->Slot[1].Group), QAccessibleActionInterface::showMenuAction()));
    auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(popup, nullptr);
    QAccessibleInterface* phase1 = ItemNamed(QAccessible::queryAccessibleInterface(popup),
                                             Utf8(form->Slot[1].Phase1->Caption()));
    ASSERT_NE(phase1, nullptr);
    dialogs.OpenAnswers.push_back(wav);
    phase1->actionInterface()->doAction(press);
    ASSERT_TRUE(WaitFor([&] { return form->State().Slots[1].Phase1Len == 5000; }));

    ASSERT_TRUE(DoAction(WidgetOf(form->DownLoad), press));
    ASSERT_TRUE(WaitFor([&] { return form->Status.SimpleText() == "Ok.     "; }));
    ASSERT_TRUE(WaitFor([&] { return form->DownLoad.Enabled(); }));
    const std::size_t before = module->Received().size();
    ASSERT_TRUE(DoAction(WidgetOf(*form->Slot[1].Test), press));
    ASSERT_TRUE(WaitFor([&] { return ReceivedSince(before).size() >= 2; }));
    ExpectWrittenAndPlayed(before);
}

TEST_F(KeyboardUserTest, TheFocusReturnsToWhatStartedATransfer) {
    qt::CallModel([&] { form->MCOM->Item(2).Click(); });
    ASSERT_TRUE(WaitFor([&] { return form->DownLoad.Enabled(); })) << form->Status.SimpleText();
    dialogs.OpenAnswers.push_back(wav);
    qt::CallModel([&] { form->Slot[1].Phase1->Click(); });
    ASSERT_EQ(form->State().Slots[1].Phase1Len, 5000);
    QWidget* write = WidgetOf(form->DownLoad);
    QWidget* test = WidgetOf(*form->Slot[1].Test);
    const struct {
        const char* what;
        QWidget* start;
        std::function<void()> act;
    } cases[] = {
        {"Enter on the write button", write, [&] { QTest::keyClick(write, Qt::Key_Return); }},
        {"keypad Enter on the write button", write,
         [&] { QTest::keyClick(write, Qt::Key_Enter, Qt::KeypadModifier); }},
        // Ctrl+A reads the module: A1 holds a sound that is only here, so it asks first.
        {"Ctrl+A on a test button", test,
         [&] {
             dialogs.ChoiceAnswers.push_back(0);
             QTest::keyClick(test, Qt::Key_A, Qt::ControlModifier);
         }},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(Reactivate());
        c.start->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(c.start->hasFocus()) << c.what;
        form->Status.SetSimpleText("");
        c.act();
        ASSERT_TRUE(WaitFor([&] { return form->Status.SimpleText() == "Ok.     "; }))
            << c.what << ": " << form->Status.SimpleText();
        EXPECT_TRUE(WaitFor([&] { return c.start->hasFocus(); }, 1s))
            << c.what << ": " << StopName(QApplication::focusWidget());
    }
}

TEST_F(KeyboardAccessTest, TabReachesEveryEnabledControlInReadingOrder) {
    // Every control of the window enabled: A1 long enough for the servo curve, and the
    // module's controls as after a connect.
    Load(1, WriteWav(folder_ / "a1.wav", 6000));
    for (platform::Control* c : std::initializer_list<platform::Control*>{
             &form.AUpload, &form.BUpload, &form.DownLoad, form.Slot[1].Test, form.Slot[2].Test,
             form.Slot[3].Test, form.Slot[4].Test})
        c->SetEnabled(true);
    std::vector<std::string> expected = {"A16kHz", "AMomentary", "AUpload", "A1Paint", "RdGrpA1",
                                         "A1Test", "A1Hilf",     "A2Paint", "RdGrpA2", "A2Test"};
    for (int k = 1; k <= 19; ++k)
        expected.push_back("A1SrvTrkBr" + std::to_string(k));
    for (const char* name : {"A1Servo", "A1SetToZero", "B16kHz", "BMomentary", "BUpload", "B1Paint",
                             "RdGrpB1", "B1Test", "B2Paint", "RdGrpB2", "B2Test", "DownLoad"})
        expected.push_back(name);

    WidgetOf(form.A16kHz)->setFocus(Qt::TabFocusReason);
    std::vector<std::string> reached;
    for (std::size_t i = 0; i <= expected.size(); ++i) {
        reached.push_back(StopName(QApplication::focusWidget()));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    expected.push_back("A16kHz");  // and round again
    EXPECT_EQ(reached, expected);

    // Shift+Tab goes back the same way.
    WidgetOf(form.DownLoad)->setFocus(Qt::TabFocusReason);
    std::vector<std::string> back;
    for (std::size_t i = 2; i < expected.size(); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
        back.push_back(StopName(QApplication::focusWidget()));
    }
    EXPECT_EQ(back, std::vector<std::string>(expected.rbegin() + 2, expected.rend()));
}

TEST_F(KeyboardAccessTest, ArrowKeysMoveWithinOneRadioSet) {
    // The rate pair: Right selects 8 kHz, and the handler applies it to the channel.
    Load(1, WriteWav(folder_ / "a1.wav", 6000));
    QWidget* fast = WidgetOf(form.A16kHz);
    fast->setFocus(Qt::TabFocusReason);
    QTest::keyClick(fast, Qt::Key_Right);
    EXPECT_TRUE(form.A8kHz.Checked());
    EXPECT_TRUE(form.State().Slots[1].Rate8k);
    EXPECT_EQ(StopName(QApplication::focusWidget()), "A8kHz");
    // The next Tab leaves the pair, now from its selected button.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(StopName(QApplication::focusWidget()), "AMomentary");

    // A mode group: Down steps through its items, each a click, and stays in the group.
    QWidget* first = ModeItem(1, 0);
    first->setFocus(Qt::TabFocusReason);
    QTest::keyClick(first, Qt::Key_Down);
    EXPECT_EQ(form.Slot[1].RdGrp->ItemIndex(), 1);
    EXPECT_TRUE(form.State().Slots[1].Loop);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    EXPECT_EQ(form.Slot[1].RdGrp->ItemIndex(), 2);
    EXPECT_TRUE(form.Slot[1].Phase2->Enabled());
    EXPECT_EQ(StopName(QApplication::focusWidget()), "RdGrpA1");
}

}  // namespace
