/*
 * Builds the program's message boxes from the Czech text tables. ShowDialog and AskYesNo fill a
 * platform::MessageBox and hand it to the given Dialogs. TDlgForm copies the same caption and
 * button tables into its two menus. UnsavedQuestion assembles a question text to be asked.
 */
#include "core/MyDialogs.h"

#include <string>

#include "core/MessageTexts.h"
#include "platform/PlatformTexts.h"

namespace core {

TDlgForm::TDlgForm() {
    // Each table entry is a name and text pair, added to the menu in table order.
    for (const auto& [name, text] : texts::PopupTypesItems)
        PopupTypes.Add(std::string(name), std::string(text));
    for (const auto& [name, text] : texts::PopupButtonsItems)
        PopupButtons.Add(std::string(name), std::string(text));
}

void ShowDialog(platform::Dialogs& dialogs, std::string_view msg, platform::MsgDlgType dlgType,
                const std::vector<platform::MsgDlgBtn>& buttons, std::string_view caption) {
    platform::MessageBox box;
    box.Text = std::string(msg);
    box.Type = dlgType;
    // The type's enum value indexes the caption table directly; a value past the table's end
    // leaves the caption unset.
    const auto typeIndex = static_cast<std::size_t>(dlgType);
    // The custom type has no Czech caption: the platform leaves it empty.
    if (typeIndex < texts::PopupTypesItems.size())
        box.Caption = std::string(texts::PopupTypesItems[typeIndex].second);
    if (!caption.empty()) box.Caption = std::string(caption);
    for (auto b : buttons)
        box.Buttons.emplace_back(platform::messages::ButtonTexts[static_cast<std::size_t>(b)]);
    // Whatever the first requested button is, its text becomes item 2 of the button table; the
    // later buttons keep the platform texts.
    if (!box.Buttons.empty()) box.Buttons.front() = std::string(texts::PopupButtonsItems[2].second);
    dialogs.ShowMessage(box);
}

std::string UnsavedQuestion(const std::vector<std::string_view>& slotNames, UnsavedLoss loss) {
    const bool several = slotNames.size() > 1;
    std::string text(several ? texts::UnsavedSeveral1 : texts::UnsavedOne1);
    // Names are joined with the separator before all but the first: {"A1","B2"} gives the plural
    // opening, then A1, the separator and B2. An empty list takes the singular texts with no name
    // at all.
    for (std::size_t i = 0; i < slotNames.size(); ++i)
        text += std::string(i > 0 ? texts::UnsavedNameSeparator1 : std::string_view()) +
                std::string(slotNames[i]);
    text += several ? texts::UnsavedHasSeveral1 : texts::UnsavedHasOne1;
    text += texts::UnsavedChanges1;
    const std::string_view them = several ? texts::UnsavedItSeveral1 : texts::UnsavedItOne1;
    switch (loss) {
        case UnsavedLoss::ReadFromModule:
            return text + std::string(them) + std::string(texts::UnsavedRead1);
        case UnsavedLoss::OpenSet:
            return text + std::string(them) + std::string(texts::UnsavedOpenSet1);
        case UnsavedLoss::Quit:
            // Quit falls out of the switch and, unlike the other two cases, adds no pronoun before
            // its ending.
            break;
    }
    return text + std::string(texts::UnsavedQuit1);
}

bool AskYesNo(platform::Dialogs& dialogs, std::string_view question) {
    using texts::PopupButtonsItems;
    using texts::PopupTypesItems;
    // Every question the program asks is whether to give up something (unsaved sounds, a
    // write half done): Enter answers the safe "Ne", as Escape does.
    const platform::MessageBox box{
        std::string(PopupTypesItems[3].second),
        std::string(question),
        platform::MsgDlgType::Confirmation,
        {std::string(PopupButtonsItems[0].second), std::string(PopupButtonsItems[1].second)},
        1};
    // Choose returns the chosen button's index. 0 is the first button, so only that answer gives
    // true.
    return dialogs.Choose(box) == 0;
}

}  // namespace core
