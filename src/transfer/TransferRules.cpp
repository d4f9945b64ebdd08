#include "transfer/TransferRules.h"

#include <algorithm>

#include "core/ProgramState.h"
#include "link/Protocol.h"

namespace transfer {

namespace {
int Percent(std::int64_t numerator, std::int64_t denominator) {
    // Nothing to do counts as done, and never past 100.
    if (denominator <= 0) return 100;
    if (numerator <= 0) return 0;
    // The quotient rounded half to even, in whole numbers: the gauge moves with every byte
    // of a write, so no floating point on that path.
    std::int64_t p = numerator / denominator;
    const std::int64_t twice = 2 * (numerator % denominator);
    if (twice > denominator || (twice == denominator && p % 2 != 0)) ++p;
    return static_cast<int>(std::min<std::int64_t>(p, 100));
}
}  // namespace

int WriteGauge(std::int64_t sent, std::int64_t total) {
    return Percent(sent * 100, total);
}

int ReadGauge(std::int64_t blocks, std::int64_t expected) {
    return Percent((blocks + 1) * 25600, expected);
}

std::uint8_t A1DataByte(std::int64_t k, std::uint8_t sample, std::span<const std::uint8_t> track) {
    if (k % 256 != 0 || sample == core::EndMarker || sample == core::PhaseSeparator) return sample;
    // Every block of A1 carries a servo value, also past the track's end (see
    // core::ServoValueOfBlock): the module takes that byte for one whatever it holds.
    return ServoDataByte(core::ServoValueOfBlock(track, static_cast<std::size_t>(k / 256)));
}

SlotWriteBytes WriteBytesOfSlot(int slot, std::span<const std::uint8_t> data,
                                std::span<const std::uint8_t> track,
                                const core::SlotPlacement& placement) {
    SlotWriteBytes w;
    w.SeparateEnd = placement.SeparateEnd;
    const auto n = static_cast<std::size_t>(std::max<std::int64_t>(placement.DataBytes, 0));
    w.Data.assign(data.begin(),
                  data.begin() + static_cast<std::ptrdiff_t>(std::min(n, data.size())));
    if (slot == core::SlotA1)
        for (std::size_t k = 0; k < w.Data.size(); k += 256)
            w.Data[k] = A1DataByte(static_cast<std::int64_t>(k), w.Data[k], track);
    return w;
}

core::MemoryPlan PlanOfWrite(const core::ProgramState& state, bool a1Switch) {
    core::OneBased<core::PlanSlot, core::SlotCount> slots;
    for (int s = 1; s <= core::SlotCount; ++s) {
        slots[s] = core::PlanSlotOf(state.Slots[s], state.SampleData[s]);
        slots[s].Flags = linklayer::FlagsByte(state.Slots[s], a1Switch);
        core::SampleDesc_T cut = state.Slots[s];
        cut.ThreePhase = false;
        slots[s].CutFlags = linklayer::FlagsByte(cut, a1Switch);
    }
    return core::PlanMemory(core::GeometryOf(state), slots);
}

PhaseLengths ScanPhases(std::span<const std::uint8_t> bytes, bool headerThreePhase) {
    const std::size_t size = bytes.size();
    auto findFrom = [&](std::size_t from, auto stops) {
        std::size_t i = from;
        while (i < size && !stops(bytes[i]))
            ++i;
        return i;
    };
    PhaseLengths p;
    const std::size_t end1 = findFrom(
        0, [](std::uint8_t b) { return b == core::EndMarker || b == core::PhaseSeparator; });
    p.Phase1Len = static_cast<std::int32_t>(end1);
    if (end1 < size && bytes[end1] == core::PhaseSeparator) {
        // Phase 2 ends at the next separator, or at the end marker when the slot ends
        // there: what a read shows past the end marker is not the slot's.
        const std::size_t end2 = findFrom(end1 + 1, [](std::uint8_t b) {
            return b == core::PhaseSeparator || b == core::EndMarker;
        });
        p.Phase2Len = static_cast<std::int32_t>(end2 - (end1 + 1));
        if (end2 + 1 < size && bytes[end2] == core::PhaseSeparator) {
            const std::size_t end3 =
                findFrom(end2 + 1, [](std::uint8_t b) { return b == core::EndMarker; });
            p.Phase3Len = static_cast<std::int32_t>(end3 - (end2 + 1));
        }
        p.ThreePhase = true;
    } else {
        p.ThreePhase = headerThreePhase;
    }
    p.TotalLen = p.Phase1Len + 1 + p.Phase2Len + p.Phase3Len + (p.ThreePhase ? 2 : 0);
    return p;
}

}  // namespace transfer
