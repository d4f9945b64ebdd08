#pragma once
// The slot table's routines that touch the window: emptying a slot, the memory gauge and
// the time and size labels.

#include "core/ProgramState.h"
#include "platform/Controls.h"
#include "platform/Dialogs.h"

namespace core {

struct SlotTableControls {
    platform::GroupBox& ProgGroup;
    platform::Gauge& Gauge;
    OneBased<platform::Label*, SlotCount> TimeLabels;
    OneBased<platform::Label*, SlotCount> SizeLabels;
    platform::CheckBox& AMomentary;
    platform::CheckBox& BMomentary;
    OneBased<platform::RadioGroup*, SlotCount> ModeGroups;
};

class SlotTable {
public:
    SlotTable(ProgramState& state, SlotTableControls controls, platform::Dialogs& dialogs);

    // Empties the slot; its buffer keeps its size. Selecting "BEZsmyčky" in the slot's mode
    // group runs that group's handler.
    void ClearSlot(int slot);
    // Memory group caption, gauge, and the warning when the memory is over-full.
    void ShowMemoryUsage();
    // The warning comes with every refresh while the memory is over-full, also in the middle
    // of a read or a write that goes well. A front end without the gauge (the command line)
    // turns it off: a load or a write that does not fit says so itself, as a failure.
    void SetMemoryWarning(bool on) { memoryWarning_ = on; }
    // The caption and gauge alone: what a transfer's progress showed goes, and nothing
    // is asked or warned of.
    void ShowMemoryFigures();
    void ShowSlotSizes();

private:
    ProgramState& state_;
    SlotTableControls c_;
    platform::Dialogs& dialogs_;
    bool memoryWarning_ = true;
};

}  // namespace core
