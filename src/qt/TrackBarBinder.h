#pragma once

#include <QSlider>

#include "platform/Controls.h"
#include "qt/ControlBinder.h"

namespace qt {

// A vertical slider, minimum at the top, whose keys go through the model: the key is
// reported first (a handler may swallow it), then the model moves the thumb.
class TrackBarSlider : public QSlider {
public:
    TrackBarSlider(platform::TrackBar& model, QWidget* parent);
    void SetThumbVisible(bool visible);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    platform::TrackBar& model_;
    bool thumbVisible_ = true;
};

class TrackBarBinder : public ControlBinder {
public:
    TrackBarBinder(platform::TrackBar& bar, QWidget* parent, BindContext& context);

protected:
    void ShowState() override;

private:
    platform::TrackBar& bar_;
    TrackBarSlider* widget_;
};

}  // namespace qt
