// The program's window on the real window model.

#include <gtest/gtest.h>

#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QTimer>

#include <sys/file.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "../serial/SerialTestSupport.h"
#include "QtTestApp.h"
#include "WindowUnderTest.h"
#include "files/WavHeader.h"
#include "platform/ScriptedDialogs.h"
#include "platform/SilentAbort.h"
#include "qt/MainWindow.h"
#include "qt/PaintBoxBinder.h"
#include "qt/Program.h"
#include "qt/QtApplication.h"
#include "sim/PtyRunner.h"
#include "ui/Main.h"

using namespace std::chrono_literals;

namespace {

// A 5000-byte 8-bit WAV of a sawtooth, named for the test and this process.
std::string SawtoothWav(const std::string& name) {
    const auto path = (std::filesystem::temp_directory_path() /
                       (name + "-" + std::to_string(::getpid()) + ".wav"))
                          .string();
    const auto header = files::MakeWavHeader(5000, false);
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(header.data()), header.size());
    for (int i = 0; i < 5000; ++i)
        out.put(static_cast<char>(128 + (i % 100) - 50));
    return path;
}

class MainWindowTest : public ::testing::Test, protected qttest::WindowUnderTest {};

TEST_F(MainWindowTest, SmallScreenPlacesTheWindowAtTheTopLeft) {
    // The test platform's screen (500 x 400) is smaller than the window both ways.
    ASSERT_LT(app.PrimaryScreen().Width, form.OuterWidth());
    ASSERT_LT(app.PrimaryScreen().Height, form.OuterHeight() + 40);
    EXPECT_EQ(form.Top(), 0);
    EXPECT_EQ(form.Left(), 0);
    EXPECT_EQ(window.pos(), QPoint(0, 0));
}

TEST_F(MainWindowTest, FixedWindowWithTheFormsCaptionAndStartUpTexts) {
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Brio+Prog - CZECH pro KOLIBRI    "));
    EXPECT_EQ(window.centralWidget()->size(), QSize(585, 676));
    EXPECT_EQ(window.minimumSize(), window.maximumSize());
    EXPECT_FALSE(window.windowFlags() & Qt::WindowMaximizeButtonHint);

    const struct {
        const char* name;
        const char* caption;
    } groups[] = {
        {"A1Group", "   Vzorek    A1 (krátký stisk)      "},
        {"A2Group", "   Vzorek    A2 dlouhý stisk        "},
        {"B1Group", "   Vzorek    B1 (krátký stisk)      "},
        {"B2Group", "   Vzorek    B2 dlouhý stisk        "},
        {"AGroup", "Kanál A     "},
    };
    for (const auto& g : groups) {
        auto* box = qobject_cast<QGroupBox*>(window.View().WidgetOf(*form.Find(g.name)));
        ASSERT_NE(box, nullptr) << g.name;
        EXPECT_EQ(box->title(), QString::fromUtf8(g.caption)) << g.name;
        // Screen readers read the slot group by its own caption, not after Kanál A.
        EXPECT_EQ(box->accessibleName(), QString::fromUtf8(g.caption)) << g.name;
    }
    // Every menu of the bar, in order, with its accelerator letter.
    QStringList menus;
    for (QAction* a : window.menuBar()->actions())
        menus << a->text();
    EXPECT_EQ(menus, (QStringList{"&Data ", "&COM", "&Info"}));
}

TEST_F(MainWindowTest, HintOfTheControlUnderTheMouseGoesToTheStatusBar) {
    QWidget* test = window.View().WidgetOf(*form.Find("A2Test"));
    auto* status = qobject_cast<QLabel*>(window.View().WidgetOf(form.Status));
    QEvent enter(QEvent::Enter);
    QApplication::sendEvent(test, &enter);
    EXPECT_EQ(status->text().toStdString(), form.Find("A2Test")->Hint());
    EXPECT_FALSE(status->text().isEmpty());
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(test, &leave);
    EXPECT_TRUE(status->text().isEmpty());
}

TEST_F(MainWindowTest, QuitItemAndCloseButtonCloseTheFormOnce) {
    int closed = 0;
    form.OnClosed = [&] { ++closed; };
    window.MenuBar().ActionOf(*form.MIQuit)->trigger();
    QTest::qWait(10);
    EXPECT_EQ(closed, 1);
    EXPECT_TRUE(form.Closed());
    window.close();
    EXPECT_EQ(closed, 1);
}

