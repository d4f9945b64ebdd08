/*
 * Works out the memory group's figures: the counted bytes, their percentage of the module's memory
 * and the gauge colour, along with the texts for memory, slot play time and slot size. The
 * slot-array ComputeMemoryUsage builds a plan slot from each slot's lengths and lets PlanMemory do
 * the counting, and the count overload then derives the percentage and colour. LoadCount
 * separately adds DirectoryBytes to every slot's TotalLen, for the loads' check. The texts join
 * catalog strings with formatted numbers.
 */
#include "core/MemoryAccounting.h"

#include <algorithm>
#include <limits>

#include "core/MemoryPlan.h"
#include "core/MessageTexts.h"
#include "core/Numbers.h"

namespace core {

std::int64_t CountedBytes(std::int64_t n, std::int32_t pageSize) {
    if (n <= 0) return 0;
    // A module that reported no page size must not crash the count: take the bytes as they are.
    if (pageSize <= 0) return n;
    // For example, with a 256-byte page, n = 300 gives 300 + 256 - 44 = 512, and n = 512 gives
    // 768.
    return n + pageSize - (n % pageSize);
}

std::int64_t LoadCount(const OneBased<SampleDesc_T, SlotCount>& slots, int lastSlot) {
    std::int64_t count = DirectoryBytes;
    // The std::min caps lastSlot at SlotCount, and a lastSlot below 1 leaves only DirectoryBytes.
    for (int s = 1; s <= std::min(lastSlot, SlotCount); ++s)
        count += slots[s].TotalLen;
    return count;
}

platform::Color GaugeColorFor(int percent) {
    // Above 90 is red, 67 to 90 is yellow and below 67 is green.
    if (percent > 90) return platform::colors::Red;
    if (percent >= 67) return platform::colors::Yellow;
    return platform::colors::Green;
}

MemoryUsage ComputeMemoryUsage(const OneBased<SampleDesc_T, SlotCount>& slots,
                               std::int32_t pageSize, std::int32_t memorySize) {
    OneBased<PlanSlot, SlotCount> planSlots;
    for (int s = 1; s <= SlotCount; ++s)
        planSlots[s] = PlanSlotOfLengths(slots[s]);
    // PlanMemory counts every used slot before it checks the geometry, so Counted is filled in
    // even for an unusable module.
    return ComputeMemoryUsage(PlanMemory({memorySize, pageSize}, planSlots).Counted, memorySize);
}

MemoryUsage ComputeMemoryUsage(std::int64_t counted, std::int32_t memorySize) {
    MemoryUsage usage;
    usage.Total = counted;
    // A memorySize of zero or less leaves Percent at 0, so the gauge stays green.
    if (memorySize > 0) {
        // A module reporting a tiny memory makes the figure huge; it must not wrap around
        // into a small (green) percentage when the memory is in fact over-full.
        const std::int64_t percent =
            RoundHalfEven(static_cast<double>(usage.Total) * 100.0 / memorySize);
        usage.Percent =
            static_cast<int>(std::min<std::int64_t>(percent, std::numeric_limits<int>::max()));
    }
    usage.GaugeColor = GaugeColorFor(usage.Percent);
    return usage;
}

std::string MemoryCaption(std::int64_t total, char decimalSeparator) {
    return std::string(texts::Mem1) + std::string(texts::MemoryFigure1) +
           FormatGeneral(static_cast<double>(total) / 1024.0, decimalSeparator) +
           std::string(texts::KiloBytes1);
}

std::string SlotTimeText(std::int64_t sampleBytes, bool rate8k) {
    const double rate = rate8k ? Rate8k : Rate16k;
    // Bytes divided by the rate gives seconds, and times 1000 gives milliseconds, rounded half to
    // even.
    const auto ms = RoundHalfEven(static_cast<double>(sampleBytes) / rate * 1000.0);
    return std::string(texts::Zeit1) + std::string(texts::SlotFigure1) + std::to_string(ms) +
           std::string(texts::Milliseconds1);
}

std::string SlotSizeText(std::int64_t sampleBytes, char decimalSeparator) {
    std::string figure;
    // Sizes below 10240 bytes stay in bytes, and larger ones are shown in kB with one decimal.
    if (sampleBytes < 10240) {
        figure = std::to_string(sampleBytes) + std::string(texts::Bytes1);
    } else {
        // Adding 51.2 before cutting after one decimal rounds halves up.
        figure =
            FormatGeneral((static_cast<double>(sampleBytes) + 51.2) / 1024.0, decimalSeparator);
        const auto sep = figure.find(decimalSeparator);
        // For example, 10700 bytes gives 10.4992…, which is cut to 10.4; a figure with no
        // separator is left as it is.
        if (sep != std::string::npos && sep + 2 < figure.size()) figure.resize(sep + 2);
        figure += texts::KiloBytes1;
    }
    return std::string(texts::Groe1) + std::string(texts::SlotFigure1) + figure;
}

}  // namespace core
