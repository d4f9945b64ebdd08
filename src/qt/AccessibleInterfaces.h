#pragma once
// What assistive technology reads and does where Qt's own interfaces would tell it
// something else than the window means: the status bar is a status bar (not a label), a
// servo slider is heard as the number its label shows, a slot group offers its pop-up menu,
// and a menu item describes itself by its hint, which a disabled item cannot show otherwise.

#include <functional>

class QAccessibleEvent;

namespace qt {

// Sends a change to assistive technology. A watcher set here sees each change first (the
// tests' platform has no assistive technology to send it to); returns the one before.
void SendAccessibleEvent(QAccessibleEvent& event);
using AccessibleEventWatcher = std::function<void(QAccessibleEvent&)>;
AccessibleEventWatcher WatchAccessibleEvents(AccessibleEventWatcher watcher);

// Installs the window's interfaces in Qt's accessibility (once per process; later calls do
// nothing). The controls' binders make the widgets these interfaces are for.
void InstallAccessibleInterfaces();

}  // namespace qt
