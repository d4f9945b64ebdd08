#pragma once
// What the transfers share: the controls and window routines they use, and the scope of
// one user transfer. The scope locks the window and, whichever way the transfer ends (a
// silent abort when the port fails included), puts back what the transfer changed: the
// receive mode, capturing, the controls and the cursor.

#include <exception>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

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
    // What went wrong in the transfer under way, slot by slot: the status bar's last word
    // names it instead of "Ok.".
    void NoteFailure(int slot, std::string_view cause);
    // Ok1 when nothing failed, else the prefix and every failure noted.
    std::string EndText(std::string_view failurePrefix) const;
    // The status text a transfer ends with.
    void ShowEnd(std::string_view failurePrefix);

    platform::Application& app_;
    platform::Dialogs& dialogs_;
    core::ProgramState& state_;
    linklayer::ModuleLink& link_;
    TransferControls c_;
    TransferHooks hooks_;
    std::vector<std::string> failures_;
    // Where the transfer is, for the report of a line that drops: the slot, and the bytes
    // written or read of it so far (-1: none counted). Kept as figures and put into words
    // only when the line drops, since they change with every byte.
    int whereSlot_ = 0;
    std::int64_t whereBytes_ = -1;
    bool whereWrites_ = false;
    void ClearWhere() {
        whereSlot_ = 0;
        whereBytes_ = -1;
    }
    // "B1, zapsáno 1234 B", "B1, 512 B", "B1", or empty.
    std::string WhereText() const;
};

// Shown when the port failed in the middle of a transfer (the adapter was pulled),
// followed by where the transfer was.
inline constexpr std::string_view PortLostText = "Spojení s Brio+ přerušeno!     ";

// "A1", "A2", "B1", "B2".
std::string_view SlotName(int slot);
// The status text while a slot is read ("Stahuji vzorek A1. …"); empty for any other number.
std::string_view ReadingText(int slot);

class TransferScope {
public:
    // where: what the transfer says of its place when the line drops (may be empty).
    TransferScope(platform::Application& app, linklayer::ModuleLink& link,
                  TransferControls& controls, TransferHooks& hooks,
                  std::function<std::string()> where = {});
    ~TransferScope();
    TransferScope(const TransferScope&) = delete;
    TransferScope& operator=(const TransferScope&) = delete;

    // Runs when the scope ends, before the window is unlocked.
    std::function<void()> OnEnd;

private:
    platform::Application& app_;
    linklayer::ModuleLink& link_;
    TransferControls& c_;
    TransferHooks& hooks_;
    std::function<std::string()> where_;
    int exceptionsAtStart_;
};

// Sets the progress group for a transfer: caption Fort1, gauge 0 in the button-text colour.
void ShowProgressStart(TransferControls& c);

}  // namespace transfer
