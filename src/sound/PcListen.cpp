/*
 * Plays one slot at a time on the PC's sound output and keeps the slots' menu items in step. Each
 * item is enabled or disabled by the output's availability, and its caption shows whether its slot
 * plays. A SlotRenderer feeds the output's pulls, and Ended clears it.
 */
#include "sound/PcListen.h"

#include "core/MessageTexts.h"

namespace sound {

namespace texts = core::texts;

PcListen::PcListen(core::ProgramState& state,
                   core::OneBased<platform::MenuItem*, core::SlotCount> items, AudioOutput* output)
    : state_(state), items_(items), output_(output) {
    ShowAvailability();
    ShowCaptions();
}

void PcListen::SetOutput(AudioOutput* output) {
    StopAll();
    output_ = output;
    ShowAvailability();
}

void PcListen::ShowAvailability() {
    // Both rates are asked for: the channels may be set to either.
    std::string why =
        output_ ? output_->Unavailable(core::Rate16k) : std::string(texts::ListenNone3);
    // 8 kHz is asked only when 16 kHz is fine, so the hint names the first rate that fails.
    if (why.empty()) why = output_->Unavailable(core::Rate8k);
    for (platform::MenuItem* item : items_) {
        if (!item) continue;
        item->SetEnabled(why.empty());
        item->SetHint(why.empty() ? std::string(texts::ListenHint1) : why);
    }
}

PcListen::~PcListen() {
    StopAll();
}

void PcListen::ShowCaptions() {
    for (int slot = 1; slot <= core::SlotCount; ++slot)
        if (items_[slot])
            items_[slot]->SetCaption(
                std::string(slot == playing_ ? texts::Listen2 : texts::Listen1));
}

void PcListen::ListenClick(platform::Control& sender) {
    const int slot = sender.Tag();
    if (slot < 1 || slot > core::SlotCount || !output_) return;
    if (slot == playing_) {
        // An unreleased three-phase slot is released into phase 3; in any other case a click on
        // the playing slot stops it.
        if (renderer_ && renderer_->Sound().ThreePhase && !renderer_->Released())
            renderer_->Release();
        else
            StopAll();
        return;
    }
    StopAll();
    renderer_ =
        std::make_unique<SlotRenderer>(SlotSoundOf(state_.Slots[slot], state_.SampleData[slot]));
    playing_ = slot;
    ShowCaptions();
    // The pull captures a raw pointer. The renderer lives in renderer_ until Ended, which runs
    // after the output's own ended callback or after StopAll's Stop.
    SlotRenderer* renderer = renderer_.get();
    output_->Start(
        renderer->Sound().Rate,
        [renderer](std::span<std::int16_t> out) { return renderer->Render(out); },
        [this] { Ended(); });
}

void PcListen::Ended() {
    playing_ = 0;
    renderer_.reset();
    ShowCaptions();
}

void PcListen::StopAll() {
    if (playing_ == 0) return;
    // Stop does not run ended, so Ended is called here to clear the renderer and reset the
    // captions.
    if (output_) output_->Stop();
    Ended();
}

}  // namespace sound
