#pragma once
// What the transfers share: the controls and window routines they use, and the scope of
// one user transfer. The scope locks the window and, whichever way the transfer ends (a
// silent abort when the port fails included), puts back what the transfer changed: the
// receive mode, capturing, the controls and the cursor.

#include <exception>
#include <functional>
#include <string_view>

#include "core/ProgramState.h"
#include "link/ModuleLink.h"
#include "platform/Application.h"
#include "platform/Controls.h"
#include "platform/Dialogs.h"

namespace transfer {

struct TransferControls {
    platform::StatusBar& Status;
    platform::GroupBox& ProgGroup;
    platform::Gauge& Gauge;
    platform::CheckBox& AMomentary;
    platform::CheckBox& BMomentary;
    platform::RadioButton& A1Servo;
    platform::RadioButton& A1Schalt;
};

// The window's routines the transfers call.
struct TransferHooks {
    std::function<void()> StopAllTests;
    std::function<void()> LockUi;
    std::function<void()> UnlockUi;
    std::function<void()> ShowMemoryUsage;
    std::function<void(int slot)> ShowSlotModes;
    std::function<void(int slot)> ApplySlotSettings;
    std::function<void(int slot)> ServoTrackToPoints;
    // The slot pop-up's "Vymazat" for a slot.
    std::function<void(int slot)> ClearSlot;
};

// What every transfer works with: the event loop, the dialogs, the program state, the
// link, and the controls and window routines above.
class TransferParts {
public:
    // Public, so that the transfers take it over as their own constructor.
    TransferParts(platform::Application& app, platform::Dialogs& dialogs, core::ProgramState& state,
                  linklayer::ModuleLink& link, TransferControls controls, TransferHooks hooks)
        : app_(app),
          dialogs_(dialogs),
          state_(state),
          link_(link),
          c_(controls),
          hooks_(std::move(hooks)) {}

protected:
    platform::Application& app_;
    platform::Dialogs& dialogs_;
    core::ProgramState& state_;
    linklayer::ModuleLink& link_;
    TransferControls c_;
    TransferHooks hooks_;
};

// Shown when the port failed in the middle of a transfer (the adapter was pulled).
inline constexpr std::string_view PortLostText = "Spojení s Brio+ přerušeno!     ";

class TransferScope {
public:
    TransferScope(platform::Application& app, core::ProgramState& state,
                  linklayer::ModuleLink& link, TransferControls& controls, TransferHooks& hooks);
    ~TransferScope();
    TransferScope(const TransferScope&) = delete;
    TransferScope& operator=(const TransferScope&) = delete;

    // Runs when the scope ends, before the window is unlocked.
    std::function<void()> OnEnd;

private:
    platform::Application& app_;
    core::ProgramState& state_;
    linklayer::ModuleLink& link_;
    TransferControls& c_;
    TransferHooks& hooks_;
    int exceptionsAtStart_;
};

// Sets the progress group for a transfer: caption Fort1, gauge 0 in the button-text colour.
void ShowProgressStart(TransferControls& c);

}  // namespace transfer
