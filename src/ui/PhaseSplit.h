#pragma once
// "Rozdělit na fáze…" of the slot pop-ups: a recording (a sound file, or the slot's own
// sound joined from its phases) is cut into the three phases of a looping slot in the
// dialog "Fáze z jedné nahrávky". "Použít" loads the phases, sets "Smyčka 3 fází" and marks
// the slot changed; "Zrušit" leaves everything as it was. The command line cuts with the
// same rules and loads through Apply.

#include <functional>
#include <optional>
#include <string>

#include "core/OneBased.h"
#include "core/ProgramState.h"
#include "files/SampleImport.h"
#include "platform/Controls.h"
#include "platform/Dialogs.h"
#include "sound/AudioOutput.h"
#include "sound/LoopSplit.h"
#include "sound/SoundLoad.h"
#include "ui/LoopEditor.h"

namespace ui {

// The dialog: modal, true when the user took the phases with "Použít".
using LoopEditorView = std::function<bool(LoopEditor& editor)>;

struct PhaseSplitHooks {
    std::function<void()> StopAllTests;
    // The PC's sound output for "Přehrát"; unset or nullptr = none.
    std::function<sound::AudioOutput*()> Output;
};

class PhaseSplit {
public:
    PhaseSplit(core::ProgramState& state, platform::Dialogs& dialogs, sound::SoundLoad& soundLoad,
               files::SampleImport& import,
               core::OneBased<platform::RadioGroup*, core::SlotCount> modeGroups,
               PhaseSplitHooks hooks);

    // The window supplies its dialog once it exists; tests supply a scripted one.
    void SetView(LoopEditorView view) { view_ = std::move(view); }

    // The menu item; its Tag names the slot.
    void SplitClick(platform::Control& sender);
    // Loads the phases into the slot as one recording's (path; empty = the slot's own
    // sound), with "Smyčka 3 fází". Refused, with the memory message, when they do not
    // fit; then nothing changed.
    core::Outcome Apply(int slot, const std::string& path, const sound::LoopPhases& phases);

    // The slot's sound joined from the phases it plays, and where its phases meet (for a
    // three-phase slot; a third and two thirds of it otherwise).
    struct SlotRecording {
        std::vector<std::uint8_t> Samples;
        sound::LoopPoints Points;
    };
    SlotRecording RecordingOfSlot(int slot) const;

private:
    void Edit(int slot, const std::string& path, SlotRecording recording);

    core::ProgramState& state_;
    platform::Dialogs& dialogs_;
    sound::SoundLoad& soundLoad_;
    files::SampleImport& import_;
    core::OneBased<platform::RadioGroup*, core::SlotCount> modeGroups_;
    PhaseSplitHooks hooks_;
    LoopEditorView view_;
};

}  // namespace ui
