#pragma once
// A slot as PC audio: the sample values of its phases as signed 16-bit mono frames at the
// slot's rate, in the order the module plays them. Phase 1 alone plays once; a looping
// slot repeats phase 1 until released; a three-phase slot plays phase 1, repeats phase 2
// until released, finishes the pass of phase 2 it is in, then plays phase 3.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "core/ProgramState.h"

namespace sound {

struct SlotSound {
    std::vector<std::uint8_t> Phase1;
    std::vector<std::uint8_t> Phase2;
    std::vector<std::uint8_t> Phase3;
    bool Loop = false;
    bool ThreePhase = false;
    int Rate = core::Rate16k;
};

// A copy of what the slot plays, so that a load into the slot while it sounds cannot
// pull the bytes from under the player. Lengths beyond the buffer count as far as it goes.
SlotSound SlotSoundOf(const core::SampleDesc_T& slot, std::span<const std::uint8_t> data);

// One module byte as a PCM frame: 128 is silence.
constexpr std::int16_t PcmFrame(std::uint8_t value) {
    return static_cast<std::int16_t>((static_cast<int>(value) - 128) * 256);
}

class SlotRenderer {
public:
    explicit SlotRenderer(SlotSound sound);

    // Fills up to out.size() frames and returns how many; fewer than asked only once the
    // sound has ended.
    std::size_t Render(std::span<std::int16_t> out);
    // The user's stop: a looping phase 1 ends at once; a three-phase slot goes on to
    // phase 3 after the current pass of phase 2.
    void Release();
    bool Released() const { return released_; }
    bool Finished() const { return phase_ == 0; }
    const SlotSound& Sound() const { return sound_; }

private:
    const std::vector<std::uint8_t>& Current() const;
    // Where playing goes after the end of the current phase; 0 = the end.
    int NextPhase() const;

    SlotSound sound_;
    int phase_ = 1;
    std::size_t position_ = 0;
    bool released_ = false;
};

}  // namespace sound
