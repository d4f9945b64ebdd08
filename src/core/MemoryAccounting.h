#pragma once
// Module memory in use, and the play time and size figures of a slot.

#include <cstdint>
#include <string>

#include "core/OneBased.h"
#include "core/SampleDesc.h"
#include "platform/Control.h"

namespace core {

// Memory a slot of n sample values takes in the count: the smallest multiple of the page
// size strictly above n (a full page more when n is already a multiple), 0 for n = 0.
std::int64_t CountedBytes(std::int64_t n, std::int32_t pageSize);

// Where a write puts the slot after one of `length` bytes at address d: the next page
// boundary past it, so a slot that fills its pages exactly still takes one more, and an
// empty slot one.
std::int64_t NextSlotAddress(std::int64_t d, std::int64_t length, std::int32_t pageSize);

// What a write sends of a slot: a slot with data sends its bytes up to and including its
// end marker (only phase 1 and a separate end marker when it has not three phases); a slot
// without data sends only the end marker, which the plan never counts against it.
std::int64_t WrittenBytes(const SampleDesc_T& slot);

// The first slot whose data a write could not place whole in a module of memorySize bytes
// (the last byte is kept for the end marker of a slot that memory cuts short), or 0 when
// every slot with data fits. A slot whose end marker lands on the last byte loses nothing,
// but the memory is full after it; so is it after a slot without data that starts at the
// last byte or past it: every later slot with data then counts as not fitting.
int FirstSlotThatDoesNotFit(const OneBased<SampleDesc_T, SlotCount>& slots, std::int32_t pageSize,
                            std::int32_t memorySize);

struct MemoryUsage {
    std::int64_t Total = 0;
    int Percent = 0;
    platform::Color GaugeColor = platform::colors::Green;
};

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
