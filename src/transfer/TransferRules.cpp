#include "transfer/TransferRules.h"

#include <algorithm>

#include "core/Numbers.h"
#include "core/ProgramState.h"

namespace transfer {

std::int64_t ProgressTotal(const core::OneBased<core::SampleDesc_T, core::SlotCount>& slots,
                           std::int32_t memorySize) {
    std::int64_t total = 0;
    for (int s = 1; s <= core::SlotCount; ++s) {
        const core::SampleDesc_T& slot = slots[s];
        total += std::int64_t{slot.Phase1Len} + 1;
        if (slot.ThreePhase) total += std::int64_t{slot.Phase2Len} + slot.Phase3Len + 2;
    }
    return std::min<std::int64_t>(total, memorySize);
}

namespace {
int Percent(std::int64_t numerator, std::int64_t denominator) {
    // Nothing to do counts as done, and never past 100.
    if (denominator <= 0) return 100;
    const auto p =
        core::RoundHalfEven(static_cast<double>(numerator) / static_cast<double>(denominator));
    return static_cast<int>(std::clamp<std::int64_t>(p, 0, 100));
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

SlotWriteBytes WriteBytesOfSlot(const core::SampleDesc_T& slot, std::span<const std::uint8_t> data,
                                std::span<const std::uint8_t> track, std::int64_t d,
                                std::int32_t memorySize) {
    SlotWriteBytes w;
    w.SeparateEnd = true;
    // The last address is kept for the end marker of a slot the memory cuts short.
    const std::int64_t memoryEnd = std::int64_t{memorySize} - 1;
    if (!slot.Used || slot.Phase1Len <= 0) {
        // An empty slot past the end of the memory is cut all the same.
        w.MemoryFull = d >= memoryEnd;
        return w;
    }
    w.Data.reserve(std::min(
        data.size(), static_cast<std::size_t>(std::max<std::int64_t>(memoryEnd - d + 1, 0))));
    for (std::size_t k = 0;; ++k) {
        if (d + static_cast<std::int64_t>(k) >= memoryEnd) {
            w.MemoryFull = true;
            break;
        }
        if (k >= data.size()) break;
        std::uint8_t b = data[k];
        if (!track.empty()) b = A1DataByte(static_cast<std::int64_t>(k), b, track);
        // A slot without three phases sends its first phase only.
        if (!slot.ThreePhase && b == core::PhaseSeparator) break;
        w.Data.push_back(b);
        if (b == core::EndMarker) {
            w.SeparateEnd = false;
            break;
        }
    }
    return w;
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
        const std::size_t end2 =
            findFrom(end1 + 1, [](std::uint8_t b) { return b == core::PhaseSeparator; });
        p.Phase2Len = static_cast<std::int32_t>(end2 - (end1 + 1));
        if (end2 + 1 < size) {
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
