#include "platform/Dialogs.h"

namespace platform {

void ShowPlatformMessage(Dialogs& dialogs, const std::string& text, MsgDlgType type) {
    static const char* const captions[] = {"Warnung", "Fehler", "Information", "Bestätigen", ""};
    dialogs.ShowMessage({captions[static_cast<int>(type)], text, type, {"OK"}});
}

}  // namespace platform