TEST_F(MainWindowTest, LoadingAWavIntoA1ShowsItsWaveformTimeSizeAndMemoryUse) {
    const auto path = SawtoothWav("brio-window");
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    dialogs.OpenAnswers.push_back(path);
    form.Slot[1].Phase1->Click();
    std::filesystem::remove(path);
    QApplication::processEvents();

    // The widget shows exactly the picture the model drew, and the picture is not empty.
    const QImage shot = window.View().WidgetOf(*form.Slot[1].Paint)->grab().toImage();
    const platform::Bitmap& canvas = form.Slot[1].Paint->Canvas();
    ASSERT_EQ(shot.size(), QSize(canvas.Width(), canvas.Height()));
    int black = 0, different = 0;
    for (int y = 0; y < canvas.Height(); ++y)
        for (int x = 0; x < canvas.Width(); ++x) {
            const platform::Color c = canvas.Pixel(x, y);
            if (c == platform::colors::Black) ++black;
            if ((shot.pixel(x, y) & 0xFFFFFF) != c) ++different;
        }
    EXPECT_GT(black, 256);
    EXPECT_EQ(different, 0);

    auto text = [&](platform::Control& c) {
        return qobject_cast<QLabel*>(window.View().WidgetOf(c))->text();
    };
    EXPECT_EQ(text(*form.Slot[1].Time), QString::fromUtf8("Čas : 320ms"));
    EXPECT_EQ(text(*form.Slot[1].Size), QString::fromUtf8("Vel. : 5000B"));
    auto* memory = qobject_cast<QGroupBox*>(window.View().WidgetOf(form.ProgGroup));
    EXPECT_EQ(memory->title(), QString::fromUtf8("Využití paměti    :8kB"));
    EXPECT_TRUE(dialogs.Shown.empty());
}

// A file opened from the desktop is loaded as the window comes up, before its first paint
// at the latest: its waveform is on screen as for a file opened from the menu.
TEST_F(MainWindowTest, TheDataMenuShowsItsGroupsAndItsShortcutsLeaveTextEditingAlone) {
    QMenu* data = nullptr;
    for (QAction* action : window.menuBar()->actions())
        if (action->menu() && action->objectName() == QStringLiteral("MFile"))
            data = action->menu();
    ASSERT_NE(data, nullptr);
    QStringList shown;
    for (QAction* action : data->actions())
        shown << (action->isSeparator() ? QStringLiteral("-") : action->objectName());
    EXPECT_EQ(shown, (QStringList{"MIUploadall", "MIDownload", "MIWrite", "MIVerify", "-",
                                  "MISaveSet", "MIOpenSet", "-", "MIQuit"}));

    // Every shortcut of the menu bar is one item's, and none is a key that text fields use;
    // Ctrl+A, which selects all text, reads the module as it always did.
    std::vector<QKeySequence> taken;
    for (QAction* menu : window.menuBar()->actions())
        for (QAction* action : menu->menu()->actions())
            if (!action->shortcut().isEmpty()) taken.push_back(action->shortcut());
    EXPECT_GE(taken.size(), 6u);
    for (std::size_t i = 0; i < taken.size(); ++i)
        for (std::size_t j = i + 1; j < taken.size(); ++j)
            EXPECT_NE(taken[i], taken[j]) << taken[i].toString().toStdString();
    const QKeySequence::StandardKey editing[] = {QKeySequence::Copy,
                                                 QKeySequence::Cut,
                                                 QKeySequence::Paste,
                                                 QKeySequence::Undo,
                                                 QKeySequence::Redo,
                                                 QKeySequence::Delete,
                                                 QKeySequence::Backspace,
                                                 QKeySequence::DeleteStartOfWord,
                                                 QKeySequence::DeleteEndOfWord,
                                                 QKeySequence::DeleteEndOfLine,
                                                 QKeySequence::DeleteCompleteLine,
                                                 QKeySequence::MoveToStartOfLine,
                                                 QKeySequence::MoveToEndOfLine,
                                                 QKeySequence::SelectStartOfLine,
                                                 QKeySequence::SelectEndOfLine,
                                                 QKeySequence::Find,
                                                 QKeySequence::Bold,
                                                 QKeySequence::Italic,
                                                 QKeySequence::Underline};
    for (const QKeySequence& key : taken) {
        if (key == QKeySequence(Qt::CTRL | Qt::Key_A)) continue;
        for (QKeySequence::StandardKey standard : editing)
            EXPECT_FALSE(QKeySequence::keyBindings(standard).contains(key))
                << key.toString().toStdString();
    }

    // The write's shortcut writes as the button does, once the button may.
    int writes = 0;
    form.DownLoad.OnClick = [&](platform::Control&) { ++writes; };
    QAction* write = window.MenuBar().ActionOf(*form.MIWrite);
    ASSERT_NE(write, nullptr);
    EXPECT_EQ(write->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_M));
    EXPECT_FALSE(write->isEnabled());
    form.MIWrite->SetEnabled(true);
    form.DownLoad.SetEnabled(true);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    QTest::keyClick(&window, Qt::Key_M, Qt::ControlModifier);
    QApplication::processEvents();
    EXPECT_EQ(writes, 1);
}

