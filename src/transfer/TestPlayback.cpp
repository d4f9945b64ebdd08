#include "transfer/TestPlayback.h"

#include "core/MessageTexts.h"
#include "link/Protocol.h"

namespace transfer {

namespace texts = core::texts;

TestPlayback::TestPlayback(const core::ProgramState& state, linklayer::ModuleLink& link,
                           TestControls controls)
    : state_(state), link_(link), c_(controls) {}

void TestPlayback::WireHandlers() {
    for (int slot = 1; slot <= core::SlotCount; ++slot)
        c_.Test[slot]->OnMouseDown = [this](platform::Control& sender, platform::MouseButton button,
                                            unsigned, int, int) { TestMouseDown(sender, button); };
}

int TestPlayback::SlotOf(const platform::Control& sender) const {
    for (int slot = 1; slot <= core::SlotCount; ++slot)
        if (c_.Test[slot] == &sender) return slot;
    return 0;
}

void TestPlayback::Exchange(std::uint8_t code) {
    // The window does not act on the outcome: a silent module only makes the button wait.
    link_.Signal(code);
}

bool TestPlayback::Start(int slot) {
    return link_.Signal(linklayer::TestStartCode(slot));
}

bool TestPlayback::Stop(int slot) {
    return link_.Signal(linklayer::TestStopCode(slot));
}

void TestPlayback::TestMouseDown(platform::Control& sender, platform::MouseButton button) {
    if (button != platform::MouseButton::Left) return;
    const int slot = SlotOf(sender);
    if (slot == 0) return;
    platform::Button& test = *c_.Test[slot];
    const int partner = slot % 2 == 1 ? slot + 1 : slot - 1;
    const core::SampleDesc_T& desc = state_.Slots[slot];

    if (core::ModeOf(desc) == core::SlotMode::None || desc.Momentary) {
        // Held play: the release stops it.
        test.SetCaption(std::string(texts::Test1));
        test.OnMouseUp = [this](platform::Control& s, platform::MouseButton, unsigned, int, int) {
            TestMouseUp(s);
        };
        Exchange(linklayer::TestStartCode(slot));
        return;
    }
    if (!toggled_[slot]) {
        c_.Test[partner]->SetEnabled(false);
        test.SetCaption(std::string(texts::Stop1));
        test.SetTag(1);
        toggled_[slot] = true;
        test.OnMouseUp = nullptr;
        Exchange(linklayer::TestStartCode(slot));
    } else {
        StopToggle(slot);
    }
}

void TestPlayback::StopToggle(int slot) {
    platform::Button& test = *c_.Test[slot];
    const int partner = slot % 2 == 1 ? slot + 1 : slot - 1;
    c_.Test[partner]->SetEnabled(true);
    test.SetCaption(std::string(texts::Test1));
    test.SetTag(0);
    toggled_[slot] = false;
    test.OnMouseUp = nullptr;
    Exchange(linklayer::TestStopCode(slot));
}

void TestPlayback::TestMouseUp(platform::Control& sender) {
    const int slot = SlotOf(sender);
    if (slot == 0) return;
    platform::Button& test = *c_.Test[slot];
    test.SetEnabled(false);
    // The button comes back also when the port fails during the wait.
    struct Enable {
        platform::Button& b;
        ~Enable() { b.SetEnabled(true); }
    } enable{test};
    Exchange(linklayer::TestStopCode(slot));
}

void TestPlayback::StopAllTests() {
    // A running toggle play is stopped as such even when its slot's mode has changed
    // since: a press in a mode without a loop would start the slot instead.
    for (int slot = 1; slot <= core::SlotCount; ++slot)
        if (toggled_[slot]) StopToggle(slot);
}

}  // namespace transfer
