#include "files/PhaseSplice.h"

#include "core/MemoryAccounting.h"
#include "core/MemoryPlan.h"

#include <algorithm>
#include <cstring>

namespace files {

namespace {

std::int64_t Len(std::int32_t v) {
    return std::max<std::int32_t>(v, 0);
}

std::int64_t PhaseLen(const core::SampleDesc_T& slot, int phase) {
    return phase == 1   ? Len(slot.Phase1Len)
           : phase == 2 ? Len(slot.Phase2Len)
                        : Len(slot.Phase3Len);
}

// Copies count old bytes from `from` to `to`; what lies beyond the old buffer becomes 0.
void CopyOld(std::span<const std::uint8_t> oldBuffer, std::size_t from,
             std::span<std::uint8_t> newBuffer, std::size_t to, std::size_t count) {
    const std::size_t available =
        from < oldBuffer.size() ? std::min(count, oldBuffer.size() - from) : 0;
    if (available > 0) std::memmove(newBuffer.data() + to, oldBuffer.data() + from, available);
    if (available < count) std::memset(newBuffer.data() + to + available, 0, count - available);
}

}  // namespace

std::int64_t UseAfterLoad(const core::ProgramState& state, int slot, int phase,
                          std::int64_t length) {
    return core::LoadCount(state.Slots) - PhaseLen(state.Slots[slot], phase) + length;
}

namespace {

using PlanSlots = core::OneBased<core::PlanSlot, core::SlotCount>;

// The slots as the write's memory plan sees them now.
PlanSlots PlanSlotsNow(const core::ProgramState& state) {
    PlanSlots slots;
    for (int s = 1; s <= core::SlotCount; ++s)
        slots[s] = core::PlanSlotOf(state.Slots[s], state.SampleData[s]);
    return slots;
}

// FitsAfterLoad, with the slots' plan as it is now when the caller has it (a search asks
// many lengths); null: worked out here, once the count has passed.
bool FitsAfterLoadWith(const core::ProgramState& state, const PlanSlots* now, int slot, int phase,
                       std::int64_t length) {
    if (UseAfterLoad(state, slot, phase, length) > state.MemorySize) return false;
    if (length <= 0) return true;
    PlanSlots after = now ? *now : PlanSlotsNow(state);
    // The changed slot by its lengths after the load.
    core::SampleDesc_T changed = state.Slots[slot];
    const SplicePlan plan = PlanSplice(changed, phase, length);
    changed.Phase1Len = plan.Phase1Len;
    changed.Phase2Len = plan.Phase2Len;
    changed.Phase3Len = plan.Phase3Len;
    changed.TotalLen = plan.TotalLen;
    after[slot] = core::PlanSlotOfLengths(changed);
    return core::PlanMemory(core::GeometryOf(state), after).Fits();
}

// FitsThreePhases the same way.
bool FitsThreePhasesWith(const core::ProgramState& state, const PlanSlots* now, int slot,
                         std::int64_t total) {
    const std::int64_t use = core::LoadCount(state.Slots) - state.Slots[slot].TotalLen;
    // Three phases take two separators and the end byte besides their values.
    if (use + total + 3 > state.MemorySize) return false;
    PlanSlots after = now ? *now : PlanSlotsNow(state);
    core::SampleDesc_T changed = state.Slots[slot];
    // The whole total as phase 1: the plan places the same bytes whatever their split.
    changed.Phase1Len = static_cast<std::int32_t>(std::max<std::int64_t>(total, 1));
    changed.Phase2Len = 0;
    changed.Phase3Len = 0;
    changed.Loop = true;
    changed.ThreePhase = true;
    changed.TotalLen = static_cast<std::int32_t>(total + 3);
    after[slot] = core::PlanSlotOfLengths(changed);
    return core::PlanMemory(core::GeometryOf(state), after).Fits();
}

// The longest length that fits, by halving: a longer phase never fits where a shorter one
// does not (it only moves the following slots further up).
template <class Fits>
std::int64_t LongestFitting(const core::ProgramState& state, Fits fits) {
    if (!fits(0)) return 0;
    std::int64_t fitting = 0;
    std::int64_t tooLong = std::int64_t{state.MemorySize} + 1;
    while (tooLong - fitting > 1) {
        const std::int64_t middle = fitting + (tooLong - fitting) / 2;
        (fits(middle) ? fitting : tooLong) = middle;
    }
    return fitting;
}

}  // namespace

bool FitsAfterLoad(const core::ProgramState& state, int slot, int phase, std::int64_t length) {
    return FitsAfterLoadWith(state, nullptr, slot, phase, length);
}

std::int64_t RoomForLoad(const core::ProgramState& state, int slot, int phase) {
    const PlanSlots now = PlanSlotsNow(state);
    return LongestFitting(state, [&](std::int64_t length) {
        return FitsAfterLoadWith(state, &now, slot, phase, length);
    });
}

bool FitsThreePhases(const core::ProgramState& state, int slot, std::int64_t total) {
    return FitsThreePhasesWith(state, nullptr, slot, total);
}

std::int64_t RoomForThreePhases(const core::ProgramState& state, int slot) {
    // As for one phase: more bytes never fit where fewer do not.
    const PlanSlots now = PlanSlotsNow(state);
    return LongestFitting(
        state, [&](std::int64_t total) { return FitsThreePhasesWith(state, &now, slot, total); });
}

core::ByteBuffer ThreePhaseBuffer(std::span<const std::uint8_t> phase1,
                                  std::span<const std::uint8_t> phase2,
                                  std::span<const std::uint8_t> phase3) {
    core::ByteBuffer buffer;
    buffer.reserve(phase1.size() + phase2.size() + phase3.size() + 3);
    auto put = [&buffer](std::span<const std::uint8_t> values, std::uint8_t marker) {
        const std::size_t from = buffer.size();
        buffer.insert(buffer.end(), values.begin(), values.end());
        ConvertSampleBytes(std::span(buffer).subspan(from));
        buffer.push_back(marker);
    };
    put(phase1, core::PhaseSeparator);
    put(phase2, core::PhaseSeparator);
    put(phase3, core::EndMarker);
    return buffer;
}

SplicePlan PlanSplice(const core::SampleDesc_T& slot, int phase, std::int64_t length) {
    const std::int64_t p1 = Len(slot.Phase1Len), p2 = Len(slot.Phase2Len), p3 = Len(slot.Phase3Len);
    SplicePlan plan;
    plan.Phase = phase;
    plan.Length = length;
    plan.Phase1Len = static_cast<std::int32_t>(p1);
    plan.Phase2Len = static_cast<std::int32_t>(p2);
    plan.Phase3Len = static_cast<std::int32_t>(p3);
    std::int64_t total = 0;
    switch (phase) {
        case 1:
            plan.FileOffset = 0;
            plan.NewSize = static_cast<std::size_t>(length + p2 + p3 + 3);
            plan.Phase1Len = static_cast<std::int32_t>(length);
            total = slot.ThreePhase ? length + 1 + (p2 + p3 + 2) : length + 1;
            break;
        case 2:
            plan.FileOffset = static_cast<std::size_t>(p1 + 1);
            plan.NewSize = static_cast<std::size_t>(p1 + length + p3 + 3);
            plan.Phase2Len = static_cast<std::int32_t>(length);
            total = p1 + length + p3 + 3;
            break;
        default:
            plan.Phase = 3;
            plan.FileOffset = static_cast<std::size_t>(p1 + p2 + 2);
            plan.NewSize = static_cast<std::size_t>(p1 + p2 + length + 3);
            plan.Phase3Len = static_cast<std::int32_t>(length);
            total = p1 + p2 + length + 3;
            break;
    }
    plan.TotalLen = static_cast<std::int32_t>(total);
    return plan;
}

void SpliceOldBytes(const core::SampleDesc_T& slot, const SplicePlan& plan,
                    std::span<const std::uint8_t> oldBuffer, std::span<std::uint8_t> newBuffer) {
    const std::size_t p1 = static_cast<std::size_t>(Len(slot.Phase1Len));
    const std::size_t p2 = static_cast<std::size_t>(Len(slot.Phase2Len));
    const std::size_t p3 = static_cast<std::size_t>(Len(slot.Phase3Len));
    const auto l = static_cast<std::size_t>(plan.Length);
    switch (plan.Phase) {
        case 1:
            // Marker, phase 2, separator, phase 3 and end byte move behind the new phase 1.
            CopyOld(oldBuffer, p1, newBuffer, l, p2 + p3 + 3);
            newBuffer[l] = slot.ThreePhase ? core::PhaseSeparator : core::EndMarker;
            break;
        case 2:
            CopyOld(oldBuffer, 0, newBuffer, 0, p1 + 1);
            CopyOld(oldBuffer, p1 + p2 + 1, newBuffer, p1 + l + 1, p3 + 2);
            newBuffer[p1] = core::PhaseSeparator;
            newBuffer[p1 + l + 1] = core::PhaseSeparator;
            break;
        default:
            // The old phase 3 and its end byte are dropped.
            CopyOld(oldBuffer, 0, newBuffer, 0, p1 + p2 + 2);
            newBuffer[p1 + p2 + 1] = core::PhaseSeparator;
            newBuffer[p1 + p2 + l + 2] = core::EndMarker;
            break;
    }
}

void ConvertSampleBytes(std::span<std::uint8_t> bytes) {
    // The end marker (0) becomes 1 and the separator (255) 254, without a branch per byte.
    static_assert(core::EndMarker == 0 && core::PhaseSeparator == 255);
    for (auto& b : bytes)
        b = static_cast<std::uint8_t>(b + (b == core::EndMarker) - (b == core::PhaseSeparator));
}

SpliceResult SplicePhase(const core::SampleDesc_T& slot, std::span<const std::uint8_t> oldBuffer,
                         int phase, std::span<const std::uint8_t> fileBytes) {
    SpliceResult result;
    result.Plan = PlanSplice(slot, phase, static_cast<std::int64_t>(fileBytes.size()));
    result.Buffer.resize(result.Plan.NewSize);
    std::span<std::uint8_t> out(result.Buffer);
    if (!fileBytes.empty())
        std::memcpy(out.data() + result.Plan.FileOffset, fileBytes.data(), fileBytes.size());
    ConvertSampleBytes(out.subspan(result.Plan.FileOffset, fileBytes.size()));
    SpliceOldBytes(slot, result.Plan, oldBuffer, out);
    return result;
}

}  // namespace files
