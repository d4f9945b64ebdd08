#include "platform/Application.h"

namespace platform {

void Application::SetHint(std::string hint) {
    if (hint_ == hint) return;
    hint_ = std::move(hint);
    if (OnHint) OnHint();
}

void Application::Run() {
    while (!Terminated())
        HandleMessage();
}

}  // namespace platform
