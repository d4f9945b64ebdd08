#pragma once
// The dialog service of the command line: message boxes become lines on the error stream,
// and the file dialogs are answered from the command's arguments, with no one to ask.

#include <map>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "platform/Dialogs.h"

namespace app {

class CliDialogs : public platform::Dialogs {
public:
    explicit CliDialogs(std::ostream& err) : err_(err) {}

    void ShowMessage(const platform::MessageBox& box) override;
    // Nobody is asked here: what the command was told to do is the answer (the first
    // button), and nothing is shown.
    int Choose(const platform::MessageBox& box) override;
    // The next open dialog gets this path; one answer each, then a cancel.
    void AnswerNextOpen(std::string path) { openAnswer_ = std::move(path); }
    std::optional<std::string> OpenFile(const platform::FileDialog& dialog) override;
    // Save dialogs are answered by their title: the path set for that title, else cancel.
    void AnswerSaveTitled(const std::string& title, std::string path) {
        saveAnswers_[title] = std::move(path);
    }
    void ClearSaveAnswers() { saveAnswers_.clear(); }
    std::optional<std::string> SaveFile(const platform::FileDialog& dialog) override;

    // While quiet, boxes are counted but not printed: the search for the module asks
    // ports that are not the module's, and their silence is no failure of the command.
    void SetQuiet(bool quiet) { quiet_ = quiet; }

    // Boxes shown so far of the types that report a failure (error and warning).
    int Failures() const { return failures_; }
    // While held, failure boxes are kept instead of printed: a step that fails prints one
    // line of its own, and the kept ones only when it has nothing better to say.
    void Hold(bool hold) { hold_ = hold; }
    std::vector<std::string> TakeHeld() { return std::exchange(held_, {}); }

    // A box's text as one line: the program's padding blanks trimmed, line breaks as "; ".
    static std::string Line(const std::string& text);

private:
    std::ostream& err_;
    std::optional<std::string> openAnswer_;
    std::map<std::string, std::string> saveAnswers_;
    int failures_ = 0;
    bool hold_ = false;
    std::vector<std::string> held_;
    bool quiet_ = false;
};

}  // namespace app
