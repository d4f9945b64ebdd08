/*
 * Translates Qt key codes into the platform's virtual-key numbers, and Qt modifiers and mouse
 * buttons into its shift-state bits.
 */
#include "qt/KeyCodes.h"

#include "platform/Controls.h"

namespace qt {

int VirtualKey(int qtKey, Qt::KeyboardModifiers modifiers) {
    namespace keys = platform::keys;
    // The digit keys of the keypad have codes of their own (keypad 0 = 0x60), apart from
    // the digits of the main block.
    if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9)
        return (modifiers & Qt::KeypadModifier) ? keys::Numpad0 + (qtKey - Qt::Key_0) : qtKey;
    // Letters pass through unchanged: Qt reports each letter as its uppercase code whatever Shift
    // does, so both a and Shift+a give 0x41.
    if (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z) return qtKey;
    switch (qtKey) {
        case Qt::Key_PageUp:
            return keys::Prior;
        case Qt::Key_PageDown:
            return keys::Next;
        case Qt::Key_End:
            return keys::End;
        case Qt::Key_Home:
            return keys::Home;
        case Qt::Key_Left:
            return keys::Left;
        case Qt::Key_Up:
            return keys::Up;
        case Qt::Key_Right:
            return keys::Right;
        case Qt::Key_Down:
            return keys::Down;
        case Qt::Key_Space:
            return 0x20;
        case Qt::Key_Insert:
            return 0x2D;
        case Qt::Key_Delete:
            return 0x2E;
        // Any other key yields 0, function keys and Enter included.
        default:
            return 0;
    }
}

// Builds the shift state bit by bit, so Ctrl held with the left button down gives ssCtrl | ssLeft;
// the keypad and meta modifiers set no bit.
unsigned ShiftState(Qt::KeyboardModifiers modifiers, Qt::MouseButtons buttons) {
    unsigned shift = 0;
    if (modifiers & Qt::ShiftModifier) shift |= platform::ssShift;
    if (modifiers & Qt::AltModifier) shift |= platform::ssAlt;
    if (modifiers & Qt::ControlModifier) shift |= platform::ssCtrl;
    if (buttons & Qt::LeftButton) shift |= platform::ssLeft;
    if (buttons & Qt::RightButton) shift |= platform::ssRight;
    if (buttons & Qt::MiddleButton) shift |= platform::ssMiddle;
    return shift;
}

}  // namespace qt
