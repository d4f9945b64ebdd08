#include "sound/SlotRender.h"

#include <gtest/gtest.h>

#include "files/PhaseSplice.h"

namespace sound {
namespace {

std::vector<std::int16_t> Frames(std::initializer_list<std::vector<std::uint8_t>> pieces) {
    std::vector<std::int16_t> frames;
    for (const auto& piece : pieces)
        for (std::uint8_t b : piece)
            frames.push_back(PcmFrame(b));
    return frames;
}

// Pulls frames in small odd-sized pieces, releasing once `releaseAfter` frames came out.
std::vector<std::int16_t> Play(SlotRenderer& renderer, std::size_t releaseAfter,
                               std::size_t limit = 1000) {
    std::vector<std::int16_t> frames;
    std::array<std::int16_t, 3> piece{};
    while (frames.size() < limit) {
        if (frames.size() >= releaseAfter && !renderer.Released()) renderer.Release();
        // Up to the release point exactly, then on in the same odd pieces.
        std::size_t want = piece.size();
        if (!renderer.Released()) want = std::min(want, releaseAfter - frames.size());
        const std::size_t got = renderer.Render(std::span(piece.data(), want));
        frames.insert(frames.end(), piece.begin(),
                      piece.begin() + static_cast<std::ptrdiff_t>(got));
        if (got < want) break;
    }
    return frames;
}

const std::vector<std::uint8_t> P1{10, 20, 30, 40};
const std::vector<std::uint8_t> P2{100, 110, 120, 130, 140};
const std::vector<std::uint8_t> P3{200, 210};

// A three-phase slot as the loader builds it, so that the phases come from their real
// places in the buffer.
std::pair<core::SampleDesc_T, core::ByteBuffer> ThreePhaseSlot() {
    core::SampleDesc_T desc;
    desc.Loop = desc.ThreePhase = true;
    core::ByteBuffer data{0, 0, 0};
    int phase = 1;
    for (const auto* bytes : {&P1, &P2, &P3}) {
        files::SpliceResult r = files::SplicePhase(desc, data, phase++, *bytes);
        desc.Phase1Len = r.Plan.Phase1Len;
        desc.Phase2Len = r.Plan.Phase2Len;
        desc.Phase3Len = r.Plan.Phase3Len;
        desc.TotalLen = r.Plan.TotalLen;
        data = std::move(r.Buffer);
    }
    return {desc, data};
}

TEST(SlotRender, ThreePhasesPlayPhase1RepeatPhase2UntilReleasedThenPhase3) {
    const auto [desc, data] = ThreePhaseSlot();
    const SlotSound sound = SlotSoundOf(desc, data);
    // Released exactly after two passes of phase 2, and in the middle of the second one:
    // the pass under way always ends before phase 3.
    for (std::size_t releaseAfter : {P1.size() + 2 * P2.size(), P1.size() + P2.size() + 2}) {
        SlotRenderer renderer(sound);
        EXPECT_EQ(Play(renderer, releaseAfter), Frames({P1, P2, P2, P3})) << releaseAfter;
        EXPECT_TRUE(renderer.Finished());
    }
    // Released during phase 1: phase 2 is not started.
    SlotRenderer early(sound);
    EXPECT_EQ(Play(early, 1), Frames({P1, P3}));
}

TEST(SlotRender, OnePhaseSlotsPlayOnceOrLoopUntilReleased) {
    core::SampleDesc_T desc;
    desc.Phase1Len = static_cast<std::int32_t>(P1.size());
    core::ByteBuffer data = P1;
    data.push_back(0);

    SlotRenderer once(SlotSoundOf(desc, data));
    EXPECT_EQ(Play(once, 1000), Frames({P1}));

    desc.Loop = true;
    SlotRenderer loop(SlotSoundOf(desc, data));
    // The stop ends a loop where it is.
    std::vector<std::int16_t> cutShort = Frames({P1, P1, P1});
    cutShort.resize(2 * P1.size() + 1);
    EXPECT_EQ(Play(loop, 2 * P1.size() + 1), cutShort);
}

TEST(SlotRender, RateAndSilenceAndEmptyOrShortBuffers) {
    EXPECT_EQ(PcmFrame(128), 0);
    EXPECT_EQ(PcmFrame(1), -127 * 256);
    EXPECT_EQ(PcmFrame(254), 126 * 256);

    core::SampleDesc_T desc;
    desc.Rate8k = true;
    desc.Loop = true;
    // An empty looping slot ends at once rather than spinning.
    SlotRenderer empty(SlotSoundOf(desc, core::ByteBuffer{0, 0, 0}));
    EXPECT_EQ(empty.Sound().Rate, core::Rate8k);
    EXPECT_TRUE(Play(empty, 1000).empty());

    // Lengths beyond the buffer are cut to it; an empty phase 2 is skipped.
    desc.ThreePhase = true;
    desc.Phase1Len = 2;
    desc.Phase2Len = 0;
    desc.Phase3Len = 50;
    SlotRenderer cut(SlotSoundOf(desc, core::ByteBuffer{5, 6, 255, 255, 7, 8}));
    EXPECT_EQ(Play(cut, 1000), Frames({{5, 6}, {7, 8}}));
}

}  // namespace
}  // namespace sound
