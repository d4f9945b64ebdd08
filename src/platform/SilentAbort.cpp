/*
 * Raises the silent abort once the application has ended, checking both before and after each
 * handled event.
 */
#include "platform/SilentAbort.h"

#include "platform/Application.h"

namespace platform {

void AbortIfTerminated(const Application& app) {
    if (app.Terminated()) throw SilentAbort();
}

void WaitStep(Application& app) {
    AbortIfTerminated(app);
    app.HandleMessage();
    AbortIfTerminated(app);
}

}  // namespace platform
