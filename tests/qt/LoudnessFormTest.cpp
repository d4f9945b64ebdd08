// "Servo podle hlasitosti…" in the real window with the real form: the guide line over A1's
// waveform shows the track while the form is open and follows its fields; OK keeps what was
// shown.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <numbers>

#include "QtTestApp.h"
#include "qt/MainWindow.h"
#include "qt/QtApplication.h"
#include "qt/QtDialogs.h"
#include "serial/PortDirectory.h"
#include "ui/Main.h"

namespace {

TEST(LoudnessForm, TheGuideLineShowsTheTrackWhileTheFormIsOpenAndOkKeepsIt) {
    qttest::App();
    qt::QtApplication app;
    qt::QtDialogs dialogs;
    serial::PortDirectory noPorts{"/nonexistent/dev", "/nonexistent/sys", "/nonexistent/run"};
    ui::MainFormHooks hooks;
    hooks.Ports = &noPorts;
    ui::TMainForm form(app, dialogs, hooks);
    qt::MainWindow window(form, app);
    dialogs.SetParent(&window);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    // A1: quiet, a loud burst, quiet again, as RAW bytes.
    const auto path = std::filesystem::temp_directory_path() /
                      ("brio-loudness-" + std::to_string(::getpid()) + ".raw");
    std::vector<char> bytes(20 * 256, static_cast<char>(128));
    for (int i = 0; i < 40 * 256; ++i)
        bytes.push_back(
            static_cast<char>(128 + std::lround(90 * std::sin(2 * std::numbers::pi * i / 32.0))));
    bytes.insert(bytes.end(), 60 * 256, static_cast<char>(128));
    std::ofstream(path, std::ios::binary).write(bytes.data(), std::ssize(bytes));
    // The shaping form of the drop: loaded as it is, quiet ends included.
    bool shapingAsked = false;
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!dialog) return;
        shapingAsked = true;
        for (QCheckBox* check : dialog->findChildren<QCheckBox*>())
            check->setChecked(false);
        for (QPushButton* button : dialog->findChildren<QPushButton*>())
            if (button->text() == QString::fromUtf8("Načíst")) button->click();
        if (dialog->isVisible()) {
            ADD_FAILURE() << "the shaping form was left open";
            dialog->reject();
        }
    });
    ASSERT_TRUE(form.DropSoundFile(core::SlotA1, path.string()));
    ASSERT_TRUE(shapingAsked);
    ASSERT_EQ(form.State().Slots[core::SlotA1].Phase1Len, 120 * 256);
    std::filesystem::remove(path);

    QWidget* a1 = window.View().WidgetOf(*form.Slot[core::SlotA1].Paint);
    ASSERT_NE(a1, nullptr);
    auto picture = [a1] { return a1->grab().toImage(); };
    const QImage before = picture();
    QImage first, slower;
    bool reached = false;
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!dialog) return;
        reached = true;
        first = picture();
        const auto fields = dialog->findChildren<QSpinBox*>();
        ASSERT_EQ(fields.size(), 5);
        // Release from 120 to 600 ms: the line falls back more slowly.
        fields[3]->setValue(600);
        slower = picture();
        for (QPushButton* button : dialog->findChildren<QPushButton*>())
            if (button->text() == QString::fromUtf8("Použít")) button->click();
        if (dialog->isVisible()) {
            ADD_FAILURE() << "the form was left open";
            dialog->reject();
        }
    });
    form.Slot[core::SlotA1].Loudness->Click();
    ASSERT_TRUE(reached) << "no form was shown";
    EXPECT_NE(first, before);
    EXPECT_NE(slower, first);
    // What was shown last is what was taken.
    EXPECT_EQ(picture(), slower);
    EXPECT_TRUE(form.State().Slots[core::SlotA1].TrackFromFile);
    EXPECT_EQ(form.LoudnessRoutines().Options().ReleaseMs, 600);
    const std::uint8_t* track = form.State().ServoTrack.data();
    EXPECT_EQ(track[10], 127);
    EXPECT_EQ(track[40], 252);
    // 600 ms of release are about 37 blocks: half-way down some 18 blocks after the burst.
    EXPECT_NEAR(track[60 + 18], (252 + 127) / 2, 8);
    EXPECT_EQ(track[110], 127);
}

}  // namespace
