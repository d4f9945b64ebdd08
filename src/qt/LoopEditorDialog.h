#pragma once
// The dialog "Fáze z jedné nahrávky" as Qt shows it: a view of the LoopEditor model. The
// model is the truth; every change it reports is shown whole, with the widgets' signals
// blocked, and the user's input goes back through the model's own calls.

#include <QDialog>
#include <QWidget>

#include "ui/LoopEditor.h"

class QCheckBox;
class QDoubleSpinBox;
class QLabel;
class QPushButton;
class QScrollBar;
class QSpinBox;

namespace qt {

// The whole recording or a zoomed part of it, the three phases shaded, the two markers.
// Drawn one line per device pixel column, so it stays sharp at any scale factor. The mouse
// drags a marker (or places the nearer one), the wheel zooms around the mouse (with Shift
// it scrolls); the arrow keys move the chosen marker (with Shift by 10 ms), Tab-free keys
// S and E choose it, + and − zoom, Home shows everything.
class LoopWaveView : public QWidget {
public:
    LoopWaveView(ui::LoopEditor& editor, QWidget* parent);
    ui::LoopEditor::Marker Active() const { return active_; }
    void SetActive(ui::LoopEditor::Marker marker);
    // The sample under x (widget coordinates) and the x of a sample.
    std::size_t SampleAt(double x) const;
    double XOf(std::size_t sample) const;
    QSize sizeHint() const override { return {720, 200}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    ui::LoopEditor& editor_;
    ui::LoopEditor::Marker active_ = ui::LoopEditor::Marker::Start;
    bool dragging_ = false;
};

// The seam: the end of the loop followed by its start, with the join marked.
class LoopSeamView : public QWidget {
public:
    LoopSeamView(ui::LoopEditor& editor, QWidget* parent);
    QSize sizeHint() const override { return {240, 90}; }
    // Values on each side of the join.
    static constexpr std::size_t Each = 48;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ui::LoopEditor& editor_;
};

class LoopEditorDialog : public QDialog {
public:
    LoopEditorDialog(ui::LoopEditor& editor, QWidget* parent);
    ~LoopEditorDialog() override;

    LoopWaveView* Wave() const { return wave_; }
    QDoubleSpinBox* StartField() const { return start_; }
    QDoubleSpinBox* EndField() const { return end_; }
    QSpinBox* CrossfadeField() const { return crossfade_; }
    QPushButton* ApplyButton() const { return apply_; }
    QPushButton* PlayButton() const { return play_; }
    QLabel* SeamLabel() const { return seam_; }

private:
    void Show();

    ui::LoopEditor& editor_;
    LoopWaveView* wave_ = nullptr;
    QScrollBar* scroll_ = nullptr;
    LoopSeamView* seamView_ = nullptr;
    QDoubleSpinBox* start_ = nullptr;
    QDoubleSpinBox* end_ = nullptr;
    QCheckBox* snap_ = nullptr;
    QSpinBox* crossfade_ = nullptr;
    QLabel* lengths_ = nullptr;
    QLabel* bytes_ = nullptr;
    QLabel* seam_ = nullptr;
    QLabel* problem_ = nullptr;
    QPushButton* play_ = nullptr;
    QPushButton* apply_ = nullptr;
};

// Shows the dialog modally; true when the user took the phases with "Použít".
bool RunLoopEditor(ui::LoopEditor& editor, QWidget* parent);

}  // namespace qt
