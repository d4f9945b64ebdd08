// The binders: user input reaches the model through its setters and runs each handler
// once; model changes show in the widgets without feeding back.

#include <gtest/gtest.h>

#include <QAccessible>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTest>
#include <functional>
#include <stdexcept>
#include <tuple>

#include "QtTestApp.h"
#include "platform/Controls.h"
#include "platform/PaintBox.h"
#include "platform/SilentAbort.h"
#include "qt/ButtonBinder.h"
#include "qt/ControlView.h"
#include "qt/PaintBoxBinder.h"
#include "qt/QtApplication.h"
#include "qt/RadioGroupBinder.h"

using namespace platform;

namespace {

// A small window: one group with one control of each kind.
class BindingTest : public ::testing::Test {
protected:
    // The models are built and selected before the handlers are assigned, so the initial r16 and
    // item 0 selections stay out of the counters. Only then is the ControlView created, so its
    // widgets start out showing those selections.
    BindingTest() {
        RadioButton::Join({&r16, &r8});
        r16.SetChecked(true);
        mode.SetItemIndex(0);
        check.OnClick = [this](Control&) { ++checkClicks; };
        r16.OnClick = r8.OnClick = [this](Control& s) { radioClicks.push_back(s.Name()); };
        mode.OnClick = [this](Control&) { modeClicks.push_back(mode.ItemIndex()); };
        bar.OnChange = [this](Control&) { ++barChanges; };
        view = std::make_unique<qt::ControlView>(root, app, QSize(400, 300));
        view->show();
        // Waits until the window is exposed, so the mouse and key events that QTest sends reach
        // shown widgets.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    }

    // Looks up the widget the view made for a model control and casts it to the expected Qt class.
    // A missing widget or one of the wrong kind gives nullptr and fails with the control's name.
    template <typename W>
    W* WidgetOf(const Control& c) {
        auto* w = dynamic_cast<W*>(view->WidgetOf(c));
        EXPECT_NE(w, nullptr) << c.Name();
        return w;
    }

    // As the first member it is initialised before any control, binder or widget, so the
    // QApplication exists before any Qt object is made.
    QApplication& qapp = qttest::App();
    Control root{"Form", nullptr, {0, 0, 400, 300}};
    GroupBox group{"Group", &root, {8, 3, 380, 250}, "Kanál A     "};
    CheckBox check{"Check", &group, {8, 20, 138, 17}, "Funkce tlačítka       "};
    RadioButton r16{"A16kHz", &group, {8, 40, 57, 17}, "16kHz"};
    RadioButton r8{"A8kHz", &group, {70, 40, 49, 17}, "8kHz"};
    GroupBox inner{"Inner", &group, {8, 60, 273, 151}, "   Vzorek    A1 "};
    RadioGroup mode{"RdGrpA1",
                    &inner,
                    {8, 84, 108, 58},
                    "Mód      ",
                    {"BEZsmyčky", "Smyčka 1 fáze", "Smyčka 3 fází"}};
    PaintBox paint{"A1Paint", &inner, {8, 16, 256, 64}};
    Button test{"A1Test", &inner, {194, 88, 70, 31}, "     Test      "};
    TrackBar bar{"A1SrvTrkBr7", &group, {300, 20, 24, 106}, -125, 125};
    Label label{"A1Size", &group, {150, 20, 74, 13}, "Vel.: "};
    Gauge gauge{"Gauge", &root, {8, 256, 380, 17}};
    StatusBar status{"Status", &root, {0, 280, 400, 16}};

    qt::QtApplication app;
    // Declared after the controls, so it is destroyed before the models its widgets show.
    std::unique_ptr<qt::ControlView> view;
    int checkClicks = 0;
    std::vector<std::string> radioClicks;
    std::vector<int> modeClicks;
    int barChanges = 0;
};

TEST_F(BindingTest, CheckBoxClickAndProgrammaticChangeEachRunTheHandlerOnce) {
    auto* box = WidgetOf<QCheckBox>(check);
    // This user click reaches the model, so check.Checked() follows and the handler runs only once
    // for it.
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(5, box->height() / 2));
    EXPECT_TRUE(check.Checked());
    EXPECT_EQ(checkClicks, 1);

