#include "core/MyDialogs.h"

#include <string>

#include "core/MessageTexts.h"

namespace core {

TDlgForm::TDlgForm() {
    for (const auto& [name, text] : texts::PopupTypesItems)
        PopupTypes.Add(std::string(name), std::string(text));
    for (const auto& [name, text] : texts::PopupButtonsItems)
        PopupButtons.Add(std::string(name), std::string(text));
}

void ShowDialog(platform::Dialogs& dialogs, std::string_view msg, platform::MsgDlgType dlgType,
                const std::vector<platform::MsgDlgBtn>& buttons, std::string_view caption) {
    // The platform's own button texts, in its order of button kinds.
    static const char* const platformButtons[] = {"&Yes",       "&No",         "OK",      "Cancel",
                                                  "&Abort",     "&Retry",      "&Ignore", "&All",
                                                  "N&o to All", "Yes to &All", "&Help"};
    platform::MessageBox box;
    box.Text = std::string(msg);
    box.Type = dlgType;
    const auto typeIndex = static_cast<std::size_t>(dlgType);
    // The custom type has no Czech caption: the platform leaves it empty.
    if (typeIndex < texts::PopupTypesItems.size())
        box.Caption = std::string(texts::PopupTypesItems[typeIndex].second);
    if (!caption.empty()) box.Caption = std::string(caption);
    for (auto b : buttons)
        box.Buttons.emplace_back(platformButtons[static_cast<int>(b)]);
    if (!box.Buttons.empty()) box.Buttons.front() = std::string(texts::PopupButtonsItems[2].second);
    dialogs.ShowMessage(box);
}

std::string UnsavedQuestion(const std::vector<std::string_view>& slotNames, UnsavedLoss loss) {
    const bool several = slotNames.size() > 1;
    std::string text = several ? "Vzorky " : "Vzorek ";
    for (std::size_t i = 0; i < slotNames.size(); ++i)
        text += (i > 0 ? ", " : "") + std::string(slotNames[i]);
    text += several ? " obsahují" : " obsahuje";
    text += " změny, které nejsou v modulu. Přesto ";
    const char* them = several ? "je" : "ho";
    switch (loss) {
        case UnsavedLoss::ReadFromModule:
            return text + them + " přepsat daty z modulu?";
        case UnsavedLoss::OpenSet:
            return text + them + " nahradit sadou?";
        case UnsavedLoss::Quit:
            break;
    }
    return text + "ukončit?";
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
    return dialogs.Choose(box) == 0;
}

}  // namespace core
