#pragma once
// Captions in the window's fixed places. The places were made for a narrower font than
// Linux desktops have, and a caption that runs past its place runs into its neighbour or
// is cut at its group's edge. A caption too wide for its room is drawn narrower instead:
// the same face condensed horizontally (Qt's FreeType engine condenses any face for a
// stretch below 100), down to a stretch that stays readable. Only a caption still too wide
// there is shortened with "…"; its whole text then goes to the tooltip and to the
// accessible name, so nothing is lost to the user or to a screen reader.

#include <QFont>
#include <QString>
#include <QWidget>

class QAbstractButton;

namespace qt {

// The narrowest stretch a caption is drawn at: the servo percentages ("-125%" in the
// 24 pixels between two sliders) still read at it.
inline constexpr int MinStretch = 55;

struct FittedCaption {
    // The stretch to draw with; 100 when the caption fits as it is.
    int Stretch = 100;
    // The caption as drawn: whole, or shortened with "…" (trailing blanks dropped).
    QString Text;
    bool Elided = false;
};

// Fits caption into room pixels of the given font. Trailing blanks need not fit: they do
// not show.
FittedCaption FitCaption(const QFont& font, const QString& caption, int room);

// Draws widget's text at the given stretch: the widget keeps every other attribute of the
// font it inherits from its parent, so a later change of the window's font still reaches it.
void ShowStretch(QWidget& widget, int stretch);

// The font widget inherits, whatever stretch it draws with now.
QFont InheritedFont(const QWidget& widget);

// Shows caption on a check box or radio button in the room its geometry leaves beside the
// indicator: whole, narrower, or shortened. True when shortened.
bool ShowButtonCaption(QAbstractButton& button, const QString& caption);

// The tooltip of a control whose caption may be shortened: the whole caption when it is,
// then the control's own hint.
QString FullTextTip(bool elided, const QString& caption, const QString& hint);

}  // namespace qt
