#pragma once
// The dialog service of the command line: nobody is there to see a box or answer a
// question. The operations the command line calls return what happened, and it reports
// that itself: boxes are not shown, questions get their first answer (what the command was
// told to do), and a file dialog is cancelled (the command names its files).

#include <optional>
#include <string>

#include "platform/Dialogs.h"

namespace app {

class CliDialogs : public platform::Dialogs {
public:
    void ShowMessage(const platform::MessageBox&) override {}
    int Choose(const platform::MessageBox&) override { return 0; }
    std::optional<std::string> OpenFile(const platform::FileDialog&) override {
        return std::nullopt;
    }
    std::optional<std::string> SaveFile(const platform::FileDialog&) override {
        return std::nullopt;
    }

    // A text of the program's as one line: the padding blanks trimmed, line breaks as "; ".
    static std::string Line(const std::string& text);
};

}  // namespace app
