/*
 * Builds the window's font: a sans-serif style hint, three families tried in order, and a fixed
 * 12-pixel size.
 */
#include "qt/ProgramFont.h"

#include <QStringList>

namespace qt {

QFont ProgramFont() {
    QFont font;
    font.setStyleHint(QFont::SansSerif);
    font.setFamilies(QStringList{QStringLiteral("DejaVu Sans Condensed"),
                                 QStringLiteral("DejaVu Sans"), QStringLiteral("Liberation Sans")});
    font.setPixelSize(12);
    return font;
}

}  // namespace qt
