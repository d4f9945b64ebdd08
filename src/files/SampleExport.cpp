#include "files/SampleExport.h"

#include <array>
#include <optional>
#include <span>

#include "core/MessageTexts.h"
#include "core/MyDialogs.h"
#include "core/SystemErrors.h"
#include "files/FilePaths.h"
#include "files/FileTexts.h"
#include "files/WavHeader.h"

namespace files {

namespace texts = core::texts;

SampleExport::SampleExport(core::ProgramState& state, platform::Dialogs& dialogs, FileSystem& files,
                           platform::StatusBar& status, ExportHooks hooks)
    : state_(state), dialogs_(dialogs), files_(files), status_(status), hooks_(std::move(hooks)) {}

std::string SampleExport::SelectedSaveExt(std::string_view filter, int filterIndex) {
    std::string_view rest = filter;
    for (int entry = 1; entry <= filterIndex; ++entry) {
        const auto open = rest.find('(');
        if (open != std::string_view::npos) rest.remove_prefix(open + 1);
        rest.remove_suffix(std::min<std::size_t>(5, rest.size()));
    }
    return rest.empty() ? std::string() : std::string(rest.substr(1, 4));
}

std::array<std::uint8_t, WavHeaderSize> SampleExport::WavHeaderFor(int slot,
                                                                   std::uint32_t length) const {
    return MakeWavHeader(length, state_.Slots[slot].Rate8k);
}

void SampleExport::ReportWriteError(const std::string& path, int err) {
    const std::string text = err == NotRegularFile
                                 ? messages::NotRegularPath(path)
                                 : messages::IoErrorAt(err, path, core::SystemErrorText(err));
    problems_.Note(text);
    core::ShowDialog(dialogs_, text, platform::MsgDlgType::Error);
}

SampleExport::PhaseWrite SampleExport::WritePhase(int slot, int phase, const std::string& name) {
    const core::SampleDesc_T& desc = state_.Slots[slot];
    const std::size_t p1 = static_cast<std::size_t>(desc.Phase1Len);
    const std::size_t p2 = static_cast<std::size_t>(desc.Phase2Len);
    std::size_t from = 0, length = p1;
    if (phase == 2) {
        from = p1 + 1;
        length = p2;
    } else if (phase == 3) {
        from = p1 + p2 + 2;
        length = static_cast<std::size_t>(desc.Phase3Len);
    }
    const core::ByteBuffer& data = state_.SampleData[slot];
    // The lengths come from the program itself, but a slot must never send the save past
    // the end of its buffer.
    if (from > data.size() || length > data.size() - from) return PhaseWrite::Skipped;

    const auto header = WavHeaderFor(slot, static_cast<std::uint32_t>(length));
    const bool wav = NameExtension(name) == ".wav";
    const std::array<std::span<const std::uint8_t>, 2> pieces = {
        wav ? std::span<const std::uint8_t>(header) : std::span<const std::uint8_t>(),
        std::span(data).subspan(from, length)};
    if (int err = files_.SaveFile(name, pieces)) {
        ReportWriteError(name, err);
        return PhaseWrite::Failed;
    }
    return PhaseWrite::Written;
}

bool SampleExport::WriteServoFile(const std::string& samplePath) {
    const std::string path = ServoFileFor(samplePath);
    // A phase 1 file the user named bell.srv is its own servo file name: writing the track
    // there would replace the sample just saved, so the sample the user asked for wins.
    if (path == samplePath) return true;
    const std::array<std::span<const std::uint8_t>, 1> pieces = {std::span(state_.ServoTrack)};
    if (int err = files_.SaveFile(path, pieces)) {
        ReportWriteError(path, err);
        return false;
    }
    return true;
}

std::string SampleExport::ProposedSaveName(const std::string& phaseFile) {
    std::string name(FileNamePart(phaseFile));
    const std::string_view ext = NameExtension(name);
    // A converted sound keeps its source's name (whistle.ogg), but the slot holds module
    // bytes: saved under that name they would be a file nothing opens again. The same name
    // as a WAV is what the save writes and the loader takes back.
    if (!ext.empty() && ext != ".wav" && ext != ".raw" && ext != ".pcm")
        name.replace(name.size() - ext.size(), ext.size(), ".wav");
    return name;
}

void SampleExport::SaveSlot(int slot) {
    static constexpr std::array<std::string_view, 3> titles = {texts::Speicher2, texts::Speicher3,
                                                               texts::SpeicherePhase31};
    SaveSlotAs(slot, [&](int phase, const std::string& filter, const std::string& phaseFile) {
        const auto i = static_cast<std::size_t>(phase - 1);
        return dialogs_.SaveFile({std::string(titles[i]), filter, "",
                                  phaseFile.empty() ? std::string(messages::ProposedPhaseNames[i])
                                                    : ProposedSaveName(phaseFile)});
    });
}

core::Outcome SampleExport::SaveSlotTo(int slot, const std::array<std::string, 3>& names) {
    return SaveSlotAs(slot, [&](int phase, const std::string&, const std::string&) {
        const std::string& name = names[static_cast<std::size_t>(phase - 1)];
        return name.empty() ? std::nullopt : std::optional<std::string>(name);
    });
}

core::Outcome SampleExport::SaveSlotAs(int slot, const NameChooser& choose) {
    problems_.Begin();
    if (hooks_.StopAllTests) hooks_.StopAllTests();
    status_.SetSimpleText(std::string(texts::Speicher1));
    if (slot < 1 || slot > core::SlotCount) return problems_.End(false);

    core::SampleDesc_T& desc = state_.Slots[slot];
    std::array<std::string*, 3> fields = {&desc.Phase1File, &desc.Phase2File, &desc.Phase3File};
    // The names written, taken over into the slot only when the whole save succeeded: a save
    // that failed leaves the slot, and so its captions, as they were.
    std::array<std::optional<std::string>, 3> written;
    const int phases = desc.ThreePhase ? 3 : 1;
    bool failed = false;
    for (int phase = 1; phase <= phases && !failed; ++phase) {
        const auto i = static_cast<std::size_t>(phase - 1);
        const std::int32_t length = phase == 1   ? desc.Phase1Len
                                    : phase == 2 ? desc.Phase2Len
                                                 : desc.Phase3Len;
        if (length <= 0) continue;
        const std::string filter = SampleFileFilter();
        const auto chosen = choose(phase, filter, *fields[i]);
        if (!chosen) continue;
        std::string name = *chosen;
        if (NameExtension(name).empty()) name += SelectedSaveExt(filter);

        const PhaseWrite outcome = WritePhase(slot, phase, name);
        if (outcome == PhaseWrite::Written) written[i] = name;
        failed = outcome == PhaseWrite::Failed;
        if (!failed && phase == 1 && slot == core::SlotA1) failed = !WriteServoFile(name);
    }
    // A failed save keeps the progress text: its error box has told the outcome.
    if (failed) return problems_.End(false);

    for (std::size_t i = 0; i < fields.size(); ++i)
        if (written[i]) *fields[i] = std::move(*written[i]);
    if (hooks_.ShowSlotCaptions) hooks_.ShowSlotCaptions();
    status_.SetSimpleText(std::string(texts::Ok1));
    return problems_.End(true);
}

}  // namespace files
