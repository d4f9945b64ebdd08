#pragma once
// Names that screen readers read for the controls without a caption of their own.

#include <QString>

#include "platform/Control.h"

namespace qt {

// A short Czech name for a paint box, track bar or gauge; the control's caption (the
// status bar: its text) is its name for every other kind, so this returns empty for them.
QString OwnAccessibleName(const platform::Control& control);

// The gauge's name: the memory in use, or a transfer's progress while its group says so.
QString GaugeName(const platform::Control& gauge);

}  // namespace qt
