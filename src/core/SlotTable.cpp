/*
 * Keeps the window's slot table in step with ProgramState. ClearSlot resets one slot's description
 * and buffer. ShowMemoryFigures turns the memory plan into the group caption and gauge.
 * ShowMemoryUsage adds the over-full warning, and ShowSlotSizes fills each slot's time and size
 * labels.
 */
#include "core/SlotTable.h"

#include "core/MemoryAccounting.h"
#include "core/MemoryPlan.h"
#include "core/MessageTexts.h"
#include "core/MyDialogs.h"

namespace core {

SlotTable::SlotTable(ProgramState& state, SlotTableControls controls, platform::Dialogs& dialogs)
    : state_(state), c_(controls), dialogs_(dialogs) {}

void SlotTable::ClearSlot(int slot) {
    SampleDesc_T& s = state_.Slots[slot];
    s.Phase1Len = s.Phase2Len = s.Phase3Len = 0;
    s.Phase1File.clear();
    s.Phase2File.clear();
    s.Phase3File.clear();
    SetMode(s, SlotMode::None);
    s.Rate8k = s.TrackFromFile = false;
    // Slots 1 and 2 take the A checkbox; slots 3 and 4 take the B one.
    s.Momentary = (slot <= 2 ? c_.AMomentary : c_.BMomentary).Checked();
    s.TotalLen = 0;
    ByteBuffer& data = state_.SampleData[slot];
    // An empty buffer grows to one byte so that data[0] exists for the end marker; a longer buffer
    // keeps its size.
    if (data.empty()) data.resize(1);
    data[0] = EndMarker;
    c_.ModeGroups[slot]->SetItemIndex(ModeItem(SlotMode::None));
}

void SlotTable::ShowMemoryFigures() {
    const MemoryPlan plan = PlanOfState(state_);
    const MemoryUsage usage = ComputeMemoryUsage(plan.Counted, state_.MemorySize);
    c_.ProgGroup.SetCaption(MemoryCaption(usage.Total, state_.DecimalSeparator));
    c_.Gauge.SetForeColor(usage.GaugeColor);
    c_.Gauge.SetProgress(usage.Percent);
}

void SlotTable::ShowMemoryUsage() {
    ShowMemoryFigures();
    if (!memoryWarning_) return;
    // The plan is computed again here because ShowMemoryFigures keeps neither the plan nor the
    // usage.
    const MemoryPlan plan = PlanOfState(state_);
    const MemoryUsage usage = ComputeMemoryUsage(plan.Counted, state_.MemorySize);
    // Over-full by the count, or a write would not place every slot whole.
    if (usage.Total > state_.MemorySize || !plan.Fits())
        ShowDialog(dialogs_, texts::Mem2, platform::MsgDlgType::Information);
}

void SlotTable::ShowSlotSizes() {
    for (int slot = 1; slot <= SlotCount; ++slot) {
        const SampleDesc_T& s = state_.Slots[slot];
        const auto n = SampleBytes(s);
        c_.TimeLabels[slot]->SetCaption(SlotTimeText(n, s.Rate8k));
        c_.SizeLabels[slot]->SetCaption(SlotSizeText(n, state_.DecimalSeparator));
    }
}

}  // namespace core
