#include "qt/CaptionFit.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QFontMetrics>
#include <QStyle>
#include <QStyleOptionButton>
#include <algorithm>

namespace qt {

namespace {

int Advance(const QFont& font, int stretch, const QString& text) {
    QFont drawn = font;
    if (stretch != 100) drawn.setStretch(stretch);
    return QFontMetrics(drawn).horizontalAdvance(text);
}

}  // namespace

FittedCaption FitCaption(const QFont& font, const QString& caption, int room) {
    qsizetype visible = caption.size();
    while (visible > 0 && caption[visible - 1].isSpace())
        --visible;
    const QString shown = caption.left(visible);
    const int natural = Advance(font, 100, shown);
    if (natural <= room) return {100, caption, false};
    // Widths shrink nearly in proportion to the stretch; the rounding of each glyph's
    // advance decides the last step, so the estimate is checked and narrowed until it fits.
    const int roomy = std::max(room, 0);
    int stretch = std::clamp(roomy * 100 / natural, MinStretch, 99);
    while (stretch > MinStretch && Advance(font, stretch, shown) > room)
        --stretch;
    if (Advance(font, stretch, shown) <= room) return {stretch, caption, false};
    QFont narrowest = font;
    narrowest.setStretch(MinStretch);
    return {MinStretch, QFontMetrics(narrowest).elidedText(shown, Qt::ElideRight, roomy), true};
}

QFont InheritedFont(const QWidget& widget) {
    const QWidget* parent = widget.parentWidget();
    return parent && !widget.isWindow() ? parent->font() : QApplication::font(&widget);
}

void ShowStretch(QWidget& widget, int stretch) {
    const int now = widget.font().stretch();
    if (stretch == 100) {
        // No font of its own: everything comes from the parent again.
        if (now != QFont::AnyStretch && now != 100) widget.setFont(QFont());
        return;
    }
    if (now == stretch) return;
    // A font that sets nothing but the stretch: the rest still comes from the parent.
    QFont own;
    own.setStretch(stretch);
    widget.setFont(own);
}

bool ShowButtonCaption(QAbstractButton& button, const QString& caption) {
    // Where the style draws the text: the button less its indicator and the gap after it.
    QStyleOptionButton option;
    option.initFrom(&button);
    option.text = caption;
    const bool check = qobject_cast<QCheckBox*>(&button) != nullptr;
    const QRect text = button.style()->subElementRect(
        check ? QStyle::SE_CheckBoxContents : QStyle::SE_RadioButtonContents, &option, &button);
    // The focus frame is drawn a pixel outside the text.
    const FittedCaption fitted = FitCaption(InheritedFont(button), caption, text.width() - 2);
    ShowStretch(button, fitted.Stretch);
    QString shown = fitted.Text;
    // '&' would mark an accelerator letter; the program's captions show it as it is.
    shown.replace(QChar('&'), QStringLiteral("&&"));
    if (button.text() != shown) button.setText(shown);
    return fitted.Elided;
}

QString FullTextTip(bool elided, const QString& caption, const QString& hint) {
    if (!elided) return hint;
    const QString whole = caption.trimmed();
    return hint.isEmpty() ? whole : whole + QChar('\n') + hint;
}

}  // namespace qt
