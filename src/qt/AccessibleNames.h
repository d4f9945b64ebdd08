#pragma once
// Names that screen readers read for the controls without a caption of their own.

#include <QString>

#include "platform/Control.h"

namespace qt {

// A short Czech name for a paint box, track bar, gauge or status bar; the control's
// caption is its name for every other kind, so this returns empty for them.
QString OwnAccessibleName(const platform::Control& control);

}  // namespace qt
