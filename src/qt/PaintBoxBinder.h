#pragma once

#include <QImage>
#include <QWidget>

#include "platform/PaintBox.h"
#include "qt/ControlBinder.h"

namespace qt {

class PaintBoxBinder;

// Shows the paint box's canvas. Each paint event is the platform's repaint request. The
// box is a Tab stop with a focus frame over the picture: from there the keyboard opens the
// pop-up menu of the slot around it.
class PaintBoxWidget : public QWidget {
public:
    PaintBoxWidget(PaintBoxBinder& binder, QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    PaintBoxBinder& binder_;
};

class PaintBoxBinder : public ControlBinder {
public:
    PaintBoxBinder(platform::PaintBox& box, QWidget* parent, BindContext& context);

    // The picture as last shown: the canvas at the last notification.
    const QImage& Picture() const { return picture_; }
    // Runs the model's paint, then returns the picture to draw.
    const QImage& Repaint();
    // The picture at the device pixel ratio given, drawn afresh by the model where it can
    // (the waveforms), else the canvas as it is.
    const QImage& SharpPicture(qreal ratio);

protected:
    void ShowState() override;

private:
    platform::PaintBox& box_;
    QImage picture_;
    QImage sharp_;
    bool sharpStale_ = true;
    // Paint() notifies the view; during our own repaint that must not ask for another.
    bool painting_ = false;
};

}  // namespace qt
