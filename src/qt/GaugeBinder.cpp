/*
 * Shows a model gauge as a percentage progress bar, and on each refresh recolours the bar from the
 * gauge's fore colour.
 */
#include "qt/GaugeBinder.h"

#include <QPalette>

namespace qt {

GaugeBinder::GaugeBinder(platform::Gauge& gauge, QWidget* parent, BindContext& context)
    : ControlBinder(gauge, new QProgressBar(parent), context),
      gauge_(gauge),
      widget_(static_cast<QProgressBar*>(Widget())) {
    // With a range of 0 to 100, the percentage that %p% shows equals the Progress value as given.
    widget_->setRange(0, 100);
    widget_->setTextVisible(true);
    widget_->setFormat(QStringLiteral("%p%"));
    widget_->setAlignment(Qt::AlignCenter);
    Refresh();
}

void GaugeBinder::ShowState() {
    widget_->setValue(gauge_.Progress());
    // The bar is drawn in the palette's highlight colour; the model's colour goes there.
    QPalette palette = widget_->palette();
    const platform::Color color = gauge_.ForeColor();
    // BtnText takes the palette's button text colour; any other value keeps only its low 24 bits
    // as RRGGBB, so 0x00FF00 draws a green bar.
    const QColor bar = color == platform::colors::BtnText
                           ? palette.color(QPalette::ButtonText)
                           : QColor::fromRgb(static_cast<QRgb>(color & 0xFFFFFF));
    palette.setColor(QPalette::Highlight, bar);
    widget_->setPalette(palette);
}

}  // namespace qt
