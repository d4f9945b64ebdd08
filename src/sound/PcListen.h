#pragma once
// "Poslech v PC" / "Zastavit poslech" of the slot pop-ups: one slot at a time plays on the
// PC's sound output, with its phases as the module plays them.

#include <memory>

#include "core/OneBased.h"
#include "core/ProgramState.h"
#include "platform/Menu.h"
#include "sound/AudioOutput.h"
#include "sound/SlotRender.h"

namespace sound {

class PcListen {
public:
    // `output` may be null: the program runs without a sound output, the items say so.
    PcListen(core::ProgramState& state, core::OneBased<platform::MenuItem*, core::SlotCount> items,
             AudioOutput* output);
    ~PcListen();
    PcListen(const PcListen&) = delete;
    PcListen& operator=(const PcListen&) = delete;

    // Another output (the window supplies the real one once it exists; nullptr = none):
    // stops what plays and says on the items whether they can play.
    void SetOutput(AudioOutput* output);
    // The output in use, for other listening (nullptr = none).
    AudioOutput* Output() const { return output_; }
    // The menu item's Tag names the slot. On the playing slot: a three-phase slot goes on
    // to phase 3 (a second click stops it), any other stops.
    void ListenClick(platform::Control& sender);
    // Stops whatever plays (a transfer starts, the window closes, a slot is loaded).
    void StopAll();
    // The slot playing, 0 = none.
    int Playing() const { return playing_; }

private:
    void Ended();
    void ShowCaptions();
    void ShowAvailability();

    core::ProgramState& state_;
    core::OneBased<platform::MenuItem*, core::SlotCount> items_;
    AudioOutput* output_;
    std::unique_ptr<SlotRenderer> renderer_;
    int playing_ = 0;
};

}  // namespace sound
