#include "files/ModuleSet.h"

#include <algorithm>
#include <array>

#include "core/MessageTexts.h"
#include "core/MyDialogs.h"
#include "core/SampleDesc.h"
#include "core/SystemErrors.h"
#include "files/FilePaths.h"
#include "files/FileTexts.h"

namespace files {

namespace texts = core::texts;

ModuleSet::ModuleSet(core::ProgramState& state, platform::Dialogs& dialogs, FileSystem& files,
                     platform::StatusBar& status, SetHooks hooks)
    : state_(state), dialogs_(dialogs), files_(files), status_(status), hooks_(std::move(hooks)) {}

std::string ModuleSet::Filter() {
    return std::string(messages::SetFilt1) + std::string(messages::SetFilterPatterns);
}

core::Outcome ModuleSet::Fail(const std::string& text) {
    core::ShowDialog(dialogs_, text, platform::MsgDlgType::Error);
    status_.SetSimpleText(text);
    return core::Outcome::Failure(text);
}

void ModuleSet::SaveSetClick(platform::Control&) {
    if (hooks_.StopAllTests) hooks_.StopAllTests();
    const auto chosen = dialogs_.SaveFile(
        {std::string(messages::SetSave1), Filter(), "brio", messages::SetFileName1});
    if (!chosen) return;
    std::string path = *chosen;
    if (NameExtension(path).empty()) path += ".brio";
    SaveImage(path);
}

core::Outcome ModuleSet::SaveImage(const std::string& path) {
    const bool a1Switch = state_.A1Switch;
    ModuleImage image = ImageOfState(state_, a1Switch);
    if (hooks_.ServoPoints) image.ServoPoints = hooks_.ServoPoints();
    const core::ByteBuffer bytes = EncodeImage(image);
    const std::array<std::span<const std::uint8_t>, 1> pieces = {std::span(bytes)};
    if (const int err = files_.SaveFile(path, pieces)) {
        return Fail(messages::SetNotSaved(path, err == NotRegularFile
                                                    ? std::string(messages::NotRegular1)
                                                    : core::SystemErrorText(err)));
    }
    status_.SetSimpleText(messages::SetSaved(path));
    return core::Outcome::Success();
}

void ModuleSet::OpenSetClick(platform::Control&) {
    if (hooks_.StopAllTests) hooks_.StopAllTests();
    std::vector<std::string_view> names;
    for (int s = 1; s <= core::SlotCount; ++s)
        if (core::HoldsUnsavedChanges(state_.Slots[s]))
            names.push_back(core::SlotNames[static_cast<std::size_t>(s - 1)]);
    if (!names.empty() &&
        !core::AskYesNo(dialogs_, core::UnsavedQuestion(names, core::UnsavedLoss::OpenSet)))
        return;
    const auto chosen = dialogs_.OpenFile({std::string(messages::SetOpen1), Filter(), "brio", ""});
    if (chosen) OpenImage(*chosen);
}

core::Outcome ModuleSet::OpenImage(const std::string& path) {
    int fd = -1;
    int err = files_.OpenRead(path, fd);
    std::int64_t size = 0;
    if (err == 0) err = files_.Size(fd, size);
    ImageReadResult result;
    if (err == 0) {
        if (size > MaxImageSize) {
            result.Error = ImageError::Damaged;
        } else {
            core::ByteBuffer bytes(static_cast<std::size_t>(std::max<std::int64_t>(size, 0)));
            err = files_.ReadFully(fd, bytes.data(), bytes.size());
            if (err == 0) result = DecodeImage(bytes);
        }
    }
    if (fd >= 0) files_.Close(fd);
    if (err != 0) {
        return Fail(messages::SetNotOpened(path, err == NotRegularFile
                                                     ? std::string(messages::NotRegular1)
                                                     : core::SystemErrorText(err)));
    }
    if (result.Error != ImageError::None) {
        return Fail(messages::InSetFile(ImageErrorText(result), path));
    }
    // Checked against the module known now: a set the write could not place whole is
    // refused before it replaces anything, not found out halfway through the write.
    if (const std::string tooBig = ImageDoesNotFit(result.Image, core::GeometryOf(state_));
        !tooBig.empty()) {
        return Fail(messages::InSetFile(tooBig, path));
    }
    Install(result.Image);
    status_.SetSimpleText(messages::SetOpened(path));
    return core::Outcome::Success();
}

void ModuleSet::Install(const ModuleImage& image) {
    state_.A1Switch = image.A1Switch;
    if (hooks_.ShowA1Output) hooks_.ShowA1Output();
    for (int s = 1; s <= core::SlotCount; ++s) {
        const ImageSlot& from = image.Slots[static_cast<std::size_t>(s - 1)];
        core::SampleDesc_T& to = state_.Slots[s];
        to.Phase1File = from.Phase1File;
        to.Phase2File = from.Phase2File;
        to.Phase3File = from.Phase3File;
        to.Used = from.Used;
        to.TrackFromFile = from.TrackFromFile;
        to.Phase1Len = from.Phase1Len;
        to.Phase2Len = from.Phase2Len;
        to.Phase3Len = from.Phase3Len;
        to.TotalLen = from.TotalLen;
        // As four loads: the module does not hold these bytes until they are written.
        to.Modified = true;
        state_.SampleData[s] = from.Data;
    }
    // The set's track, whole (a set saved with a long A1 holds more than the start-up
    // track), and a fresh window's flat track where the set's is shorter than that. A track
    // left longer by an earlier A1 is not kept: its tail would be sent in place of the set's
    // last value.
    state_.ServoTrack.assign(std::clamp(image.ServoTrack.size(), core::DefaultServoTrackEntries,
                                        core::MaxServoTrackEntries),
                             core::ServoRestValue);
    std::copy_n(image.ServoTrack.begin(),
                std::min(image.ServoTrack.size(), state_.ServoTrack.size()),
                state_.ServoTrack.begin());

    // The mode, rate and button controls are the settings: shown from the slots, they run
    // their handlers, which take every control of the channel back into its slots. So the
    // slot's flags are put back before each showing; the second showing changes no control
    // any more, and what the controls then hold is the set's.
    auto restoreFlags = [&](int first) {
        for (int s = first; s <= first + 1; ++s) {
            const ImageSlot& from = image.Slots[static_cast<std::size_t>(s - 1)];
            core::SampleDesc_T& to = state_.Slots[s];
            to.Loop = from.Loop;
            to.ThreePhase = from.ThreePhase;
            to.Rate8k = from.Rate8k;
            to.Momentary = from.Momentary;
        }
    };
    for (int first : {core::SlotA1, core::SlotB1}) {
        for (int pass = 0; pass < 2; ++pass) {
            restoreFlags(first);
            if (hooks_.ShowSlotModes) hooks_.ShowSlotModes(first);
        }
        restoreFlags(first);
        for (int s = first; s <= first + 1; ++s)
            if (hooks_.ApplySlotSettings) hooks_.ApplySlotSettings(s);
    }
    if (hooks_.ServoTrackToPoints) {
        hooks_.ServoTrackToPoints(core::SlotA1);
        hooks_.ServoTrackToPoints(core::SlotA2);
    }
    // The sliders as they were saved: the track alone does not always tell them (a track
    // from a file, a slot too short for every point).
    if (hooks_.SetServoPoints) hooks_.SetServoPoints(image.ServoPoints);
}

}  // namespace files
