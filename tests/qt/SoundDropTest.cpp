// Sound files dropped on the slot groups of the program's window, and its sound output.

#include <gtest/gtest.h>

#include <QDropEvent>
#include <QMimeData>
#include <QTest>
#include <QUrl>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <numbers>

#include "../serial/SerialTestSupport.h"
#include "QtTestApp.h"
#include "WindowUnderTest.h"
#include "core/MessageTexts.h"
#include "platform/ScriptedDialogs.h"
#include "qt/MainWindow.h"
#include "qt/QtApplication.h"
#include "ui/Main.h"

namespace {

namespace texts = core::texts;

class SoundDropTest : public ::testing::Test, protected qttest::WindowUnderTest {
protected:
    void SetUp() override {
        // The shaping form after a drop is taken as offered.
        dialogs.TakeFormsAsOffered = true;
        folder_ =
            std::filesystem::temp_directory_path() / ("brio-drop-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder_);
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }

    // Half a second of a 440 Hz tone, 16-bit stereo at 44.1 kHz: a file the sample loader
    // refuses and the conversion takes.
    std::string StereoWav() {
        constexpr std::uint32_t Rate = 44100, Frames = Rate / 2;
        std::vector<char> bytes;
        auto put = [&](std::uint32_t v, int n) {
            for (int i = 0; i < n; ++i)
                bytes.push_back(static_cast<char>(v >> (8 * i)));
        };
        auto tag = [&](const char* t) { bytes.insert(bytes.end(), t, t + 4); };
        tag("RIFF");
        put(36 + Frames * 4, 4);
        tag("WAVE");
        tag("fmt ");
        put(16, 4);
        put(1, 2);
        put(2, 2);
        put(Rate, 4);
        put(Rate * 4, 4);
        put(4, 2);
        put(16, 2);
        tag("data");
        put(Frames * 4, 4);
        for (std::uint32_t i = 0; i < Frames; ++i) {
            const auto v = static_cast<std::int16_t>(
                12000 * std::sin(2 * std::numbers::pi * 440 * i / double(Rate)));
            put(static_cast<std::uint16_t>(v), 2);
            put(static_cast<std::uint16_t>(v), 2);
        }
        const std::string path = (folder_ / "tone.wav").string();
        std::ofstream(path, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
        return path;
    }

    // Drags the file over the slot's group and drops it; whether the group took it.
    bool DragAndDrop(int slot, const std::string& path) {
        return DragAndDrop(slot, QList<QUrl>{QUrl::fromLocalFile(QString::fromStdString(path))});
    }
    bool DragAndDrop(int slot, const QList<QUrl>& urls) {
        QWidget* group = window.View().WidgetOf(*form.Slot[slot].Group);
        EXPECT_NE(group, nullptr);
        QMimeData mime;
        mime.setUrls(urls);
        QDragEnterEvent enter(QPoint(20, 20), Qt::CopyAction, &mime, Qt::LeftButton,
                              Qt::NoModifier);
        QApplication::sendEvent(group, &enter);
        if (!enter.isAccepted()) return false;
        QDropEvent drop(QPointF(20, 20), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(group, &drop);
        // The load runs from the event loop.
        QCoreApplication::processEvents();
        return drop.isAccepted();
    }

    std::filesystem::path folder_;
};

TEST_F(SoundDropTest, AStereoWavDroppedOnB1IsLoadedConverted) {
    const std::string path = StereoWav();
    ASSERT_TRUE(DragAndDrop(core::SlotB1, path));
    EXPECT_TRUE(dialogs.Shown.empty());
    EXPECT_NEAR(form.State().Slots[core::SlotB1].Phase1Len, 7812, 1);
    EXPECT_EQ(form.State().Slots[core::SlotB1].Phase1File, path);
}

TEST_F(SoundDropTest, DropsAreRefusedWhileATransferLocksTheWindowOrWithoutAFile) {
    const std::string path = StereoWav();
    form.LockUi();
    EXPECT_FALSE(DragAndDrop(core::SlotA1, path));
    form.UnlockUi();
    // Two files at once, and an address on the web.
    const QUrl file = QUrl::fromLocalFile(QString::fromStdString(path));
    EXPECT_FALSE(DragAndDrop(core::SlotA1, QList<QUrl>{file, file}));
    EXPECT_FALSE(DragAndDrop(core::SlotA1, QList<QUrl>{QUrl("https://example.org/a.wav")}));
    EXPECT_EQ(form.State().Slots[core::SlotA1].Phase1Len, 0);
    EXPECT_TRUE(dialogs.Shown.empty());
    // The same group takes the file once the window is free.
    EXPECT_TRUE(DragAndDrop(core::SlotA1, path));
    EXPECT_GT(form.State().Slots[core::SlotA1].Phase1Len, 0);
}

TEST_F(SoundDropTest, TheWindowGivesTheFormItsSoundOutput) {
    // Whether this machine has a sound device or not, the items now speak of the device,
    // not of a program without sound output.
    const std::string hint = form.Slot[1].Listen->Hint();
    EXPECT_NE(hint, texts::ListenNone3);
    EXPECT_TRUE(hint == texts::ListenHint1 || hint == texts::ListenNone1 ||
                hint == texts::ListenNone2)
        << hint;
    EXPECT_EQ(form.Slot[1].Listen->Enabled(), hint == texts::ListenHint1);
}

}  // namespace
