/*
 * Answers file dialogs and forms from queued answers, recording each request first so tests can
 * check what was asked and how it was described.
 */
#include "platform/ScriptedDialogs.h"

namespace platform {

namespace {
std::optional<std::string> Take(std::deque<std::optional<std::string>>& answers) {
    if (answers.empty()) return std::nullopt;
    auto answer = std::move(answers.front());
    answers.pop_front();
    return answer;
}
}  // namespace

std::optional<std::string> ScriptedDialogs::OpenFile(const FileDialog& dialog) {
    OpenAsked.push_back(dialog);
    return Take(OpenAnswers);
}

std::optional<std::string> ScriptedDialogs::SaveFile(const FileDialog& dialog) {
    SaveAsked.push_back(dialog);
    return Take(SaveAnswers);
}

std::optional<FormValues> ScriptedDialogs::AskForm(const FormDialog& form) {
    // asked points into FormsAsked and is used only within this call, before any other form can be
    // added.
    AskedForm& asked = FormsAsked.emplace_back(AskedForm{form, {}});
    auto describe = [&](const FormValues& values) {
        if (form.Describe) asked.Texts.push_back(form.Describe(values));
    };
    FormValues values = BoundedValues(form, form.Initial());
    describe(values);
    if (FormAnswers.empty()) return TakeFormsAsOffered ? std::optional(values) : std::nullopt;
    const auto answer = std::move(FormAnswers.front());
    FormAnswers.pop_front();
    // A queued nullopt cancels after only the first description.
    if (!answer) return std::nullopt;
    // Each step is clamped and described in turn; an empty step list takes the first values with
    // OK.
    for (const FormValues& step : *answer) {
        values = BoundedValues(form, step);
        describe(values);
    }
    return values;
}

}  // namespace platform
