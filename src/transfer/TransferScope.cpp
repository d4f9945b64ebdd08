#include "transfer/TransferScope.h"

#include "core/MessageTexts.h"

namespace transfer {

TransferScope::TransferScope(platform::Application& app, core::ProgramState& state,
                             linklayer::ModuleLink& link, TransferControls& controls,
                             TransferHooks& hooks)
    : app_(app),
      state_(state),
      link_(link),
      c_(controls),
      hooks_(hooks),
      exceptionsAtStart_(std::uncaught_exceptions()) {
    app_.SetCursor(platform::Cursor::HourGlass);
    if (hooks_.StopAllTests) hooks_.StopAllTests();
    if (hooks_.LockUi) hooks_.LockUi();
}

TransferScope::~TransferScope() {
    const bool aborted = std::uncaught_exceptions() > exceptionsAtStart_;
    // Nothing here may throw while an abort unwinds: a second failure of the port is only
    // recorded by the component.
    try {
        state_.CaptureOn = false;
        if (serial::TSerial* port = link_.Serial()) port->SetRxEventMode(serial::rxNormal);
        if (aborted) {
            c_.Status.SetSimpleText(std::string(PortLostText));
            if (hooks_.ShowMemoryUsage) hooks_.ShowMemoryUsage();
        }
        if (OnEnd) OnEnd();
        if (hooks_.UnlockUi) hooks_.UnlockUi();
    } catch (...) {
    }
    app_.SetCursor(platform::Cursor::Default);
}

void ShowProgressStart(TransferControls& c) {
    c.ProgGroup.SetCaption(std::string(core::texts::Fort1));
    c.Gauge.SetProgress(0);
    c.Gauge.SetForeColor(platform::colors::BtnText);
}

}  // namespace transfer
