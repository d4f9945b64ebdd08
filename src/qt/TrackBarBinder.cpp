/*
 * Shows the model's track bar as a vertical QSlider whose changes pass through the model. Keys
 * that VirtualKey maps go to the model's KeyDown and are consumed there; drags, groove clicks and
 * the wheel change the slider's value, which goes to SetPosition. After a value change the binder
 * calls Refresh, whose ShowState copies range, page step, tick interval, position and thumb
 * visibility back from the model. With the thumb hidden, paintEvent draws only the groove and the
 * ticks.
 */
#include "qt/TrackBarBinder.h"

#include <QKeyEvent>
#include <QPainter>
#include <QStyleOptionSlider>

#include "qt/KeyCodes.h"
#include "qt/ModelCall.h"

namespace qt {

TrackBarSlider::TrackBarSlider(platform::TrackBar& model, QWidget* parent)
    : QSlider(Qt::Vertical, parent), model_(model) {
    // Inverted so that the minimum sits at the top of the vertical slider.
    setInvertedAppearance(true);
    setTickPosition(QSlider::TicksRight);
    setFocusPolicy(Qt::StrongFocus);
}

void TrackBarSlider::SetThumbVisible(bool visible) {
    if (thumbVisible_ == visible) return;
    thumbVisible_ = visible;
    update();
}

void TrackBarSlider::keyPressEvent(QKeyEvent* event) {
    const int key = VirtualKey(event->key(), event->modifiers());
    // Keys with no virtual key code are left to QSlider's own handling.
    if (key == 0) {
        QSlider::keyPressEvent(event);
        return;
    }
    const unsigned shift = ShiftState(event->modifiers());
    CallModel([&] { model_.KeyDown(key, shift); });
    event->accept();
}

void TrackBarSlider::paintEvent(QPaintEvent* event) {
    if (thumbVisible_) {
        QSlider::paintEvent(event);
        return;
    }
    QPainter painter(this);
    QStyleOptionSlider option;
    initStyleOption(&option);
    // Leaving SC_SliderHandle out draws the groove and tick marks without the thumb.
    option.subControls = QStyle::SC_SliderGroove | QStyle::SC_SliderTickmarks;
    style()->drawComplexControl(QStyle::CC_Slider, &option, &painter, this);
}

TrackBarBinder::TrackBarBinder(platform::TrackBar& bar, QWidget* parent, BindContext& context)
    : ControlBinder(bar, new TrackBarSlider(bar, parent), context),
      bar_(bar),
      widget_(static_cast<TrackBarSlider*>(Widget())) {
    // Mouse drags, clicks on the groove and the wheel; keys go through keyPressEvent.
    QObject::connect(widget_, &QSlider::valueChanged, this, [this](int value) {
        CallModel([&] { bar_.SetPosition(value); });
        Refresh();
    });
    Refresh();
}

void TrackBarBinder::ShowState() {
    widget_->setRange(bar_.Min(), bar_.Max());
    widget_->setPageStep(bar_.PageSize());
    widget_->setTickInterval(bar_.Frequency());
    widget_->setValue(bar_.Position());
    widget_->SetThumbVisible(bar_.SliderVisible());
}

}  // namespace qt
