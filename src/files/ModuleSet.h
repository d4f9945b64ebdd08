#pragma once
// The whole module in one file: "Uložit sadu…" and "Otevřít sadu…" of the "Data " menu, and
// the same for the command line's read --image and write --image. Opening a set replaces the
// four slots as four loads would, and shows them as a read does.

#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "core/Outcome.h"
#include "core/ProgramState.h"
#include "files/FileSystem.h"
#include "files/ModuleImage.h"
#include "platform/Control.h"
#include "platform/Controls.h"
#include "platform/Dialogs.h"

namespace files {

// The window's routines a set needs; unset ones are skipped.
struct SetHooks {
    std::function<void()> StopAllTests;
    std::function<void(int slot)> ShowSlotModes;
    std::function<void(int slot)> ApplySlotSettings;
    std::function<void(int slot)> ServoTrackToPoints;
    // Shows the program state's A1 output on its buttons.
    std::function<void()> ShowA1Output;
    // The servo sliders' positions, and setting them without a rebuild of the track.
    std::function<std::array<std::int8_t, core::ServoPointCount>()> ServoPoints;
    std::function<void(const std::array<std::int8_t, core::ServoPointCount>&)> SetServoPoints;
};

class ModuleSet {
public:
    ModuleSet(core::ProgramState& state, platform::Dialogs& dialogs, FileSystem& files,
              platform::StatusBar& status, SetHooks hooks);

    void SaveSetClick(platform::Control& sender);
    void OpenSetClick(platform::Control& sender);

    // Saves what the slots hold; failed after a reported failure.
    core::Outcome SaveImage(const std::string& path);
    // Replaces the slots with the set in the file; failed after a reported refusal, and then
    // nothing has changed. A set is refused as a load is: damaged slots, and slots that a
    // write into the module known now (MemorySize, PageSize) could not place whole. No
    // question asked: the callers ask before.
    core::Outcome OpenImage(const std::string& path);

    static std::string Filter();

private:
    void Install(const ModuleImage& image);
    core::Outcome Fail(const std::string& text);

    core::ProgramState& state_;
    platform::Dialogs& dialogs_;
    FileSystem& files_;
    platform::StatusBar& status_;
    SetHooks hooks_;
};

}  // namespace files
