#include "qt/LabelBinder.h"

#include <algorithm>

#include "qt/CaptionFit.h"

namespace qt {

namespace {

bool Overlap(int a0, int a1, int b0, int b1) {
    return a0 < b1 && b0 < a1;
}

// The width a centred label can draw in without reaching a neighbour: labels whose places
// overlap (the servo percentages are wider than the slider pitch, 32 pixels every 24) each
// get the part of their place on their side of the middle between the two, less a pixel,
// so that two numbers never touch.
int CentredRoom(const platform::Label& label) {
    const platform::Rect& p = label.Place();
    // In half pixels, so that odd widths keep their middle.
    const int centre = 2 * p.Left + p.Width;
    int left = 2 * p.Left;
    int right = 2 * (p.Left + p.Width);
    if (const platform::Control* parent = label.Parent()) {
        for (const platform::Control* other : parent->Children()) {
            const auto* neighbour = dynamic_cast<const platform::Label*>(other);
            if (!neighbour || neighbour == &label || !neighbour->Visible()) continue;
            const platform::Rect& q = neighbour->Place();
            if (!Overlap(p.Left, p.Left + p.Width, q.Left, q.Left + q.Width) ||
                !Overlap(p.Top, p.Top + p.Height, q.Top, q.Top + q.Height))
                continue;
            const int middle = (centre + 2 * q.Left + q.Width) / 2;
            if (2 * q.Left + q.Width > centre)
                right = std::min(right, middle);
            else
                left = std::max(left, middle);
        }
    }
    const int room = std::min(centre - left, right - centre);
    return room < p.Width ? room - 1 : room;
}

}  // namespace

LabelBinder::LabelBinder(platform::Label& label, QWidget* parent, BindContext& context)
    : ControlBinder(label, new QLabel(parent), context),
      label_(label),
      widget_(static_cast<QLabel*>(Widget())) {
    // The texts are the program's own, blanks included; never markup.
    widget_->setTextFormat(Qt::PlainText);
    Refresh();
}

void LabelBinder::ShowState() {
    widget_->setAlignment(label_.Centered() ? Qt::AlignCenter : Qt::AlignLeft | Qt::AlignVCenter);
    // The name is the whole text, however the label has to draw it.
    SetAccessibleName(QString::fromStdString(label_.Caption()));
}

void LabelBinder::ShowPlace() {
    const platform::Rect& p = label_.Place();
    const QString text = QString::fromStdString(label_.Caption());
    if (p.Width <= 0) {
        // A place without a size is only a position: the label is as wide as its text.
        elided_ = false;
        ShowStretch(*widget_, 100);
        if (widget_->text() != text) widget_->setText(text);
        const QSize size = widget_->sizeHint();
        widget_->setGeometry(p.Left, p.Top, size.width(), std::max(p.Height, size.height()));
        return;
    }
    const int room = label_.Centered() ? CentredRoom(label_) : p.Width;
    const FittedCaption fitted = FitCaption(InheritedFont(*widget_), text, room);
    elided_ = fitted.Elided;
    ShowStretch(*widget_, fitted.Stretch);
    if (widget_->text() != fitted.Text) widget_->setText(fitted.Text);
    // The width is the place's; a font taller than the place's height still shows whole.
    widget_->setGeometry(p.Left, p.Top, p.Width, std::max(p.Height, widget_->sizeHint().height()));
}

QString LabelBinder::ToolTip() const {
    return FullTextTip(elided_, QString::fromStdString(label_.Caption()),
                       QString::fromStdString(label_.Hint()));
}

}  // namespace qt
