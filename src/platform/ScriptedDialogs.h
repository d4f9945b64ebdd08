#pragma once
// Dialogs for tests: records every box, answers file dialogs from a script.

#include <deque>

#include "platform/Dialogs.h"

namespace platform {

class ScriptedDialogs : public Dialogs {
public:
    void ShowMessage(const MessageBox& box) override { Shown.push_back(box); }
    // Answers from ChoiceAnswers in order; none queued = the box closed without a choice.
    int Choose(const MessageBox& box) override {
        Shown.push_back(box);
        if (ChoiceAnswers.empty()) return -1;
        const int answer = ChoiceAnswers.front();
        ChoiceAnswers.pop_front();
        return answer;
    }
    std::deque<int> ChoiceAnswers;
    std::optional<std::string> OpenFile(const FileDialog& dialog) override;
    std::optional<std::string> SaveFile(const FileDialog& dialog) override;

    // Next answers of the file dialogs, in order; nothing queued = cancel.
    std::deque<std::optional<std::string>> OpenAnswers;
    std::deque<std::optional<std::string>> SaveAnswers;

    // Forms: each asked form is kept with the texts its Describe gave, first for the
    // values it opened with, then for each step of the answer. A queued answer is a list
    // of changes the user makes in turn (each described), the last one taken with OK;
    // nothing queued = cancel, or OK with the values offered when TakeFormsAsOffered.
    std::optional<FormValues> AskForm(const FormDialog& form) override;
    struct AskedForm {
        FormDialog Form;
        std::vector<std::string> Texts;
    };
    std::deque<std::optional<std::vector<FormValues>>> FormAnswers;
    std::vector<AskedForm> FormsAsked;
    bool TakeFormsAsOffered = false;

    std::vector<MessageBox> Shown;
    std::vector<FileDialog> OpenAsked;
    std::vector<FileDialog> SaveAsked;
};

}  // namespace platform
