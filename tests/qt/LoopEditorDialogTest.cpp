// The dialog "Fáze z jedné nahrávky" on Qt's offscreen platform: its texts, the keyboard
// and the mouse on the waveform, the fields, the phases' shading, and "Použít".

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <cmath>
#include <numbers>

#include "QtTestApp.h"
#include "qt/LoopEditorDialog.h"

namespace {

using Marker = ui::LoopEditor::Marker;

// 4000 values of a loud tone at 15625 a second (256 ms).
std::vector<std::uint8_t> Tone() {
    std::vector<std::uint8_t> s(4000);
    for (std::size_t i = 0; i < s.size(); ++i)
        s[i] = static_cast<std::uint8_t>(
            128 + std::lround(90 * std::sin(2 * std::numbers::pi * double(i % 40) / 40.0)));
    return s;
}

ui::LoopEditor Editor() {
    return ui::LoopEditor(Tone(), 15625, {1000, 3000}, nullptr, 1 << 20, nullptr, ',');
}

QString Text(const char* utf8) {
    return QString::fromUtf8(utf8);
}

TEST(LoopEditorDialog, ShowsTheModelsTextsAndTheKeyboardMovesTheChosenMarker) {
    qttest::App();
    ui::LoopEditor editor = Editor();
    qt::LoopEditorDialog dialog(editor, nullptr);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    EXPECT_EQ(dialog.windowTitle(), Text("Fáze z jedné nahrávky"));
    QStringList buttons;
    for (QPushButton* b : dialog.findChildren<QPushButton*>())
        buttons << b->text();
    for (const char* caption : {"Přehrát", "Použít", "Zrušit", "Najít smyčku"})
        EXPECT_TRUE(buttons.contains(Text(caption))) << caption;
    bool snapBox = false;
    for (QCheckBox* c : dialog.findChildren<QCheckBox*>())
        snapBox = snapBox || c->text() == Text("Přichytit k průchodu nulou");
    EXPECT_TRUE(snapBox);
    EXPECT_EQ(dialog.SeamLabel()->text(), QString::fromStdString(editor.SeamText()));

    qt::LoopWaveView* wave = dialog.Wave();
    wave->setFocus();
    QTest::keyClick(wave, Qt::Key_Right);
    EXPECT_EQ(editor.Position(Marker::Start), 1001u);
    // 10 ms at 15625 a second: 156 values.
    QTest::keyClick(wave, Qt::Key_Left, Qt::ShiftModifier);
    EXPECT_EQ(editor.Position(Marker::Start), 1001u - 156u);
    QTest::keyClick(wave, Qt::Key_E);
    QTest::keyClick(wave, Qt::Key_Left);
    EXPECT_EQ(editor.Position(Marker::End), 2999u);
    // The field follows the model.
    EXPECT_NEAR(dialog.EndField()->value(), 2999 * 1000.0 / 15625, 0.05);

    // Typed milliseconds move the marker; the crossfade field holds to 0..200.
    dialog.StartField()->setValue(80);
    EXPECT_EQ(editor.Position(Marker::Start), 1250u);
    dialog.CrossfadeField()->setValue(300);
    EXPECT_EQ(editor.CrossfadeMs(), 200);
    // 200 ms are longer than the 80 ms before the loop: "Použít" cannot take it.
    EXPECT_FALSE(dialog.ApplyButton()->isEnabled());
    dialog.CrossfadeField()->setValue(20);
    EXPECT_TRUE(dialog.ApplyButton()->isEnabled());

    // The wheel zooms around the mouse, + and Home too.
    QTest::keyClick(wave, Qt::Key_Plus);
    EXPECT_EQ(editor.ViewLength(), 2000u);
    QTest::keyClick(wave, Qt::Key_Home);
    EXPECT_EQ(editor.ViewLength(), 4000u);
}

TEST(LoopEditorDialog, TheMouseDragsTheNearerMarkerAndThePhasesAreShaded) {
    qttest::App();
    ui::LoopEditor editor = Editor();
    qt::LoopEditorDialog dialog(editor, nullptr);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    qt::LoopWaveView* wave = dialog.Wave();
    const int y = wave->height() / 2;
    // Near the end marker (3000 of 4000 values): it follows the mouse.
    const int endX = static_cast<int>(wave->XOf(3000));
    QTest::mousePress(wave, Qt::LeftButton, {}, QPoint(endX + 3, y));
    QTest::mouseMove(wave, QPoint(static_cast<int>(wave->XOf(3500)), y));
    QTest::mouseRelease(wave, Qt::LeftButton, {}, QPoint(static_cast<int>(wave->XOf(3500)), y));
    EXPECT_NEAR(double(editor.Position(Marker::End)), 3500, 4000.0 / wave->width() + 1);
    EXPECT_EQ(editor.Position(Marker::Start), 1000u);

    // Above the tone's peaks each phase shows its tint.
    const QImage picture = wave->grab().toImage();
    const double ratio = picture.devicePixelRatio();
    auto at = [&](std::size_t sample) {
        return picture.pixelColor(static_cast<int>(wave->XOf(sample) * ratio),
                                  static_cast<int>(wave->height() * 0.06 * ratio));
    };
    const QColor one = at(500), loop = at(2000), three = at(3800);
    EXPECT_NE(one, loop);
    EXPECT_NE(loop, three);
    EXPECT_NE(one, three);
}

TEST(LoopEditorDialog, UseTakesThePhasesAndCancelDoesNot) {
    qttest::App();
    for (bool use : {true, false}) {
        ui::LoopEditor editor = Editor();
        QTimer::singleShot(0, [use] {
            auto* dialog = dynamic_cast<qt::LoopEditorDialog*>(QApplication::activeModalWidget());
            if (!dialog) return;
            for (QPushButton* b : dialog->findChildren<QPushButton*>())
                if (b->text() == Text(use ? "Použít" : "Zrušit")) b->click();
        });
        EXPECT_EQ(qt::RunLoopEditor(editor, nullptr), use);
    }
}

}  // namespace
