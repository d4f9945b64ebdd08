#include "qt/PaintBoxBinder.h"

#include <QPainter>
#include <cmath>

#include "qt/ModelCall.h"

namespace qt {

PaintBoxWidget::PaintBoxWidget(PaintBoxBinder& binder, QWidget* parent)
    : QWidget(parent), binder_(binder) {
    setFocusPolicy(Qt::StrongFocus);
}

void PaintBoxWidget::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    binder_.Repaint();
    // Drawn into the widget's rectangle: at a device pixel ratio above 1 the picture has
    // that many more pixels, not the layout's pixels blown up.
    painter.drawImage(rect(), binder_.SharpPicture(devicePixelRatioF()));
    if (hasFocus()) {
        // Drawn whatever the style: some draw the focus frame only after a key press.
        painter.setPen(QPen(palette().color(QPalette::Highlight), 2));
        painter.drawRect(rect().adjusted(1, 1, -1, -1));
    }
}

void PaintBoxWidget::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    update();
}

void PaintBoxWidget::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    update();
}

PaintBoxBinder::PaintBoxBinder(platform::PaintBox& box, QWidget* parent, BindContext& context)
    : ControlBinder(box, new PaintBoxWidget(*this, parent), context), box_(box) {
    Refresh();
}

namespace {

QImage ImageOf(const platform::Bitmap& canvas) {
    QImage image(canvas.Width(), canvas.Height(), QImage::Format_RGB32);
    // Canvas pixels are 0x00RRGGBB; RGB32 wants the top byte set.
    const auto& pixels = canvas.Pixels();
    for (int y = 0; y < canvas.Height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        const platform::Color* source = pixels.data() + std::size_t(y) * canvas.Width();
        for (int x = 0; x < canvas.Width(); ++x)
            line[x] = 0xFF000000u | source[x];
    }
    return image;
}

}  // namespace

const QImage& PaintBoxBinder::SharpPicture(qreal ratio) {
    if (ratio <= 1.0 || !box_.RenderAtSize) return picture_;
    if (sharpStale_ || sharp_.devicePixelRatio() != ratio) {
        const int width = static_cast<int>(std::lround(picture_.width() * ratio));
        const int height = static_cast<int>(std::lround(picture_.height() * ratio));
        platform::Bitmap sharp(width, height);
        CallModel([&] { box_.RenderAtSize(sharp); });
        sharp_ = ImageOf(sharp);
        sharp_.setDevicePixelRatio(ratio);
        sharpStale_ = false;
    }
    return sharp_;
}

const QImage& PaintBoxBinder::Repaint() {
    painting_ = true;
    CallModel([this] { box_.Paint(); });
    painting_ = false;
    return picture_;
}

void PaintBoxBinder::ShowState() {
    const QImage shown = ImageOf(box_.Canvas());
    // The sharp picture follows the canvas: a new drawing, not a repaint of the same one.
    if (shown != picture_) sharpStale_ = true;
    picture_ = shown;
    if (!painting_) Widget()->update();
}

}  // namespace qt
