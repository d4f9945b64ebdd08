/*
 * Runs the slot pop-up's split command. SplitClick picks a source: either the slot's own phases,
 * joined by RecordingOfSlot, or a sound file read through SoundLoad. Edit then shows the loop
 * editor through the view the window supplies with SetView, and Apply loads the three phases
 * through SampleImport. Edit needs a view to be set first; without one it shows an error and loads
 * nothing.
 */
#include "ui/PhaseSplit.h"

#include "core/MessageTexts.h"
#include "core/MyDialogs.h"
#include "files/PhaseSplice.h"
#include "sound/SlotRender.h"
#include "ui/UiTexts.h"

namespace ui {

PhaseSplit::PhaseSplit(core::ProgramState& state, platform::Dialogs& dialogs,
                       sound::SoundLoad& soundLoad, files::SampleImport& import,
                       core::OneBased<platform::RadioGroup*, core::SlotCount> modeGroups,
                       PhaseSplitHooks hooks)
    : state_(state),
      dialogs_(dialogs),
      soundLoad_(soundLoad),
      import_(import),
      modeGroups_(modeGroups),
      hooks_(std::move(hooks)) {}

// Phases 2 and 3 are appended only for a three-phase slot. The markers sit at the real phase
// borders only when both later phases have samples, and at the thirds otherwise. Example: phases
// of 100, 50 and 30 bytes give points 100 and 150; a 90-byte sound gives 30 and 60.
PhaseSplit::SlotRecording PhaseSplit::RecordingOfSlot(int slot) const {
    const sound::SlotSound sound = sound::SlotSoundOf(state_.Slots[slot], state_.SampleData[slot]);
    SlotRecording recording;
    recording.Samples = sound.Phase1;
    if (sound.ThreePhase) {
        recording.Samples.insert(recording.Samples.end(), sound.Phase2.begin(), sound.Phase2.end());
        recording.Samples.insert(recording.Samples.end(), sound.Phase3.begin(), sound.Phase3.end());
    }
    const std::size_t size = recording.Samples.size();
    if (sound.ThreePhase && !sound.Phase2.empty() && !sound.Phase3.empty())
        recording.Points = {sound.Phase1.size(), sound.Phase1.size() + sound.Phase2.size()};
    else
        recording.Points = {size / 3, size * 2 / 3};
    return recording;
}

void PhaseSplit::SplitClick(platform::Control& sender) {
    const int slot = sender.Tag();
    // Tests stop before the range check, so a bad Tag still stops them.
    if (hooks_.StopAllTests) hooks_.StopAllTests();
    if (slot < 1 || slot > core::SlotCount) return;
    bool fromSlot = false;
    // An empty slot has no sound to offer, so the question is skipped and the file dialog opens at
    // once.
    if (state_.Slots[slot].Phase1Len > 0) {
        const int choice = dialogs_.Choose(
            {std::string(messages::SplitTitle1),
             std::string(messages::SplitSource1),
             platform::MsgDlgType::Confirmation,
             {std::string(messages::SplitFromFile1), std::string(messages::SplitFromSlot1),
              std::string(messages::SplitCancel1)}});
        // Index 0 is the file and 1 the slot; any other answer, such as Cancel or a closed dialog,
        // ends the command.
        if (choice != 0 && choice != 1) return;
        fromSlot = choice == 1;
    }
    if (fromSlot) {
        // The empty path tells Apply that the phases come from the slot's own sound.
        Edit(slot, {}, RecordingOfSlot(slot));
        return;
    }
    const auto path =
        dialogs_.OpenFile({std::string(core::texts::SoundOpen1), sound::SoundFileFilter(), "", ""});
    if (!path) return;
    core::Produced<core::ByteBuffer> sound = soundLoad_.SoundBytes(slot, *path);
    if (!sound.Value) return;
    SlotRecording recording;
    const std::size_t size = sound.Value->size();
    recording.Samples = std::move(*sound.Value);
    // A file has no phase borders, so the markers start at its thirds; a 9000-byte file gives 3000
    // and 6000.
    recording.Points = {size / 3, size * 2 / 3};
    Edit(slot, *path, std::move(recording));
}

void PhaseSplit::Edit(int slot, const std::string& path, SlotRecording recording) {
    // The slot's rate sets how the loop check and the editor turn byte counts into time.
    const int rate = state_.Slots[slot].Rate8k ? core::Rate8k : core::Rate16k;
    // A recording that no markers can cut opens no dialog; markers and crossfade are the
    // dialog's to fix.
    if (const sound::LoopCheck check =
            sound::CheckLoop(recording.Samples.size(), recording.Points, 0, rate);
        check.Fault == sound::LoopFault::TooShort) {
        core::ShowDialog(dialogs_, check.Text, platform::MsgDlgType::Error);
        return;
    }
    if (!view_) {
        core::ShowDialog(dialogs_, messages::SplitNoView1, platform::MsgDlgType::Error);
        return;
    }
    LoopEditor editor(
        std::move(recording.Samples), rate, recording.Points,
        [this, slot](std::int64_t total) { return files::FitsThreePhases(state_, slot, total); },
        files::RoomForThreePhases(state_, slot), hooks_.Output ? hooks_.Output() : nullptr,
        state_.DecimalSeparator);
    // The view is modal and returns only once the user has closed the dialog.
    const bool take = view_(editor);
    // Playback stops whether or not the phases were taken, so no sound outlives the dialog.
    editor.StopPlaying();
    // The phases are applied only when the user took them and the editor's markers give phases it
    // can apply.
    if (!take || !editor.CanApply()) return;
    Apply(slot, path, editor.Phases());
}

core::Outcome PhaseSplit::Apply(int slot, const std::string& path,
                                const sound::LoopPhases& phases) {
    if (slot < 1 || slot > core::SlotCount) return {};
    if (hooks_.StopAllTests) hooks_.StopAllTests();
    // The total byte count of the three phases is what the memory check weighs against the slot's
    // room.
    const auto total = static_cast<std::int64_t>(phases.Phase1.size() + phases.Phase2.size() +
                                                 phases.Phase3.size());
    // Refused before the mode changes, so that a refusal leaves the slot as it was.
    if (!files::FitsThreePhases(state_, slot, total))
        return import_.LoadThreePhases(slot, path, phases.Phase1, phases.Phase2, phases.Phase3);
    // The mode first: the load's refresh then shows the slot with its three phases.
    if (modeGroups_[slot])
        modeGroups_[slot]->SetItemIndex(core::ModeItem(core::SlotMode::ThreePhases));
    // Both the radio group, when the slot has one, and the slot state get the new mode, so the
    // view and the state agree.
    core::SetMode(state_.Slots[slot], core::SlotMode::ThreePhases);
    return import_.LoadThreePhases(slot, path, phases.Phase1, phases.Phase2, phases.Phase3);
}

}  // namespace ui
