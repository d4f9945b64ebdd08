#pragma once
// Saving the phases of a slot as files (the "Ulož na  " item of the slot pop-up menus),
// each phase through its own save dialog, with A1's servo track beside phase 1.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/Outcome.h"
#include "core/ProgramState.h"
#include "files/FileSystem.h"
#include "files/WavHeader.h"
#include "platform/Control.h"
#include "platform/Controls.h"
#include "platform/Dialogs.h"

namespace files {

struct ExportHooks {
    std::function<void()> StopAllTests;
    std::function<void()> ShowSlotCaptions;
};

class SampleExport {
public:
    SampleExport(core::ProgramState& state, platform::Dialogs& dialogs, FileSystem& files,
                 platform::StatusBar& status, ExportHooks hooks);

    // The menu item's Tag names the slot.
    void POSaveClick(platform::Control& sender) { SaveSlot(sender.Tag()); }
    void SaveSlot(int slot);
    // The same save into the files named here, phase 1 to 3, without asking (an empty name:
    // that phase is not saved). Done when every phase asked for was written.
    core::Outcome SaveSlotTo(int slot, const std::array<std::string, 3>& names);

    // The 44-byte header for `length` data bytes at the slot's rate.
    std::array<std::uint8_t, WavHeaderSize> WavHeaderFor(int slot, std::uint32_t length) const;

    // The extension added to a name without one: taken from the selected entry (numbered
    // from 1) of the save dialog's filter. With the program's one-entry filter: ".wav".
    // The name the save dialog proposes for a phase loaded from `phaseFile`: its name part,
    // with ".wav" in place of an extension the loader does not take.
    static std::string ProposedSaveName(const std::string& phaseFile);

    static std::string SelectedSaveExt(std::string_view filter, int filterIndex = 1);

private:
    enum class PhaseWrite { Written, Skipped, Failed };
    // The file name for a phase (1 to 3), given the filter and the name the phase came
    // from; nothing: the phase is not saved.
    using NameChooser = std::function<std::optional<std::string>(
        int phase, const std::string& filter, const std::string& phaseFile)>;
    core::Outcome SaveSlotAs(int slot, const NameChooser& choose);
    // Every file is saved whole or not at all; a failure is reported here and ends the save.
    PhaseWrite WritePhase(int slot, int phase, const std::string& name);
    // Returns false when the servo file could not be saved (reported).
    bool WriteServoFile(const std::string& samplePath);
    void ReportWriteError(const std::string& path, int err);

    core::ProgramState& state_;
    platform::Dialogs& dialogs_;
    FileSystem& files_;
    platform::StatusBar& status_;
    ExportHooks hooks_;
    // The problems the save under way reported.
    core::ProblemNote problems_;
};

}  // namespace files
