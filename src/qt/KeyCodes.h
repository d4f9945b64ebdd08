#pragma once
// Qt keys to the program's virtual key codes (the codes track bars report).

#include <QKeyEvent>

namespace qt {

// The key's virtual key code, or 0 for a key the program has no code for.
int VirtualKey(int qtKey, Qt::KeyboardModifiers modifiers);
// platform::ShiftState bits for the keyboard modifiers and the mouse buttons held.
unsigned ShiftState(Qt::KeyboardModifiers modifiers, Qt::MouseButtons buttons = Qt::NoButton);

}  // namespace qt
