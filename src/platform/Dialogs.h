#pragma once
// Dialog services: message boxes and the file dialogs. The Qt layer shows real ones; tests
// use ScriptedDialogs.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/PlatformTexts.h"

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
    // The button that Enter presses and that has the focus when the box opens; -1: the
    // platform's choice.
    int DefaultButton = -1;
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

// A small form: whole-number fields and check boxes above a line of text that the program
// works out from the values shown, and OK and cancel buttons. The text follows every change,
// so the user sees what a choice gives before taking it.
struct FormField {
    std::string Caption;
    int Min = 0;
    int Max = 0;
    int Value = 0;
    // Shown after the number (" ms", " %"), blanks included.
    std::string Suffix;
    // The index of the check box that the field belongs to: the field takes input only
    // while that box is ticked. -1: always.
    int EnabledByCheck = -1;
};

struct FormCheck {
    std::string Caption;
    bool Checked = false;
};

struct FormValues {
    std::vector<int> Fields;
    std::vector<bool> Checks;
    bool operator==(const FormValues&) const = default;
};

struct FormDialog {
    std::string Title;
    std::vector<FormField> Fields;
    std::vector<FormCheck> Checks;
    std::string OkText = messages::FormOk;
    std::string CancelText = messages::FormCancel;
    // Called with the first values when the form opens and after every change, on the
    // program's thread; what it returns is the text under the fields. Unset = no text.
    std::function<std::string(const FormValues&)> Describe;

    // The values the form opens with.
    FormValues Initial() const;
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
    // Modal: the values the user took with OK, or nothing when the form was cancelled or
    // closed. Fields come back within their Min..Max. A service that cannot show a form
    // describes the first values once and takes them.
    virtual std::optional<FormValues> AskForm(const FormDialog& form);
};

// Values brought within the form's bounds (fields clamped to Min..Max, missing entries
// filled from the form's first values, extra ones dropped).
FormValues BoundedValues(const FormDialog& form, const FormValues& values);

// The platform's own message box: its own caption and OK text. Used where the program
// does not put its Czech texts on a box (a few messages and the Info box).
void ShowPlatformMessage(Dialogs& dialogs, const std::string& text, MsgDlgType type);

}  // namespace platform
