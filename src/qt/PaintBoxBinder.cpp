#include "qt/PaintBoxBinder.h"

#include <QPainter>

#include "qt/ModelCall.h"

namespace qt {

PaintBoxWidget::PaintBoxWidget(PaintBoxBinder& binder, QWidget* parent)
    : QWidget(parent), binder_(binder) {
    setFocusPolicy(Qt::StrongFocus);
}

void PaintBoxWidget::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.drawImage(0, 0, binder_.Repaint());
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

const QImage& PaintBoxBinder::Repaint() {
    painting_ = true;
    CallModel([this] { box_.Paint(); });
    painting_ = false;
    return picture_;
}

void PaintBoxBinder::ShowState() {
    const platform::Bitmap& canvas = box_.Canvas();
    if (picture_.width() != canvas.Width() || picture_.height() != canvas.Height())
        picture_ = QImage(canvas.Width(), canvas.Height(), QImage::Format_RGB32);
    // Canvas pixels are 0x00RRGGBB; RGB32 wants the top byte set.
    const auto& pixels = canvas.Pixels();
    for (int y = 0; y < canvas.Height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(picture_.scanLine(y));
        const platform::Color* source = pixels.data() + std::size_t(y) * canvas.Width();
        for (int x = 0; x < canvas.Width(); ++x)
            line[x] = 0xFF000000u | source[x];
    }
    if (!painting_) Widget()->update();
}

}  // namespace qt
