#pragma once
// Dialog services: message boxes and the file dialogs. The Qt layer shows real ones; tests
// use ScriptedDialogs.

#include <optional>
#include <string>
#include <vector>

namespace platform {

// The platform's message-box types and button kinds, in the platform's order.
enum class MsgDlgType { Warning, Error, Information, Confirmation, Custom };
enum class MsgDlgBtn { Yes, No, OK, Cancel, Abort, Retry, Ignore, All, NoToAll, YesToAll, Help };

struct MessageBox {
    std::string Caption;
    std::string Text;
    MsgDlgType Type = MsgDlgType::Error;
    // One push button per entry, in order, with its text.
    std::vector<std::string> Buttons;
};

struct FileDialog {
    std::string Title;
    // "Name (*.a;*.b)|*.a;*.b", pairs of name and patterns separated by '|'.
    std::string Filter;
    // Added to a typed name without extension (open dialog), without the dot.
    std::string DefaultExt;
    // Proposed file name (save dialog).
    std::string FileName;
};

class Dialogs {
public:
    virtual ~Dialogs() = default;
    // Modal: returns when the user closed the box.
    virtual void ShowMessage(const MessageBox& box) = 0;
    // Modal: the index in box.Buttons of the button the user pressed, or -1 when the box
    // was closed without one. A service that cannot tell shows the box and answers 0.
    virtual int Choose(const MessageBox& box) {
        ShowMessage(box);
        return 0;
    }
    // The chosen path, or nothing when the user cancelled.
    virtual std::optional<std::string> OpenFile(const FileDialog& dialog) = 0;
    virtual std::optional<std::string> SaveFile(const FileDialog& dialog) = 0;
};

// The platform's own message box: its own caption and OK text. Used where the program
// does not put its Czech texts on a box (a few messages and the Info box).
void ShowPlatformMessage(Dialogs& dialogs, const std::string& text, MsgDlgType type);

}  // namespace platform