TEST(StartFile, AFileLoadedBeforeTheFirstPaintShowsItsWaveform) {
    qttest::App();
    const auto path = SawtoothWav("brio-start");
    qt::QtApplication app;
    platform::ScriptedDialogs dialogs;
    serial::PortDirectory noPorts{"/nonexistent/dev", "/nonexistent/sys", "/nonexistent/run"};
    ui::MainFormHooks hooks;
    hooks.Ports = &noPorts;
    ui::TMainForm form(app, dialogs, hooks);
    dialogs.OpenAnswers.push_back(path);
    form.Slot[1].Phase1->Click();
    std::filesystem::remove(path);
    ASSERT_EQ(form.State().Slots[1].Phase1Len, 5000);

    qt::MainWindow window(form, app);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QApplication::processEvents();
    QWidget* paint = window.View().WidgetOf(*form.Slot[1].Paint);
    paint->repaint();
    // A wave that swings over 25 of 64 rows: every column of the box holds a black pixel.
    const QImage shot = paint->grab().toImage().scaled(256, 64);
    int columns = 0;
    for (int x = 0; x < shot.width(); ++x) {
        bool black = false;
        for (int y = 0; y < shot.height() && !black; ++y)
            black = (shot.pixel(x, y) & 0xFFFFFF) == 0;
        columns += black;
    }
    EXPECT_GE(columns, 250);
}

// At a device pixel ratio of 2 a waveform has twice the pixels each way, drawn by the
// waveform's own rules: not the 1x picture with every pixel doubled.
TEST_F(MainWindowTest, AtTwiceThePixelsAWaveformIsDrawnNotBlownUp) {
    const auto path = SawtoothWav("brio-sharp");
    dialogs.OpenAnswers.push_back(path);
    form.Slot[1].Phase1->Click();
    std::filesystem::remove(path);
    auto* binder = static_cast<qt::PaintBoxBinder*>(window.View().BinderOf(*form.Slot[1].Paint));
    const QImage single = binder->SharpPicture(1.0);
    ASSERT_EQ(single.size(), QSize(256, 64));
    const QImage sharp = binder->SharpPicture(2.0);
    ASSERT_EQ(sharp.size(), QSize(512, 128));
    EXPECT_EQ(sharp.devicePixelRatio(), 2.0);
    // A blown-up picture has every pixel in 2 x 2 blocks; a drawn one has single pixels.
    int unpaired = 0, black = 0;
    for (int y = 0; y + 1 < sharp.height(); y += 2)
        for (int x = 0; x + 1 < sharp.width(); x += 2) {
            const QRgb p = sharp.pixel(x, y);
            black += (p & 0xFFFFFF) == 0;
            if (sharp.pixel(x + 1, y) != p || sharp.pixel(x, y + 1) != p ||
                sharp.pixel(x + 1, y + 1) != p)
                ++unpaired;
        }
    EXPECT_GT(black, 256);
    EXPECT_GT(unpaired, 256);
    // Its picture follows the slot: emptied, the box is blank at both sizes.
    form.Slot[1].Clear->Click();
    const QImage blank = binder->SharpPicture(2.0);
    for (int y = 0; y < blank.height(); ++y)
        for (int x = 0; x < blank.width(); ++x)
            ASSERT_EQ(blank.pixel(x, y) & 0xFFFFFF, 0xFFFFFFu) << x << "," << y;
}

