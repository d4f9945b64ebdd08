#pragma once
// The program's message dialog: the platform's message box with a Czech caption and a
// Czech OK button. TDlgForm holds the caption and button texts as its two text menus.

#include <string>
#include <string_view>
#include <vector>

#include "platform/Dialogs.h"
#include "platform/Menu.h"

namespace core {

class TDlgForm {
public:
    TDlgForm();
    platform::PopupMenu PopupTypes{"PopupTypes"};
    platform::PopupMenu PopupButtons{"PopupButtons"};
};

// Shows Msg modally. The caption is the type's Czech caption unless Caption is given; the
// first button carries the Czech OK text, the others keep the platform's texts.
void ShowDialog(platform::Dialogs& dialogs, std::string_view msg, platform::MsgDlgType dlgType,
                const std::vector<platform::MsgDlgBtn>& buttons = {platform::MsgDlgBtn::OK},
                std::string_view caption = {});

// A question with "  Ano   " and "   Ne     " under the caption "Potvrzení"; true for Ano.
// Ne is the default: Enter, Escape and closing the box answer Ne.
bool AskYesNo(platform::Dialogs& dialogs, std::string_view question);

// What would happen to sounds that are nowhere but in the window.
enum class UnsavedLoss { ReadFromModule, OpenSet, Quit };
// The question before it: "Vzorek A1 obsahuje změny, které nejsou v modulu. Přesto ho
// přepsat daty z modulu?", with "Vzorky A1, B2 obsahují ..." and "je" for several.
std::string UnsavedQuestion(const std::vector<std::string_view>& slotNames, UnsavedLoss loss);

}  // namespace core
