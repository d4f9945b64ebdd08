#pragma once
// Module memory in use, and the play time and size figures of a slot.

#include <cstdint>
#include <string>

#include "core/OneBased.h"
#include "core/SampleDesc.h"
#include "platform/Control.h"

namespace core {

// The loads' count of the memory in use: a directory of DirectoryBytes and every slot's
// TotalLen, in use or not. A load (a file, three phases, a set) is refused when its count
// passes the memory, besides the memory plan's placing of the slots.
inline constexpr std::int64_t DirectoryBytes = 768;
// The count of slots 1..lastSlot (all four unless told).
std::int64_t LoadCount(const OneBased<SampleDesc_T, SlotCount>& slots, int lastSlot = SlotCount);

// Memory a slot of n sample values takes in the count: the smallest multiple of the page
// size strictly above n (a full page more when n is already a multiple), 0 for n = 0.
std::int64_t CountedBytes(std::int64_t n, std::int32_t pageSize);

struct MemoryUsage {
    std::int64_t Total = 0;
    int Percent = 0;
    platform::Color GaugeColor = platform::colors::Green;
};

// The figures of the memory group: the counted bytes, the percentage of the memory, the
// gauge's colour. counted: the memory plan's count of the slots in use.
MemoryUsage ComputeMemoryUsage(std::int64_t counted, std::int32_t memorySize);
MemoryUsage ComputeMemoryUsage(const OneBased<SampleDesc_T, SlotCount>& slots,
                               std::int32_t pageSize, std::int32_t memorySize);
platform::Color GaugeColorFor(int percent);

// 'Využití paměti    :12kB'
std::string MemoryCaption(std::int64_t total, char decimalSeparator);
// 'Čas : 1000ms'
std::string SlotTimeText(std::int64_t sampleBytes, bool rate8k);
// 'Vel. : 512B', 'Vel. : 10,0kB'
std::string SlotSizeText(std::int64_t sampleBytes, char decimalSeparator);

}  // namespace core
