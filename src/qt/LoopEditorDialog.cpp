/*
 * Shows a ui::LoopEditor in a modal Qt dialog. LoopWaveView draws the recording with its three
 * phases shaded and the two markers, and turns mouse, wheel and keys into editor calls.
 * LoopSeamView draws the samples on both sides of the loop's join. LoopEditorDialog lays out the
 * fields and sends each widget's signal to one editor setter through CallModel; the editor's
 * OnChange calls Show, which rewrites every widget from the editor with signals blocked.
 * RunLoopEditor runs the dialog and stops playback once it closes.
 */
#include "qt/LoopEditorDialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

#include "core/MessageTexts.h"
#include "qt/ModelCall.h"
#include "qt/QtTexts.h"

namespace qt {

using Marker = ui::LoopEditor::Marker;

namespace {

// Phase 1, the loop and phase 3, in light tints the waveform stays readable on; the window
// draws the phases of a slot in black, navy and green, and these follow that order.
const QColor PhaseTint[3] = {QColor(236, 236, 236), QColor(214, 226, 250), QColor(214, 240, 214)};
// Used for both the waveform columns and the seam line.
const QColor WaveColour(40, 40, 40);
const QColor StartColour(0, 110, 0);
const QColor EndColour(190, 0, 0);

// A value 1..254 at y within `height`, 254 at the top.
double YOf(std::uint8_t value, double height) {
    // Higher values give smaller y. For example, 254 at height 140 gives about 0.55, and 128 gives
    // about 69.7, just above the middle.
    return (255.0 - value) / 255.0 * height;
}

// Draws columns of min..max lines, one per device pixel, within `area`.
void DrawColumns(QPainter& painter, const std::vector<ui::WaveColumn>& columns, const QRectF& area,
                 double ratio) {
    painter.setPen(QPen(WaveColour, 0));
    for (std::size_t c = 0; c < columns.size(); ++c) {
        // Each column sits in the middle of its device pixel. At ratio 2, column 3 is at
        // area.left() + 1.75.
        const double x = area.left() + (static_cast<double>(c) + 0.5) / ratio;
        // High maps to the smaller y, so top lies above bottom.
        const double top = area.top() + YOf(columns[c].High, area.height());
        const double bottom = area.top() + YOf(columns[c].Low, area.height());
        // A flat column is still a dot, not nothing.
        painter.drawLine(QPointF(x, top), QPointF(x, std::max(bottom, top + 1.0 / ratio)));
    }
}

}  // namespace

LoopWaveView::LoopWaveView(ui::LoopEditor& editor, QWidget* parent)
    : QWidget(parent), editor_(editor) {
    setFocusPolicy(Qt::StrongFocus);
    setMinimumSize(320, 140);
    setAccessibleName(QString::fromUtf8(messages::RecordingView1));
}

void LoopWaveView::SetActive(Marker marker) {
    active_ = marker;
    update();
}

std::size_t LoopWaveView::SampleAt(double x) const {
    // Clamps the share to 0..1, so a drag past either edge stops at the view's first or last
    // sample; width() is floored at 1 so a zero-width widget does not divide by zero. For example,
    // width 400, x 100, ViewStart 1000 and ViewLength 8000 give 1000 + 2000 = 3000.
    const double share = std::clamp(x / std::max(width(), 1), 0.0, 1.0);
    return editor_.ViewStart() +
           static_cast<std::size_t>(std::lround(share * static_cast<double>(editor_.ViewLength())));
}

// The inverse of SampleAt. Samples outside the view give an x below 0 or past width(), which
// callers clamp or skip. With the numbers above, sample 3000 gives 2000 / 8000 * 400 = 100.
double LoopWaveView::XOf(std::size_t sample) const {
    const double from = static_cast<double>(editor_.ViewStart());
    return (static_cast<double>(sample) - from) / std::max<double>(editor_.ViewLength(), 1) *
           width();
}

void LoopWaveView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const double ratio = devicePixelRatioF();
    const QRectF area(0, 0, width(), height());
    // The phases' shading, cut to the view.
    const double edges[4] = {XOf(0), XOf(editor_.Position(Marker::Start)),
                             XOf(editor_.Position(Marker::End)), XOf(editor_.Recording().size())};
    // The edges are 0, Start, End and the recording's end, so phase 1 lies before Start, the loop
    // between the markers and phase 3 after End. Each edge is clamped to the widget, so a phase
    // that is empty or wholly off the view fills nothing.
    for (int p = 0; p < 3; ++p) {
        const double left = std::clamp(edges[p], 0.0, area.width());
        const double right = std::clamp(edges[p + 1], 0.0, area.width());
        if (right > left)
            painter.fillRect(QRectF(left, 0, right - left, area.height()), PhaseTint[p]);
    }
    // A dotted line at value 128, the waveform's middle.
    painter.setPen(QPen(QColor(170, 170, 170), 0, Qt::DotLine));
    painter.drawLine(QPointF(0, YOf(128, area.height())),
                     QPointF(area.width(), YOf(128, area.height())));
    // One column per device pixel, at least 1. For example, width 360 at ratio 1.5 gives 540
    // columns.
    const auto columns = static_cast<std::size_t>(std::max(1.0, std::floor(width() * ratio)));
    DrawColumns(
        painter,
        ui::WaveColumns(editor_.Recording(), editor_.ViewStart(), editor_.ViewLength(), columns),
        area, ratio);
    for (Marker m : {Marker::Start, Marker::End}) {
        const double x = XOf(editor_.Position(m));
        // Markers more than 2 pixels outside the view are not drawn.
        if (x < -2 || x > area.width() + 2) continue;
        const QColor colour = m == Marker::Start ? StartColour : EndColour;
        // The chosen marker is drawn thicker only while the view has focus.
        painter.setPen(QPen(colour, m == active_ && hasFocus() ? 2.0 : 1.0));
        painter.drawLine(QPointF(x, 0), QPointF(x, area.height()));
        // A handle at the top to grab it by.
        QPolygonF handle;
        handle << QPointF(x - 5, 0) << QPointF(x + 5, 0) << QPointF(x, 8);
        painter.setBrush(colour);
        painter.drawPolygon(handle);
        // The brush is cleared so that the focus frame below is drawn as an outline, not filled.
        painter.setBrush(Qt::NoBrush);
    }
    if (hasFocus()) {
        painter.setPen(QPen(palette().color(QPalette::Highlight), 2));
        // Inset by one pixel so that the 2-pixel pen stays inside the widget.
        painter.drawRect(rect().adjusted(1, 1, -1, -1));
    }
}