    // From code the widget follows the model, and the handler runs just once more, with no second
    // run from the widget's own change.
    check.SetChecked(false);
    EXPECT_FALSE(box->isChecked());
    EXPECT_EQ(checkClicks, 2);
}

TEST_F(BindingTest, RadioButtonRunsItsHandlerOnlyWhenItBecomesSelected) {
    auto* w16 = WidgetOf<QRadioButton>(r16);
    auto* w8 = WidgetOf<QRadioButton>(r8);
    // Selecting r8 makes the model uncheck r16. Only r8's handler runs, because becoming
    // unselected runs nothing.
    QTest::mouseClick(w8, Qt::LeftButton, {}, QPoint(5, w8->height() / 2));
    EXPECT_EQ(radioClicks, std::vector<std::string>{"A8kHz"});
    EXPECT_TRUE(w8->isChecked());
    EXPECT_FALSE(w16->isChecked());

    // A click on the selected button changes nothing and runs nothing.
    QTest::mouseClick(w8, Qt::LeftButton, {}, QPoint(5, w8->height() / 2));
    EXPECT_TRUE(w8->isChecked());
    EXPECT_EQ(radioClicks.size(), 1u);

    // From code: the handler once, and the widgets follow.
    r16.SetChecked(true);
    // The order shows that the code-set selection ran A16kHz's handler after the earlier user
    // click.
    EXPECT_EQ(radioClicks, (std::vector<std::string>{"A8kHz", "A16kHz"}));
    EXPECT_TRUE(w16->isChecked());
    EXPECT_FALSE(w8->isChecked());
}

// The toggle action is the route a screen reader takes. Each step expects it to change the model
// just as a click would, including radio exclusivity and the group's items.
TEST_F(BindingTest, AccessibilityTogglesReachTheModelAsClicksDo) {
    auto toggle = [](QWidget* widget) {
        QAccessibleInterface* shown = QAccessible::queryAccessibleInterface(widget);
        ASSERT_NE(shown, nullptr);
        ASSERT_NE(shown->actionInterface(), nullptr);
        ASSERT_TRUE(shown->actionInterface()->actionNames().contains(
            QAccessibleActionInterface::toggleAction()));
        shown->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    };
    // The static_cast relies on the binder that the view keeps for a RadioGroup being a
    // RadioGroupBinder, which exposes one QRadioButton per item.
    auto* items = static_cast<qt::RadioGroupBinder*>(view->BinderOf(mode));
    toggle(WidgetOf<QCheckBox>(check));
    EXPECT_TRUE(check.Checked());
    EXPECT_EQ(checkClicks, 1);
    toggle(WidgetOf<QCheckBox>(check));
    EXPECT_FALSE(check.Checked());
    EXPECT_EQ(checkClicks, 2);

    toggle(WidgetOf<QRadioButton>(r8));
    EXPECT_TRUE(r8.Checked());
    EXPECT_FALSE(r16.Checked());
    EXPECT_EQ(radioClicks, std::vector<std::string>{"A8kHz"});
    EXPECT_FALSE(WidgetOf<QRadioButton>(r16)->isChecked());

    toggle(items->ItemButton(2));
    EXPECT_EQ(mode.ItemIndex(), 2);
    EXPECT_EQ(modeClicks, std::vector<int>{2});
    // Arrow keys move the selection within the group, each step a click.
    items->ItemButton(2)->setFocus();
    QTest::keyClick(items->ItemButton(2), Qt::Key_Up);
    EXPECT_EQ(mode.ItemIndex(), 1);
    EXPECT_EQ(modeClicks, (std::vector<int>{2, 1}));
    // Focus moves with the selection to item 1, so a further arrow key would move on from there.
    EXPECT_TRUE(items->ItemButton(1)->hasFocus());
}

TEST_F(BindingTest, RadioGroupClicksOnlyEnabledItemsAndShowsModelSelection) {
    auto* binder = static_cast<qt::RadioGroupBinder*>(view->BinderOf(mode));
    mode.SetItemEnabled(0, false);
    // Disabling an item in the model reaches that item's widget straight away.
    EXPECT_FALSE(binder->ItemButton(0)->isEnabled());

    QRadioButton* item2 = binder->ItemButton(2);
    QTest::mouseClick(item2, Qt::LeftButton, {}, QPoint(5, item2->height() / 2));
    EXPECT_EQ(mode.ItemIndex(), 2);
    EXPECT_EQ(modeClicks, std::vector<int>{2});

    // The disabled item cannot be picked; the selection stays on item 2.
    QTest::mouseClick(binder->ItemButton(0), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(mode.ItemIndex(), 2);
    EXPECT_EQ(modeClicks.size(), 1u);

    mode.SetItemIndex(1);
    EXPECT_EQ(modeClicks, (std::vector<int>{2, 1}));
    EXPECT_TRUE(binder->ItemButton(1)->isChecked());
    EXPECT_FALSE(binder->ItemButton(2)->isChecked());
    // -1 unchecks all three item buttons and runs no handler, so two recorded clicks remain.
    mode.SetItemIndex(-1);
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(binder->ItemButton(i)->isChecked());
    EXPECT_EQ(modeClicks.size(), 2u);
}

TEST_F(BindingTest, TrackBarReportsKeysBeforeTheSliderMoves) {
    struct Case {
        int qtKey;
        Qt::KeyboardModifiers modifiers;
        int reported;
        int positionAfter;  // from 0, page size 25
    };
    // Each key must be reported exactly once, while the position is still 0, and only then move
    // the slider. Up and Left go to -1, Down and Right to 1, the page keys by 25, and Home and End
    // to the range ends. The keypad 0 is reported but moves nothing.
    const Case cases[] = {
        {Qt::Key_0, Qt::KeypadModifier, 0x60, 0},
        {Qt::Key_Up, {}, 0x26, -1},
        {Qt::Key_Down, {}, 0x28, 1},
        {Qt::Key_Left, {}, 0x25, -1},
        {Qt::Key_Right, {}, 0x27, 1},
        {Qt::Key_PageUp, {}, 0x21, -25},
        {Qt::Key_PageDown, {}, 0x22, 25},
        {Qt::Key_Home, {}, 0x24, -125},
        {Qt::Key_End, {}, 0x23, 125},
    };
    bar.SetPageSize(25);
    auto* slider = WidgetOf<QSlider>(bar);
    for (const Case& c : cases) {
        // The reset makes every case start at 0, so the reported position can be compared with 0.
        bar.SetPosition(0);
        std::vector<std::pair<int, int>> reports;  // key, position when reported
        // Assigned again in each case, so the handler captures this iteration's reports vector.
        bar.OnKeyDown = [&](Control&, int& key, unsigned) {
            reports.emplace_back(key, bar.Position());
        };
        QTest::keyClick(slider, static_cast<Qt::Key>(c.qtKey), c.modifiers);
        ASSERT_EQ(reports.size(), 1u) << c.qtKey;
        EXPECT_EQ(reports[0], std::make_pair(c.reported, 0)) << c.qtKey;
        EXPECT_EQ(bar.Position(), c.positionAfter) << c.qtKey;
        EXPECT_EQ(slider->value(), c.positionAfter) << c.qtKey;
    }
    // A handler that swallows the key keeps the slider where it is.
    bar.SetPosition(0);
    // A handler that sets key to 0 swallows it, so the binder must not pass the key on to the
    // slider.
    bar.OnKeyDown = [](Control&, int& key, unsigned) { key = 0; };
    QTest::keyClick(slider, Qt::Key_Down);
    EXPECT_EQ(bar.Position(), 0);
}

TEST_F(BindingTest, TrackBarMouseMovesRunOnChangeOnceAndTheThumbCanBeHidden) {
    auto* slider = WidgetOf<QSlider>(bar);
    // triggerAction moves the slider as a page click by the mouse does. The model takes the
    // slider's value, and OnChange runs once even though the model then updates the widget.
    slider->triggerAction(QAbstractSlider::SliderPageStepAdd);
    EXPECT_EQ(bar.Position(), slider->pageStep());
    EXPECT_EQ(barChanges, 1);

    // Hiding the thumb must change the drawn image, and showing it again must restore it pixel for
    // pixel.
    const QImage withThumb = slider->grab().toImage();
    bar.SetSliderVisible(false);
    EXPECT_NE(slider->grab().toImage(), withThumb);
    bar.SetSliderVisible(true);
    EXPECT_EQ(slider->grab().toImage(), withThumb);
}

TEST_F(BindingTest, ButtonsReportMouseDownAndUpWithButtonShiftAndPosition) {
    struct Report {
        bool down;
        MouseButton button;
        unsigned shift;
        int x, y;
        bool operator==(const Report&) const = default;
    };
    std::vector<Report> reports;
    test.OnMouseDown = [&](Control&, MouseButton b, unsigned s, int x, int y) {
        reports.push_back({true, b, s, x, y});
    };
    test.OnMouseUp = [&](Control&, MouseButton b, unsigned s, int x, int y) {
        reports.push_back({false, b, s, x, y});
    };
    // Each Qt button maps to a model MouseButton and a held flag. The press expects shift plus
    // that flag, and the release expects only shift, as the button is no longer held. Positions
    // pass through unchanged.
    const std::tuple<Qt::MouseButton, MouseButton, unsigned> buttons[] = {
        {Qt::LeftButton, MouseButton::Left, ssLeft},
        {Qt::RightButton, MouseButton::Right, ssRight},
        {Qt::MiddleButton, MouseButton::Middle, ssMiddle},
    };
    auto* widget = WidgetOf<QPushButton>(test);
    for (const auto& [qtButton, button, held] : buttons) {
        reports.clear();
        QTest::mousePress(widget, qtButton, Qt::ShiftModifier, QPoint(5, 7));
        QTest::mouseRelease(widget, qtButton, Qt::ShiftModifier, QPoint(6, 8));
        const std::vector<Report> expected = {{true, button, ssShift | held, 5, 7},
                                              {false, button, ssShift, 6, 8}};
        EXPECT_EQ(reports, expected) << static_cast<int>(button);
    }
    // A disabled button reports nothing.
    reports.clear();
    // Disabling inner, the button's parent, is enough to silence the button.
    inner.SetEnabled(false);
    QTest::mouseClick(widget, Qt::LeftButton, {}, QPoint(5, 7));
    EXPECT_TRUE(reports.empty());
}

TEST_F(BindingTest, SpaceHeldOnAButtonIsTheMouseButtonHeldAndEnterIsAPressAndRelease) {
    std::vector<std::string> reports;
    test.OnMouseDown = [&](Control&, MouseButton b, unsigned s, int x, int y) {
        // A keyboard press is reported at the button's centre: half of its 70 by 31 size, rounded
        // down, gives 35,15.
        const bool centre = x == 35 && y == 15;
        reports.push_back(b == MouseButton::Left && s == ssLeft && centre ? "down" : "odd down");
    };
    test.OnMouseUp = [&](Control&, MouseButton b, unsigned s, int, int) {
        reports.push_back(b == MouseButton::Left && s == 0 ? "up" : "odd up");
    };
    test.OnClick = [&](Control&) { reports.push_back("click"); };
    auto* widget = WidgetOf<QPushButton>(test);
    widget->setFocus();
    // The cases run in order on one focused widget, so the press, the repeat and the release of
    // Space form one held key.
    const struct {
        const char* what;
        std::function<void()> act;
        std::vector<std::string> expected;
    } cases[] = {
        {"space pressed", [&] { QTest::keyPress(widget, Qt::Key_Space); }, {"down"}},
        // Held keys repeat; the button stays held.
        {"space repeated",
         [&] {
             // The last argument marks the key press as an auto-repeat.
             QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, " ", true);
             QApplication::sendEvent(widget, &repeat);
         },
         {}},
        // The release counts once no repeat's press has followed it.
        {"space released",
         [&] {
             QTest::keyRelease(widget, Qt::Key_Space);
             // Click and up are reported only after this wait of two repeat gaps, once the release
             // is known not to be part of a repeat.
             QTest::qWait(2 * qt::ReportingButton::RepeatGapMs);
         },
         {"click", "up"}},
        {"enter", [&] { QTest::keyClick(widget, Qt::Key_Enter); }, {"down", "click", "up"}},
        {"return", [&] { QTest::keyClick(widget, Qt::Key_Return); }, {"down", "click", "up"}},
        // A screen reader's press is a press and release too.
        {"accessibility press",
         [&] {
             QAccessibleInterface* shown = QAccessible::queryAccessibleInterface(widget);
             ASSERT_NE(shown->actionInterface(), nullptr);
             shown->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
             // Gives the press action's release time to arrive before the reports are compared.
             QTest::qWait(300);
         },
         {"down", "click", "up"}},
        // The mouse is reported once, not once more by the button's own press and release.
        {"mouse",
         [&] { QTest::mouseClick(widget, Qt::LeftButton, {}, QPoint(35, 15)); },
         {"down", "click", "up"}},
    };
    for (const auto& c : cases) {
        reports.clear();
        c.act();
        EXPECT_EQ(reports, c.expected) << c.what;
    }
}

// A held Space arrives in every way X11 and its window system deliver a key's repeats:
// release and press pairs marked as repeats, the same pairs unmarked (the window system
// did not see both at once), and presses alone (detectable auto-repeat). Each is one press
// and one release of the button.
TEST_F(BindingTest, AHeldSpaceIsOnePressAndOneReleaseHoweverItsRepeatsArrive) {
    std::vector<std::string> reports;
    test.OnMouseDown = [&](Control&, MouseButton, unsigned, int, int) {
        reports.push_back("down");
    };
    test.OnMouseUp = [&](Control&, MouseButton, unsigned, int, int) { reports.push_back("up"); };
    test.OnClick = [&](Control&) { reports.push_back("click"); };
    auto* widget = WidgetOf<QPushButton>(test);
    widget->setFocus();
    // Each event goes straight to the widget and is followed by a 1 ms wait, so timers and queued
    // events can run between events, as they would during a real repeat.
    auto send = [&](QEvent::Type type, bool repeat) {
        QKeyEvent key(type, Qt::Key_Space, Qt::NoModifier, " ", repeat);
        QApplication::sendEvent(widget, &key);
        QTest::qWait(1);
    };
    const struct {
        const char* what;
        std::function<void()> repeat;
    } cases[] = {
        {"marked pairs",
         [&] {
             send(QEvent::KeyRelease, true);
             send(QEvent::KeyPress, true);
         }},
        {"unmarked pairs",
         [&] {
             send(QEvent::KeyRelease, false);
             send(QEvent::KeyPress, false);
         }},
        {"presses alone", [&] { send(QEvent::KeyPress, false); }},
    };
    // Each style starts with a plain press and ten repeats, and must still show a single down. The
    // final plain release plus three repeat gaps then gives click and up.
    for (const auto& c : cases) {
        reports.clear();
        send(QEvent::KeyPress, false);
        for (int i = 0; i < 10; ++i)
            c.repeat();
        EXPECT_EQ(reports, std::vector<std::string>{"down"}) << c.what;
        send(QEvent::KeyRelease, false);
        QTest::qWait(3 * qt::ReportingButton::RepeatGapMs);
        EXPECT_EQ(reports, (std::vector<std::string>{"down", "click", "up"})) << c.what;
    }
    // Two presses apart are two presses.
    reports.clear();
    // A full wait follows each release, so the second press is not taken as a repeat of the first.
    for (int i = 0; i < 2; ++i) {
        send(QEvent::KeyPress, false);
        send(QEvent::KeyRelease, false);
        QTest::qWait(3 * qt::ReportingButton::RepeatGapMs);
    }
    EXPECT_EQ(reports, (std::vector<std::string>{"down", "click", "up", "down", "click", "up"}));
}

TEST_F(BindingTest, ModelChangesShowInTheWidgets) {
    label.SetCaption("Vel. : 12,5kB ");
    EXPECT_EQ(WidgetOf<QLabel>(label)->text(), QString::fromUtf8("Vel. : 12,5kB "));
    inner.SetCaption("   Vzorek    A1 (krátký stisk)      ");
    auto* innerBox = WidgetOf<QGroupBox>(inner);
    EXPECT_EQ(innerBox->title(), QString::fromUtf8("   Vzorek    A1 (krátký stisk)      "));
    // Read by its own caption, not after the outer group.
    EXPECT_EQ(innerBox->accessibleName(), innerBox->title());

    // Disabling the outer group reaches a widget nested inside it.
    group.SetEnabled(false);
    EXPECT_FALSE(WidgetOf<QCheckBox>(check)->isEnabled());
    group.SetEnabled(true);
    test.SetVisible(false);
    EXPECT_FALSE(WidgetOf<QPushButton>(test)->isVisible());

    // A Gauge is shown as a QProgressBar. Its ForeColor goes into the palette's Highlight role,
    // and the system colour BtnText maps to the palette's ButtonText colour.
    auto* progress = WidgetOf<QProgressBar>(gauge);
    gauge.SetProgress(42);
    gauge.SetForeColor(colors::Red);
    EXPECT_EQ(progress->value(), 42);
    EXPECT_EQ(progress->palette().color(QPalette::Highlight), QColor(255, 0, 0));
    gauge.SetForeColor(colors::BtnText);
    EXPECT_EQ(progress->palette().color(QPalette::Highlight),
              progress->palette().color(QPalette::ButtonText));

    // The status bar's simple text is shown unchanged, trailing spaces included.
    status.SetSimpleText("Ok.     ");
    EXPECT_EQ(WidgetOf<QLabel>(status)->text(), QStringLiteral("Ok.     "));
}

TEST_F(BindingTest, TheStatusBarIsReadByItsTextAndEachNewTextIsANewName) {
    // Qt announces every change of a widget's accessible name (a name-change event to the
    // screen reader's bridge). The test platform has no such bridge, so Qt drops the events
    // before any update handler sees them; what is checked is the name they announce.
    QWidget* widget = view->WidgetOf(status);
    QAccessibleInterface* shown = QAccessible::queryAccessibleInterface(widget);
    ASSERT_NE(shown, nullptr);
    const struct {
        const char* text;
        const char* read;  // the name a screen reader reads
    } cases[] = {
        {"Brio+  připojen!     ", "Brio+  připojen!     "},
        {"Ok.     ", "Ok.     "},
        // An empty bar is read by what it is.
        {"", "Stavový řádek"},
        {"Modul1", "Modul1"},
    };
    for (const auto& c : cases) {
        status.SetSimpleText(c.text);
        EXPECT_EQ(widget->accessibleName(), QString::fromUtf8(c.read)) << c.text;
        EXPECT_EQ(shown->text(QAccessible::Name), QString::fromUtf8(c.read)) << c.text;
    }
    // The description stays the bar's kind whatever the text is, so an empty bar's name equals its
    // description.
    EXPECT_EQ(shown->text(QAccessible::Description), QString::fromUtf8("Stavový řádek"));
}

TEST_F(BindingTest, RadioButtonsReachAssistiveTechnologyAsRadioButtons) {
    auto* items = static_cast<qt::RadioGroupBinder*>(view->BinderOf(mode));
    QRadioButton* w16 = WidgetOf<QRadioButton>(r16);
    QRadioButton* w8 = WidgetOf<QRadioButton>(r8);
    const std::vector<QRadioButton*> buttons = {w16, w8, items->ItemButton(0), items->ItemButton(1),
                                                items->ItemButton(2)};
    // The roles are checked before and after the model clears the buttons, since the role must
    // stay RadioButton however the widgets came to be unchecked.
    auto expectRadioRoles = [&](const char* when) {
        for (QRadioButton* button : buttons) {
            QAccessibleInterface* radio = QAccessible::queryAccessibleInterface(button);
            ASSERT_NE(radio, nullptr);
            EXPECT_EQ(radio->role(), QAccessible::RadioButton)
                << when << " " << button->text().toStdString();
        }
    };
    expectRadioRoles("at start");
    // The model clears a selected button, which Qt's own exclusivity would refuse to show.
    r16.SetChecked(false);
    EXPECT_FALSE(w16->isChecked());
    EXPECT_FALSE(w8->isChecked());
    mode.SetItemIndex(2);
    mode.SetItemIndex(-1);
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(items->ItemButton(i)->isChecked()) << i;
    // A user's pick still selects exactly one.
    QTest::mouseClick(w8, Qt::LeftButton, {}, QPoint(5, w8->height() / 2));
    EXPECT_TRUE(r8.Checked());
    EXPECT_TRUE(w8->isChecked());
    EXPECT_FALSE(w16->isChecked());
    expectRadioRoles("after the model cleared them");
}

TEST_F(BindingTest, AnAbortInAHandlerEndsThatHandlerAndTheWindowStaysUsable) {
    // Each handler throws the silent abort the way a port failure ends an operation; one
    // throws an error of another kind. Neither may reach Qt.
    int runs = 0;
    // Counts the run and then throws. Each case expects exactly one run, so the event was neither
    // dropped nor delivered twice.
    auto abort = [&] {
        ++runs;
        throw SilentAbort();
    };
    auto* slider = WidgetOf<QSlider>(bar);
    auto* items = static_cast<qt::RadioGroupBinder*>(view->BinderOf(mode));
    const struct {
        const char* what;
        std::function<void()> arm;
        std::function<void()> act;
    } cases[] = {
        {"button click", [&] { test.OnClick = [&](Control&) { abort(); }; },
         [&] { QTest::mouseClick(WidgetOf<QPushButton>(test), Qt::LeftButton); }},
        {"button click, other error",
         [&] {
             test.OnClick = [&](Control&) {
                 ++runs;
                 throw std::runtime_error("a fault of the program");
             };
         },
         [&] { QTest::mouseClick(WidgetOf<QPushButton>(test), Qt::LeftButton); }},
        {"button mouse down",
         [&] {
             // OnClick is cleared, so only the mouse-down handler can throw during this click.
             test.OnClick = nullptr;
             test.OnMouseDown = [&](Control&, MouseButton, unsigned, int, int) { abort(); };
         },
         [&] { QTest::mouseClick(WidgetOf<QPushButton>(test), Qt::LeftButton); }},
        {"check box", [&] { check.OnClick = [&](Control&) { abort(); }; },
         [&] { QTest::mouseClick(WidgetOf<QCheckBox>(check), Qt::LeftButton, {}, QPoint(5, 8)); }},
        {"radio button", [&] { r8.OnClick = [&](Control&) { abort(); }; },
         [&] { QTest::mouseClick(WidgetOf<QRadioButton>(r8), Qt::LeftButton, {}, QPoint(5, 8)); }},
        {"radio group item", [&] { mode.OnClick = [&](Control&) { abort(); }; },
         [&] { QTest::mouseClick(items->ItemButton(2), Qt::LeftButton, {}, QPoint(5, 5)); }},
        {"track bar key", [&] { bar.OnKeyDown = [&](Control&, int&, unsigned) { abort(); }; },
         [&] { QTest::keyClick(slider, Qt::Key_Down); }},
        {"track bar move", [&] { bar.OnChange = [&](Control&) { abort(); }; },
         [&] { slider->triggerAction(QAbstractSlider::SliderPageStepAdd); }},
        {"paint", [&] { paint.OnPaint = [&](Control&) { abort(); }; },
         [&] { view->WidgetOf(paint)->grab(); }},
        {"hint",
         [&] {
             // Entering the button publishes its hint, which calls the OnHint handler that throws.
             test.SetHint("Přehraje vzorek");
             app.OnHint = [&] { abort(); };
         },
         [&] {
             QEvent enter(QEvent::Enter);
             QApplication::sendEvent(view->WidgetOf(test), &enter);
         }},
    };
    for (const auto& c : cases) {
        runs = 0;
        c.arm();
        c.act();
        // One run shows the handler was reached. The post after it shows the binder caught the
        // exception and the application still processes messages.
        EXPECT_EQ(runs, 1) << c.what;
        // The loop runs on.
        bool posted = false;
        app.Post([&] { posted = true; });
        app.ProcessMessages();
        EXPECT_TRUE(posted) << c.what;
    }
    // The check box was ticked before its handler aborted: the widget shows the model, and
    // takes the next click.
    EXPECT_TRUE(check.Checked());
    EXPECT_TRUE(WidgetOf<QCheckBox>(check)->isChecked());
    // With the handler removed, the next click must untick the model, which shows the widget was
    // not left out of step after the abort.
    check.OnClick = nullptr;
    QTest::mouseClick(WidgetOf<QCheckBox>(check), Qt::LeftButton, {}, QPoint(5, 8));
    EXPECT_FALSE(check.Checked());
    EXPECT_FALSE(WidgetOf<QCheckBox>(check)->isChecked());
}

TEST_F(BindingTest, PaintEventsRunOnPaintOnceAndShowTheCanvas) {
    int paints = 0;
    paint.OnPaint = [&](Control&) {
        ++paints;
        paint.Canvas().SetPixel(3, 2, colors::Red);
    };
    QWidget* widget = view->WidgetOf(paint);
    // grab() paints the widget. That runs OnPaint once and shows the model canvas: red at 3,2 and
    // the untouched white neighbour at 4,2.
    const QImage shown = widget->grab().toImage();
    EXPECT_EQ(paints, 1);
    EXPECT_EQ(shown.pixelColor(3, 2), QColor(255, 0, 0));
    EXPECT_EQ(shown.pixelColor(4, 2), QColor(255, 255, 255));
    // The notification that Paint() sends must not ask for yet another paint.
    const int before = paints;
    // Gives any queued repaint time to run. The count must not rise.
    QTest::qWait(50);
    EXPECT_EQ(paints, before);

    // The program draws and invalidates: the widget repaints from the new canvas.
    paint.OnPaint = nullptr;
    paint.Canvas().SetPixel(10, 10, colors::Green);
    paint.Invalidate();
    EXPECT_EQ(widget->grab().toImage().pixelColor(10, 10), QColor(0, 0x80, 0));
}

TEST_F(BindingTest, MouseOverAControlPutsItsHintIntoTheApplication) {
    test.SetHint("Přehraje vzorek");
    std::vector<std::string> hints;
    app.OnHint = [&] { hints.push_back(app.Hint()); };
    QWidget* widget = view->WidgetOf(test);
    // Enter publishes the control's hint and Leave clears it, so OnHint sees the hint and then the
    // empty string. The hint also becomes the widget's tooltip.
    QEvent enter(QEvent::Enter);
    QApplication::sendEvent(widget, &enter);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(widget, &leave);
    EXPECT_EQ(hints, (std::vector<std::string>{"Přehraje vzorek", ""}));
    EXPECT_EQ(widget->toolTip(), QString::fromUtf8("Přehraje vzorek"));
}

}  // namespace
