#pragma once
// The silent abort: a failure that ends the user operation in progress with none of its
// remaining steps. Whatever had to be said was said before it was raised (a port failure
// reports through the serial component's error policy), so it carries no text.
//
// It unwinds the program model's stack up to the nearest dispatch point, the place where
// an event enters the model: a user's input on a control or a menu item (the view's call
// into the model), a timer tick, a call handed over from another thread or posted. Those
// points swallow it. It never leaves the model into a toolkit's frame: a view catches it
// where it calls the model.

#include <exception>

namespace platform {

class Application;

class SilentAbort : public std::exception {
public:
    const char* what() const noexcept override { return "silent abort"; }
};

// Runs fn as a dispatch point: a silent abort raised inside ends fn and goes no further.
template <class Fn>
void Dispatch(Fn&& fn) {
    try {
        fn();
    } catch (const SilentAbort&) {
    }
}

// One step of a wait that runs the event loop (a wait for the module's reply, for room in
// the port's queue): handles one event, blocking until one comes. Once the application
// has ended (the window was closed while the wait ran), the waiting operation cannot go
// on with a window that is gone: it ends through a silent abort, so every owner up the
// stack releases what it holds in the ordinary way.
void WaitStep(Application& app);

// Raises the silent abort when the application has ended; for waits that run events in
// their own way.
void AbortIfTerminated(const Application& app);

}  // namespace platform