void LoopWaveView::mousePressEvent(QMouseEvent* event) {
    // Only the left button moves markers; other buttons go to QWidget.
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    const double x = event->position().x();
    // The nearer marker is taken, and placed where the mouse is.
    const double toStart = std::abs(x - XOf(editor_.Position(Marker::Start)));
    const double toEnd = std::abs(x - XOf(editor_.Position(Marker::End)));
    // Ties go to Start; with both markers at the same x, a click moves Start.
    active_ = toStart <= toEnd ? Marker::Start : Marker::End;
    dragging_ = true;
    // The press itself moves the marker, so a click without a drag places it.
    CallModel([&] { editor_.SetPosition(active_, SampleAt(x)); });
}

void LoopWaveView::mouseMoveEvent(QMouseEvent* event) {
    // Moves only after a left press in this view; mouseReleaseEvent clears dragging_.
    if (!dragging_) return;
    const double x = event->position().x();
    CallModel([&] { editor_.SetPosition(active_, SampleAt(x)); });
}

void LoopWaveView::mouseReleaseEvent(QMouseEvent*) {
    dragging_ = false;
}

void LoopWaveView::wheelEvent(QWheelEvent* event) {
    // The vertical delta is used when there is one, the horizontal delta otherwise.
    const int delta =
        event->angleDelta().y() != 0 ? event->angleDelta().y() : event->angleDelta().x();
    if (delta == 0) return;
    // Taken before the call, from the mouse position, as the point to zoom around.
    const std::size_t anchor = SampleAt(event->position().x());
    CallModel([&] {
        // A purely horizontal wheel scrolls as Shift does; it never zooms.
        if (event->modifiers() & Qt::ShiftModifier || event->angleDelta().y() == 0) {
            // A tenth of the view per notch.
            const auto step =
                static_cast<std::ptrdiff_t>(std::max<std::size_t>(editor_.ViewLength() / 10, 1));
            // A positive delta scrolls back. ViewLength 8000 gives a step of 800; views shorter
            // than 10 samples step by 1.
            editor_.ScrollBy(delta > 0 ? -step : step);
        } else if (delta > 0) {
            editor_.ZoomIn(anchor);
        } else {
            editor_.ZoomOut(anchor);
        }
    });
    event->accept();
}

