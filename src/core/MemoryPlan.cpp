#include "core/MemoryPlan.h"

#include <algorithm>
#include <cstring>

#include "core/MemoryAccounting.h"

namespace core {

GeometryProblem CheckGeometry(ModuleGeometry g) {
    if (g.PageSize <= 0 || g.PageSize % BlockSize != 0) return GeometryProblem::PageNotWholeBlocks;
    if (g.MemorySize > MaxMemoryBytes) return GeometryProblem::MemoryTooLarge;
    // B2, the fourth slot, starts three pages in at the earliest and needs its end marker.
    if (g.MemorySize < 3 * g.PageSize + 1) return GeometryProblem::MemoryTooSmall;
    return GeometryProblem::None;
}

namespace {

PlanSlot Common(const SampleDesc_T& slot) {
    PlanSlot p;
    p.HasData = slot.Used && slot.Phase1Len > 0;
    p.TotalLen = slot.TotalLen;
    p.Used = slot.Used;
    p.SampleBytes = SampleBytes(slot);
    return p;
}

}  // namespace

PlanSlot PlanSlotOf(const SampleDesc_T& slot, std::span<const std::uint8_t> data) {
    PlanSlot p = Common(slot);
    if (!p.HasData) return p;
    // The data end at the first end marker; a slot without three phases sends its first
    // phase only, up to the first marker of either kind. (memchr: a slot may hold megabytes,
    // and the loads ask this for every slot.)
    const std::size_t size = data.size();
    auto find = [&](std::uint8_t marker) {
        const void* at = size == 0 ? nullptr : std::memchr(data.data(), marker, size);
        return at ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(at) - data.data())
                  : size;
    };
    const std::size_t end = find(EndMarker);
    const std::size_t separator = find(PhaseSeparator);
    const std::size_t firstMarker = std::min(end, separator);
    if (end < size && (slot.ThreePhase || end < separator)) {
        p.DataBytes = static_cast<std::int64_t>(end) + 1;
        p.EndInData = true;
    } else {
        p.DataBytes = static_cast<std::int64_t>(slot.ThreePhase ? size : firstMarker);
    }
    p.PhaseOneBytes = static_cast<std::int64_t>(firstMarker);
    return p;
}

PlanSlot PlanSlotOfLengths(const SampleDesc_T& slot) {
    PlanSlot p = Common(slot);
    if (!p.HasData) return p;
    p.PhaseOneBytes = slot.Phase1Len;
    p.DataBytes = std::int64_t{slot.Phase1Len} + 1;
    if (slot.ThreePhase)
        p.DataBytes += std::int64_t{std::max(slot.Phase2Len, 0)} + std::max(slot.Phase3Len, 0) + 2;
    p.EndInData = true;
    return p;
}

int MemoryPlan::FirstLosing() const {
    for (int s = 1; s <= SlotCount; ++s)
        if (Slots[s].Loses) return s;
    return 0;
}

MemoryPlan PlanMemory(ModuleGeometry geometry, const OneBased<PlanSlot, SlotCount>& slots) {
    MemoryPlan plan;
    const std::int64_t m = geometry.MemorySize;
    const std::int64_t page = geometry.PageSize;
    plan.Usable = CheckGeometry(geometry) == GeometryProblem::None;
    for (int s = 1; s <= SlotCount; ++s)
        if (slots[s].Used) plan.Counted += CountedBytes(slots[s].SampleBytes, page > 0 ? page : 1);
    if (!plan.Usable) {
        for (int s = 1; s <= SlotCount; ++s) {
            plan.Slots[s].How = SlotPlacement::Kind::Emptied;
            plan.Slots[s].Loses = slots[s].HasData;
        }
        return plan;
    }
    // The slot after one that occupies `length` bytes from d: the page boundary strictly
    // past it.
    auto next = [page](std::int64_t d, std::int64_t length) {
        return d + (length / page + 1) * page;
    };
    // Whether the slots after s, each given one page from `from` on, keep their end markers
    // inside the memory.
    auto roomAfter = [&](int s, std::int64_t from) {
        const int later = SlotCount - s;
        return later == 0 || from + (later - 1) * page <= m - 1;
    };
    std::int64_t d = 0;
    for (int s = 1; s <= SlotCount; ++s) {
        const PlanSlot& in = slots[s];
        SlotPlacement& out = plan.Slots[s];
        out.Start = d;
        out.StartBlock = static_cast<std::int32_t>(d / BlockSize);
        if (plan.CutSlot != 0) {
            // After a cut the slot is emptied: an empty slot's header and end marker.
            out.How = SlotPlacement::Kind::Emptied;
            out.HeaderLength = 0;
            out.DataBytes = 0;
            out.SeparateEnd = true;
            out.EndAddress = d;
            out.Loses = in.HasData;
            d = next(d, 1);
        } else {
            const std::int64_t occupied = in.HasData ? in.Occupied() : 1;
            const std::int64_t advance = std::max<std::int64_t>(in.TotalLen, occupied);
            out.HeaderLength = in.TotalLen;
            out.HeaderFlags = in.Flags;
            if (d + advance <= m && roomAfter(s, next(d, advance))) {
                out.How = SlotPlacement::Kind::Whole;
                out.DataBytes = in.HasData ? in.DataBytes : 0;
                out.SeparateEnd = !(in.HasData && in.EndInData);
                out.EndAddress = d + occupied - 1;
                d = next(d, advance);
            } else {
                // As many bytes of phase 1 as leave a page to each later slot, and the end
                // marker after them inside the memory.
                std::int64_t k = std::min(in.HasData ? in.PhaseOneBytes : 0, m - d - 1);
                const int later = SlotCount - s;
                if (later > 0) {
                    const std::int64_t q = (m - 1 - d - later * page) / page;
                    k = std::min(k, (q + 1) * page - 2);
                }
                k = std::max<std::int64_t>(k, 0);
                out.How = SlotPlacement::Kind::Cut;
                out.HeaderLength = static_cast<std::int32_t>(k + 1);
                out.HeaderFlags = in.CutFlags;
                out.DataBytes = k;
                out.SeparateEnd = true;
                out.EndAddress = d + k;
                const std::int64_t samples = in.HasData ? in.DataBytes - (in.EndInData ? 1 : 0) : 0;
                out.Loses = k < samples;
                plan.CutSlot = s;
                d = next(d, k + 1);
            }
        }
        plan.SentBytes += out.SentBytes();
        plan.End = std::max(plan.End, out.EndAddress + 1);
    }
    return plan;
}

ModuleGeometry GeometryOf(const ProgramState& state) {
    return {state.MemorySize, state.PageSize};
}

MemoryPlan PlanOfState(const ProgramState& state) {
    OneBased<PlanSlot, SlotCount> slots;
    for (int s = 1; s <= SlotCount; ++s)
        slots[s] = PlanSlotOf(state.Slots[s], state.SampleData[s]);
    return PlanMemory(GeometryOf(state), slots);
}

}  // namespace core
