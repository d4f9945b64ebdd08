#include "app/CliDialogs.h"

namespace app {

std::string CliDialogs::Line(const std::string& text) {
    std::string line;
    bool blank = false;
    for (char c : text) {
        if (c == '\r' || c == '\n') {
            while (!line.empty() && line.back() == ' ')
                line.pop_back();
            if (!line.empty()) line += "; ";
            blank = false;
            continue;
        }
        // Runs of blanks (the texts pad themselves for the window) become one.
        if (c == ' ') {
            if (!blank && !line.empty() && line.back() != ' ') line += ' ';
            blank = true;
            continue;
        }
        blank = false;
        line += c;
    }
    while (!line.empty() && (line.back() == ' ' || line.back() == ';'))
        line.pop_back();
    return line;
}

void CliDialogs::ShowMessage(const platform::MessageBox& box) {
    const bool failure =
        box.Type == platform::MsgDlgType::Error || box.Type == platform::MsgDlgType::Warning;
    if (failure) ++failures_;
    if (quiet_) return;
    if (failure && hold_) {
        held_.push_back(Line(box.Text));
        return;
    }
    err_ << "brioprog-cli: " << Line(box.Text) << '\n';
}

int CliDialogs::Choose(const platform::MessageBox&) {
    // The command line does not ask: what it was told to do is the user's answer.
    return 0;
}

std::optional<std::string> CliDialogs::OpenFile(const platform::FileDialog&) {
    std::optional<std::string> answer = std::move(openAnswer_);
    openAnswer_.reset();
    return answer;
}

std::optional<std::string> CliDialogs::SaveFile(const platform::FileDialog& dialog) {
    const auto found = saveAnswers_.find(dialog.Title);
    if (found == saveAnswers_.end()) return std::nullopt;
    return found->second;
}

}  // namespace app
