#include "app/StartFiles.h"

#include <algorithm>
#include <cctype>
#include <string_view>

#include "app/CliMessages.h"
#include "core/SampleDesc.h"
#include "ui/Main.h"

namespace app {

void ReportLeftOut(ui::TMainForm& form, std::ostream& err, std::string text) {
    err << "brioprog: " << text << '\n';
    // A file opened from the desktop has no terminal: the window says it as well.
    if (!text.empty())
        text[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
    form.Status.SetSimpleText(std::move(text));
}

bool IsSetFile(const std::string& path) {
    constexpr std::string_view ext = ".brio";
    if (path.size() <= ext.size()) return false;
    const std::string_view tail = std::string_view(path).substr(path.size() - ext.size());
    // Not a file called only ".brio" inside a folder.
    if (path[path.size() - ext.size() - 1] == '/') return false;
    return std::equal(tail.begin(), tail.end(), ext.begin(), [](char a, char b) {
        return std::tolower(static_cast<unsigned char>(a)) == b;
    });
}

int OpenStartFiles(ui::TMainForm& form, const std::vector<std::string>& args,
                   const OpenSetFn& openSet, std::ostream& err) {
    int opened = 0;
    bool optionsEnd = false;
    bool soundTaken = false;
    bool setTaken = false;
    for (const std::string& arg : args) {
        if (!optionsEnd && arg == "--") {
            optionsEnd = true;
            continue;
        }
        if (!optionsEnd && arg.size() > 1 && arg[0] == '-') {
            ReportLeftOut(form, err, messages::UnknownStartSwitch(arg));
            continue;
        }
        if (arg.empty()) continue;
        if (IsSetFile(arg)) {
            // The window holds one set at a time: the first one named is opened.
            if (setTaken) {
                ReportLeftOut(form, err, messages::SecondStartSet(arg));
                continue;
            }
            setTaken = true;
            if (openSet(form, arg)) ++opened;
            continue;
        }
        // A1's phase 1 takes one sound; a second one would replace the first unseen.
        if (soundTaken) {
            ReportLeftOut(form, err, messages::SecondStartSound(arg));
            continue;
        }
        soundTaken = true;
        if (!form.DropSoundFile(core::SlotA1, arg)) {
            ReportLeftOut(form, err, messages::StartSoundRefused(arg));
            continue;
        }
        ++opened;
    }
    return opened;
}

}  // namespace app
