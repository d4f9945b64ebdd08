/*
 * Cuts a slot's stored bytes into its phases and renders them as 16-bit frames in the module's
 * playing order. SlotSoundOf takes the phases out of the slot data. SlotRenderer walks through
 * them, repeating the looped phase until Release, then ending or going on to phase 3.
 */
#include "sound/SlotRender.h"

#include <algorithm>

namespace sound {

namespace {

std::vector<std::uint8_t> Piece(std::span<const std::uint8_t> data, std::int64_t offset,
                                std::int64_t length) {
    const auto size = static_cast<std::int64_t>(data.size());
    // A negative offset or length, or an offset at or past the end, gives an empty piece. A piece
    // running past the end is cut there: 10 bytes, offset 8 and length 5 give bytes 8 and 9.
    if (offset < 0 || length <= 0 || offset >= size) return {};
    const std::int64_t end = std::min(size, offset + length);
    return {data.begin() + offset, data.begin() + end};
}

}  // namespace

SlotSound SlotSoundOf(const core::SampleDesc_T& slot, std::span<const std::uint8_t> data) {
    SlotSound sound;
    const std::int64_t p1 = std::max(0, slot.Phase1Len);
    const std::int64_t p2 = std::max(0, slot.Phase2Len);
    const std::int64_t p3 = std::max(0, slot.Phase3Len);
    // Phase 1, a marker, phase 2, a separator, phase 3 and the end byte.
    sound.Phase1 = Piece(data, 0, p1);
    sound.ThreePhase = slot.ThreePhase;
    sound.Loop = slot.Loop || slot.ThreePhase;
    if (slot.ThreePhase) {
        // The +1 and +2 skip the marker byte after phase 1 and the separator byte after phase 2.
        sound.Phase2 = Piece(data, p1 + 1, p2);
        sound.Phase3 = Piece(data, p1 + p2 + 2, p3);
    }
    sound.Rate = slot.Rate8k ? core::Rate8k : core::Rate16k;
    return sound;
}

SlotRenderer::SlotRenderer(SlotSound sound) : sound_(std::move(sound)) {}

const std::vector<std::uint8_t>& SlotRenderer::Current() const {
    return phase_ == 1 ? sound_.Phase1 : phase_ == 2 ? sound_.Phase2 : sound_.Phase3;
}

int SlotRenderer::NextPhase() const {
    if (sound_.ThreePhase) {
        // Phase 2 repeats until released. After release, or when phase 2 is empty, phase 3 follows
        // once, and after phase 3 the sound ends.
        if (phase_ <= 2 && !released_ && !sound_.Phase2.empty()) return 2;
        if (phase_ <= 2 && !sound_.Phase3.empty()) return 3;
        return 0;
    }
    // A looping single-phase sound restarts phase 1 until it is released.
    if (sound_.Loop && !released_ && !sound_.Phase1.empty()) return 1;
    return 0;
}

std::size_t SlotRenderer::Render(std::span<std::int16_t> out) {
    std::size_t done = 0;
    while (done < out.size() && phase_ != 0) {
        const auto& bytes = Current();
        // The next phase is chosen only when its first frame is wanted, so that a release
        // right at the end of a pass of phase 2 goes straight on to phase 3.
        if (position_ == bytes.size()) {
            // An empty phase is passed over at once, since position 0 already equals its size.
            phase_ = NextPhase();
            position_ = 0;
            continue;
        }
        const std::size_t count = std::min(out.size() - done, bytes.size() - position_);
        for (std::size_t i = 0; i < count; ++i)
            out[done + i] = PcmFrame(bytes[position_ + i]);
        done += count;
        position_ += count;
    }
    // This returns fewer frames than asked only once phase_ reaches 0, which tells the output that
    // the sound has ended.
    return done;
}

void SlotRenderer::Release() {
    released_ = true;
    // A single-phase sound stops at once; a three-phase one first finishes its current pass of
    // phase 2.
    if (!sound_.ThreePhase) phase_ = 0;
}

}  // namespace sound
