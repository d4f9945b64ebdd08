#pragma once
// What the transfers share: the controls and window routines they use, the run of one
// transfer that turns a lost port into an outcome, and the scope of one user transfer in the
// window. The scope locks the window and, whichever way the transfer ends, puts back what it
// changed: the controls and the cursor.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/ProgramState.h"
#include "link/ModuleLink.h"
#include "platform/Application.h"
#include "platform/Controls.h"
#include "platform/Dialogs.h"
#include "platform/SilentAbort.h"
#include "transfer/TransferOutcome.h"
#include "transfer/TransferTexts.h"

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
    // The memory group's caption and gauge without the memory-full warning: every
    // transfer ends with them, whatever its progress left there.
    std::function<void()> ShowMemoryFigures;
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
    // Runs one transfer: body(outcome, current) fills the outcome, keeping `current` at the
    // slot under way. A port that fails on the way ends the body; the slot under way is then
    // LineLost with the bytes it had, and the outcome is returned all the same. Whichever
    // way it ends, what was sent without waiting for an answer leaves, and the link is back
    // in normal mode. The end of the program (a closed window, Ctrl+C) still ends it through
    // the silent abort.
    template <class Body>
    TransferOutcome Run(Body&& body);

    platform::Application& app_;
    platform::Dialogs& dialogs_;
    core::ProgramState& state_;
    linklayer::ModuleLink& link_;
    TransferControls c_;
    TransferHooks hooks_;

private:
    // Flush and EndRead, never throwing: a second failure of the port is only recorded.
    void EndLink() noexcept;
};

// The name the command line and the tests know the lost connection's text by.
using messages::PortLostText;

// "A1", "A2", "B1", "B2".
std::string_view SlotName(int slot);
// The status text while a slot is read ("Stahuji vzorek A1. …"); empty for any other number.
std::string_view ReadingText(int slot);

class TransferScope {
public:
    TransferScope(platform::Application& app, TransferControls& controls, TransferHooks& hooks);
    ~TransferScope();
    TransferScope(const TransferScope&) = delete;
    TransferScope& operator=(const TransferScope&) = delete;

    // Runs when the scope ends, before the window is unlocked.
    std::function<void()> OnEnd;
    // The transfer ended with the port lost: the status bar says so with these words, and
    // the memory figures come back with their warning.
    void EndedByLostLine(std::string text) { lostLine_ = std::move(text); }

private:
    platform::Application& app_;
    TransferControls& c_;
    TransferHooks& hooks_;
    std::optional<std::string> lostLine_;
};

// Sets the progress group for a transfer: caption Fort1, gauge 0 in the button-text colour.
void ShowProgressStart(TransferControls& c);

template <class Body>
TransferOutcome TransferParts::Run(Body&& body) {
    TransferOutcome outcome;
    int current = 0;
    const long failuresBefore = link_.PortFailures();
    try {
        body(outcome, current);
    } catch (const platform::SilentAbort&) {
        EndLink();
        // The end of the program is not the line's failure: it goes on up.
        if (link_.PortFailures() == failuresBefore || current == 0) throw;
        outcome.Of(current).Result = SlotOutcome::Kind::LineLost;
        return outcome;
    }
    EndLink();
    return outcome;
}

}  // namespace transfer