void LoopWaveView::keyPressEvent(QKeyEvent* event) {
    const bool shift = event->modifiers() & Qt::ShiftModifier;
    // Taken before any change; + and − zoom around the view's centre.
    const std::size_t middle = editor_.ViewStart() + editor_.ViewLength() / 2;
    switch (event->key()) {
        case Qt::Key_Left:
        case Qt::Key_Right: {
            const int direction = event->key() == Qt::Key_Right ? 1 : -1;
            CallModel([&] { editor_.Step(active_, direction, shift); });
            // The marker moved out of sight brings the view along.
            const std::size_t at = editor_.Position(active_);
            // Position is read after Step. If it has left the view, the view is centred on it, or
            // starts at 0 when the marker is less than half a view from the start. For example,
            // ViewLength 8000 and marker 20000 scroll to 16000, while marker 3000 scrolls to 0.
            if (at < editor_.ViewStart() || at > editor_.ViewStart() + editor_.ViewLength())
                CallModel([&] {
                    editor_.ScrollTo(at > editor_.ViewLength() / 2 ? at - editor_.ViewLength() / 2
                                                                   : 0);
                });
            return;
        }
        case Qt::Key_S:
            SetActive(Marker::Start);
            return;
        case Qt::Key_E:
            SetActive(Marker::End);
            return;
        case Qt::Key_Plus:
        // = counts as +, so the unshifted key zooms in too.
        case Qt::Key_Equal:
            CallModel([&] { editor_.ZoomIn(middle); });
            return;
        case Qt::Key_Minus:
            CallModel([&] { editor_.ZoomOut(middle); });
            return;
        case Qt::Key_Home:
            CallModel([&] { editor_.ZoomAll(); });
            return;
        default:
            // Other keys, Tab among them, go to QWidget.
            QWidget::keyPressEvent(event);
    }
}

LoopSeamView::LoopSeamView(ui::LoopEditor& editor, QWidget* parent)
    : QWidget(parent), editor_(editor) {
    setMinimumSize(160, 70);
    setAccessibleName(QString::fromUtf8(messages::SeamView1));
}

void LoopSeamView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRectF area(0, 0, width(), height());
    // Both halves use the loop's tint. The left half, the loop's end, is slightly darker than the
    // right half, its start.
    painter.fillRect(QRectF(0, 0, area.width() / 2, area.height()), PhaseTint[1].darker(104));
    painter.fillRect(QRectF(area.width() / 2, 0, area.width() / 2, area.height()), PhaseTint[1]);
    const std::vector<std::uint8_t> seam = editor_.SeamSamples(Each);
    // A line needs at least two points.
    if (seam.size() >= 2) {
        // One line from value to value: the step across the join is what the ear hears.
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(WaveColour, 0));
        QPolygonF line;
        for (std::size_t i = 0; i < seam.size(); ++i)
            line << QPointF((static_cast<double>(i) + 0.5) * area.width() / double(seam.size()),
                            YOf(seam[i], area.height()));
        painter.drawPolyline(line);
    }
    // The dashed line in the middle marks the join.
    painter.setPen(QPen(EndColour, 0, Qt::DashLine));
    painter.drawLine(QPointF(area.width() / 2, 0), QPointF(area.width() / 2, area.height()));
}