TEST(ProgramRun, ClosingTheWindowDuringAWaitEndsTheOperationAndTheFormClosesItsPort) {
    qttest::App();
    serial::test::FakeMachine machine;
    serial::test::Pty module;
    ASSERT_EQ(machine.Publish("brio0", module.SlavePath), 1);
    // A descriptor of the module's side of our own, opened before the program takes the
    // port, shows its exclusive mark and its lock from outside.
    const int watch = ::open(module.SlavePath.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(watch, 0);
    auto exclusive = [&] {
        int on = 0;
        EXPECT_EQ(::ioctl(watch, TIOCGEXCL, &on), 0);
        return on != 0;
    };
    auto locked = [&] {
        if (::flock(watch, LOCK_EX | LOCK_NB) != 0) return true;
        ::flock(watch, LOCK_UN);
        return false;
    };

    qt::QtApplication app;
    platform::ScriptedDialogs dialogs;
    ui::MainFormHooks hooks;
    hooks.Ports = &machine.Directory;
    hooks.ScanPorts = [] {};  // no scan at start-up
    auto form = std::make_unique<ui::TMainForm>(app, dialogs, hooks);
    // Port 1 opened as a connect does.
    form->Serial1->SetActive(true);
    ASSERT_TRUE(form->Serial1->Active());
    EXPECT_TRUE(exclusive());
    EXPECT_TRUE(locked());
    auto window = std::make_unique<qt::MainWindow>(*form, app);

    // An operation that waits for the module the way the link's waits do; no reply comes.
    platform::Button& button = *form->Slot[1].Test;
    button.SetEnabled(true);
    // Only this handler: the slot's test codes on mouse down and up are not part of it.
    button.OnMouseDown = nullptr;
    button.OnMouseUp = nullptr;
    bool waiting = false, wentOn = false, unwound = false;
    const bool replied = false;
    button.OnClick = [&](platform::Control&) {
        struct Unwind {
            bool& done;
            ~Unwind() { done = true; }
        } unwind{unwound};
        waiting = true;
        while (!replied)
            platform::WaitStep(app);
        wentOn = true;
    };
    QTimer::singleShot(0, [&] {
        QTest::mouseClick(window->View().WidgetOf(button), Qt::LeftButton);
        // The click's handler has ended before the loop got back here.
        EXPECT_TRUE(unwound);
    });
    // The user closes the window while the operation waits.
    QTimer::singleShot(100, [&] {
        EXPECT_TRUE(waiting);
        EXPECT_FALSE(unwound);
        window->close();
    });

    EXPECT_EQ(qt::RunWindow(app, *form, *window), 0);
    EXPECT_TRUE(waiting);
    EXPECT_TRUE(unwound);
    EXPECT_FALSE(wentOn);
    EXPECT_TRUE(form->Closed());
    // The close sent its stop codes (the module reads them while the port is open).
    EXPECT_EQ(module.Receive(4, 1000), (std::vector<std::uint8_t>{0x21, 0x22, 0xA7, 0x24}));
    // The port belongs to the form until the form goes; the program's end releases it.
    EXPECT_TRUE(exclusive());
    window.reset();
    form.reset();
    EXPECT_FALSE(exclusive());
    EXPECT_FALSE(locked());
    ::close(watch);
}

TEST(ProgramRun, TheWindowStaysOpenWhenTheUserDeclinesToBreakOffAWrite) {
    qttest::App();
    serial::test::FakeMachine machine;
    sim::RunnerOptions options;
    options.Folder = machine.Root.Path + "/run";
    options.Name = "brio0";
    sim::PtyRunner module(options);
    std::string error;
    ASSERT_TRUE(module.Start(error)) << error;
    machine.Directory.Refresh();

    qt::QtApplication app;
    platform::ScriptedDialogs dialogs;
    ui::MainFormHooks hooks;
    hooks.Ports = &machine.Directory;
    ui::TMainForm form(app, dialogs, hooks);
    qt::MainWindow window(form, app);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    platform::MenuItem* com1 = nullptr;
    for (int i = 0; i < form.MCOM->Count(); ++i)
        if (form.MCOM->Item(i).Caption() == "COM1") com1 = &form.MCOM->Item(i);
    ASSERT_NE(com1, nullptr);
    window.MenuBar().ActionOf(*com1)->trigger();
    const auto start = std::chrono::steady_clock::now();
    while (!form.DownLoad.Enabled() && std::chrono::steady_clock::now() - start < 5s)
        app.ProcessMessages();
    ASSERT_TRUE(form.DownLoad.Enabled()) << form.Status.SimpleText();

    // The user closes the window while the write waits for the module, and answers "Ne".
    dialogs.ChoiceAnswers.push_back(1);
    int closes = 0;
    QTimer::singleShot(0, [&] {
        ++closes;
        window.close();
    });
    QTest::mouseClick(window.View().WidgetOf(form.DownLoad), Qt::LeftButton);
    EXPECT_EQ(closes, 1);
    ASSERT_EQ(dialogs.Shown.size(), 1u);
    EXPECT_EQ(dialogs.Shown[0].Text, ui::CloseDuringWriteText);
    EXPECT_FALSE(form.Closed());
    EXPECT_TRUE(window.isVisible());
    EXPECT_FALSE(app.Terminated());
}

}  // namespace
