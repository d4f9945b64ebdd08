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

}  // namespace platform