LoopEditorDialog::LoopEditorDialog(ui::LoopEditor& editor, QWidget* parent)
    : QDialog(parent), editor_(editor) {
    setWindowTitle(
        QString::fromUtf8(ui::messages::SplitTitle1.data(), ui::messages::SplitTitle1.size()));
    setModal(true);
    // Converts with the view's size, since a string_view need not end in a null.
    auto text = [](std::string_view s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); };
    auto* layout = new QVBoxLayout(this);

    wave_ = new LoopWaveView(editor, this);
    layout->addWidget(wave_, 1);
    scroll_ = new QScrollBar(Qt::Horizontal, this);
    layout->addWidget(scroll_);
    auto* help = new QLabel(QString::fromUtf8(messages::SplitHelp1), this);
    help->setWordWrap(true);
    layout->addWidget(help);

    auto* fields = new QGridLayout;
    layout->addLayout(fields);
    // Each millisecond field runs from 0 to the recording's length with one decimal. With keyboard
    // tracking off, valueChanged fires when the text is committed, not at each keystroke.
    auto msField = [this, text](double max) {
        auto* spin = new QDoubleSpinBox(this);
        spin->setDecimals(1);
        spin->setRange(0, max);
        spin->setSuffix(text(core::texts::MsSuffix1));
        spin->setKeyboardTracking(false);
        return spin;
    };
    const double lengthMs = sound::MsOfSamples(editor.Recording().size(), editor.Rate());
    start_ = msField(lengthMs);
    end_ = msField(lengthMs);
    auto* startCaption = new QLabel(text(ui::messages::SplitStart1), this);
    startCaption->setBuddy(start_);
    auto* endCaption = new QLabel(text(ui::messages::SplitEnd1), this);
    endCaption->setBuddy(end_);
    fields->addWidget(startCaption, 0, 0);
    fields->addWidget(start_, 0, 1);
    fields->addWidget(endCaption, 0, 2);
    fields->addWidget(end_, 0, 3);
    snap_ = new QCheckBox(text(ui::messages::SplitSnap1), this);
    fields->addWidget(snap_, 1, 0, 1, 2);
    auto* find = new QPushButton(text(ui::messages::SplitFind1), this);
    fields->addWidget(find, 1, 2, 1, 2);
    crossfade_ = new QSpinBox(this);
    // Crossfade is whole milliseconds, from 0 to sound::MaxCrossfadeMs.
    crossfade_->setRange(0, sound::MaxCrossfadeMs);
    crossfade_->setSuffix(text(core::texts::MsSuffix1));
    crossfade_->setKeyboardTracking(false);
    auto* crossfadeCaption = new QLabel(text(ui::messages::SplitCrossfade1), this);
    crossfadeCaption->setBuddy(crossfade_);
    fields->addWidget(crossfadeCaption, 2, 0);
    fields->addWidget(crossfade_, 2, 1);

    auto* seamRow = new QHBoxLayout;
    layout->addLayout(seamRow);
    seamView_ = new LoopSeamView(editor, this);
    seamRow->addWidget(seamView_);
    auto* figures = new QVBoxLayout;
    seamRow->addLayout(figures, 1);
    // The four figure labels are made alike through pointers to their members; all are plain text
    // and wrap.
    for (QLabel** label : {&lengths_, &bytes_, &seam_, &problem_}) {
        *label = new QLabel(this);
        (*label)->setTextFormat(Qt::PlainText);
        (*label)->setWordWrap(true);
        figures->addWidget(*label);
    }
    // Problems show in red.
    problem_->setStyleSheet(QStringLiteral("color: #b00000"));

    auto* buttons = new QDialogButtonBox(this);
    play_ = buttons->addButton(text(ui::messages::SplitPlay1), QDialogButtonBox::ActionRole);
    apply_ = buttons->addButton(text(ui::messages::SplitApply1), QDialogButtonBox::AcceptRole);
    buttons->addButton(text(ui::messages::SplitCancel1), QDialogButtonBox::RejectRole);
    layout->addWidget(buttons);

    connect(buttons, &QDialogButtonBox::accepted, this, [this] {
        // Commits text typed but not yet committed, so that its valueChanged reaches the editor
        // before CanApply is asked. When CanApply is false, the dialog stays open.
        start_->interpretText();
        end_->interpretText();
        crossfade_->interpretText();
        if (editor_.CanApply()) accept();
    });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(play_, &QPushButton::clicked, this,
            [this] { CallModel([this] { editor_.PlayClick(); }); });
    connect(find, &QPushButton::clicked, this,
            [this] { CallModel([this] { editor_.FindLoop(); }); });
    // Each widget signal goes to exactly one editor setter; Show sends nothing back because its
    // signals are blocked.
    connect(snap_, &QCheckBox::toggled, this,
            [this](bool on) { CallModel([&] { editor_.SetSnap(on); }); });
    connect(crossfade_, &QSpinBox::valueChanged, this,
            [this](int ms) { CallModel([&] { editor_.SetCrossfadeMs(ms); }); });
    connect(start_, &QDoubleSpinBox::valueChanged, this,
            [this](double ms) { CallModel([&] { editor_.SetPositionMs(Marker::Start, ms); }); });
    connect(end_, &QDoubleSpinBox::valueChanged, this,
            [this](double ms) { CallModel([&] { editor_.SetPositionMs(Marker::End, ms); }); });
    connect(scroll_, &QScrollBar::valueChanged, this, [this](int value) {
        // The scroll bar's value is the first sample of the view, never below 0.
        CallModel([&] { editor_.ScrollTo(static_cast<std::size_t>(std::max(value, 0))); });
    });

    // Set only after every widget exists. The first Show fills them, and the focus goes to the
    // wave so its keys work at once.
    editor_.OnChange = [this] { Show(); };
    Show();
    wave_->setFocus();
}

