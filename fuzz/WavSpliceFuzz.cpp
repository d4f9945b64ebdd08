// Fuzz target: the WAV header check and the phase splice on arbitrary bytes.
// The first 8 bytes pick the slot's shape (phase lengths, three-phase flag, phase to load,
// old buffer size); the rest is both the header under test and the new phase's bytes.

#include <cstdint>
#include <cstdlib>
#include <span>

#include "files/PhaseSplice.h"
#include "files/WavHeader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> in(data, size);
    const auto info = files::CheckWavHeader(in.first(std::min<std::size_t>(size, 44)));
    if (info.Result == files::WavCheck::Ok && size < 44) std::abort();
    if (size < 8) return 0;

    core::SampleDesc_T slot;
    slot.Phase1Len = in[0] | (in[1] & 0x0F) << 8;
    slot.Phase2Len = in[2] | (in[3] & 0x0F) << 8;
    slot.Phase3Len = in[4];
    slot.ThreePhase = in[5] & 1;
    const int phase = 1 + in[5] % 3;
    const std::size_t full =
        static_cast<std::size_t>(slot.Phase1Len + slot.Phase2Len + slot.Phase3Len + 3);
    // Old buffers may be shorter than the lengths claim: the splice must not read past them.
    const std::size_t oldSize = in[6] & 1 ? full : full * in[7] / 256;
    core::ByteBuffer old(oldSize, 7);
    const auto file = in.subspan(8);
    const auto r = files::SplicePhase(slot, old, phase, file);

    if (r.Buffer.size() != r.Plan.NewSize) std::abort();
    if (r.Buffer.size() !=
        static_cast<std::size_t>(r.Plan.Phase1Len + r.Plan.Phase2Len + r.Plan.Phase3Len + 3))
        std::abort();
    for (std::size_t i = 0; i < file.size(); ++i) {
        const auto b = r.Buffer[r.Plan.FileOffset + i];
        if (b == 0 || b == 255) std::abort();
    }
    // Only a phase 3 load writes the end byte itself; the others move the old one.
    if (phase == 3 && r.Buffer.back() != 0) std::abort();
    return 0;
}
