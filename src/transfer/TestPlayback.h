#pragma once
// The test buttons: the module plays a slot while its button is held (held play), or,
// for a looping slot with the channel's button function off, from one press to the next
// (toggle play). Which of the two is chosen anew at every press. A test never locks the
// window: its waits let the release of the mouse, and other handlers, run in between.

#include "core/OneBased.h"
#include "link/ModuleLink.h"
#include "platform/Controls.h"

namespace transfer {

struct TestControls {
    core::OneBased<platform::Button*, core::SlotCount> Test;
    core::OneBased<platform::RadioGroup*, core::SlotCount> ModeGroup;
    platform::CheckBox& AMomentary;
    platform::CheckBox& BMomentary;
};

class TestPlayback {
public:
    TestPlayback(linklayer::ModuleLink& link, TestControls controls);

    // Attaches the press handlers of the four buttons.
    void WireHandlers();

    void TestMouseDown(platform::Control& sender, platform::MouseButton button);
    void TestMouseUp(platform::Control& sender);
    // Every toggle play that runs is stopped, A1 to B2: before a transfer, a load or a save.
    void StopAllTests();
    // Start and stop codes sent so far that got no answer in time. The window goes on as
    // if they had (a silent module only makes the button wait); the command line, which
    // cannot see the module play, reports them.
    long Unanswered() const { return unanswered_; }

private:
    int SlotOf(const platform::Control& sender) const;
    void Exchange(std::uint8_t code);
    // Back to idle from a toggle play: partner enabled, caption Test1, stop code sent.
    void StopToggle(int slot);

    linklayer::ModuleLink& link_;
    TestControls c_;
    long unanswered_ = 0;
};

}  // namespace transfer