LoopEditorDialog::~LoopEditorDialog() {
    // The editor outlives the dialog. Clearing OnChange stops later changes from calling Show on
    // widgets that are gone.
    editor_.OnChange = nullptr;
}

void LoopEditorDialog::Show() {
    // Blocked so that setting the widgets does not feed their values, rounded by the spin boxes,
    // back to the editor.
    const QSignalBlocker blockStart(start_), blockEnd(end_), blockSnap(snap_),
        blockFade(crossfade_), blockScroll(scroll_);
    start_->setValue(editor_.PositionMs(Marker::Start));
    end_->setValue(editor_.PositionMs(Marker::End));
    snap_->setChecked(editor_.Snap());
    crossfade_->setValue(editor_.CrossfadeMs());
    // QScrollBar works in int, so the sizes are capped at INT32_MAX. For example, 100000 samples
    // and a view of 8000 give range 0..92000, page 8000 and single step 400.
    const auto size =
        static_cast<int>(std::min<std::size_t>(editor_.Recording().size(), INT32_MAX));
    const auto view = static_cast<int>(std::min<std::size_t>(editor_.ViewLength(), INT32_MAX));
    scroll_->setRange(0, std::max(size - view, 0));
    scroll_->setPageStep(std::max(view, 1));
    scroll_->setSingleStep(std::max(view / 20, 1));
    scroll_->setValue(static_cast<int>(editor_.ViewStart()));
    lengths_->setText(QString::fromStdString(editor_.LengthsText()));
    bytes_->setText(QString::fromStdString(editor_.BytesText()));
    seam_->setText(QString::fromStdString(editor_.SeamText()));
    // With a good check, the playing problem is shown; otherwise the editor's problem is. The
    // label is hidden when the text is empty.
    const std::string problem = editor_.Check().Good() ? editor_.PlayProblem() : editor_.Problem();
    problem_->setText(QString::fromStdString(problem));
    problem_->setVisible(!problem.empty());
    play_->setText(QString::fromStdString(editor_.PlayCaption()));
    // Play is enabled only when the check is good.
    play_->setEnabled(editor_.Check().Good());
    apply_->setEnabled(editor_.CanApply());
    wave_->update();
    seamView_->update();
}

bool RunLoopEditor(ui::LoopEditor& editor, QWidget* parent) {
    LoopEditorDialog dialog(editor, parent);
    const bool taken = dialog.exec() == QDialog::Accepted;
    // Playback stops whether the phases were taken or not.
    CallModel([&] { editor.StopPlaying(); });
    return taken;
}

}  // namespace qt
