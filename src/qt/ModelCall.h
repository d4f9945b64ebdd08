#pragma once
// Where Qt calls into the program model: a user's input on a widget, a menu action, a
// queued or handed-over call, a timer. Qt is not exception-safe, so nothing the model
// throws may leave through here. A silent abort ends the operation in progress and is
// swallowed; any other exception is a fault of the program: it is reported on stderr and
// the window carries on, as it would after an error message.

#include <exception>

#include "platform/SilentAbort.h"

namespace qt {

// Reports an exception that reached the view; what may be null (not a std::exception).
void ReportEscapedException(const char* what) noexcept;

template <class Fn>
void CallModel(Fn&& fn) noexcept {
    try {
        platform::Dispatch(fn);
    } catch (const std::exception& e) {
        ReportEscapedException(e.what());
    } catch (...) {
        ReportEscapedException(nullptr);
    }
}

}  // namespace qt
