#pragma once

#include <QFont>

namespace qt {

// The window's font: a narrow sans-serif at 12 px that has every Czech letter, so that the
// captions of the fixed layout fit (DejaVu Sans Condensed, Debian package
// fonts-dejavu-extra; DejaVu Sans or the system's sans-serif when it is missing).
QFont ProgramFont();

}  // namespace qt
