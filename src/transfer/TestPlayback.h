#pragma once
// The test buttons: the module plays a slot while its button is held (held play), or,
// for a looping slot with the channel's button function off, from one press to the next
// (toggle play). Which of the two is chosen anew at every press. A test never locks the
// window: its waits let the release of the mouse, and other handlers, run in between.

#include "core/OneBased.h"
#include "core/ProgramState.h"
#include "link/ModuleLink.h"
#include "platform/Controls.h"

namespace transfer {

struct TestControls {
    core::OneBased<platform::Button*, core::SlotCount> Test;
};

class TestPlayback {
public:
    TestPlayback(const core::ProgramState& state, linklayer::ModuleLink& link,
                 TestControls controls);

    // Attaches the press handlers of the four buttons.
    void WireHandlers();

    void TestMouseDown(platform::Control& sender, platform::MouseButton button);
    void TestMouseUp(platform::Control& sender);
    // Every toggle play that runs is stopped, A1 to B2: before a transfer, a load or a save.
    void StopAllTests();

    // The command line's test, without the buttons: the slot's start code, and later its
    // stop code, as a held play sends them. False when the module did not answer in time
    // (the window goes on as if it had: a silent module only makes the button wait).
    bool Start(int slot);
    bool Stop(int slot);

private:
    int SlotOf(const platform::Control& sender) const;
    void Exchange(std::uint8_t code);
    // Back to idle from a toggle play: partner enabled, caption Test1, stop code sent.
    void StopToggle(int slot);

    const core::ProgramState& state_;
    linklayer::ModuleLink& link_;
    TestControls c_;
    // The slots whose toggle play runs.
    core::OneBased<bool, core::SlotCount> toggled_{};
};

}  // namespace transfer
