/*
 * Skips the hint callback for unchanged hints, shares one steady clock, and loops events until
 * termination.
 */
#include "platform/Application.h"

namespace platform {

void Application::SetHint(std::string hint) {
    if (hint_ == hint) return;
    hint_ = std::move(hint);
    if (OnHint) OnHint();
}

Clock& Application::GetClock() {
    static SteadyClock steady;
    return steady;
}

void Application::Run() {
    while (!Terminated())
        HandleMessage();
}

}  // namespace platform
