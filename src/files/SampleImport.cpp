/*
 * Loads sample files into a slot's phases and reads the servo file that may lie beside a phase 1
 * file. Each public load calls Begin on problems_, runs a private worker, then passes End the
 * success flag, and End's result, together with the problems noted, is the load's outcome. The
 * workers go through OpenSampleFile, which checks the extension, opens the file and checks a WAV
 * header. Next the length is checked against the room and PlanSplice lays out a new slot buffer,
 * which is filled aside. Install then swaps that buffer into ProgramState, names the phase, reads
 * the servo file for phase 1 and calls the window hooks.
 */
#include "files/SampleImport.h"

#include <algorithm>
#include <array>

#include "core/MessageTexts.h"
#include "core/MyDialogs.h"
#include "core/SystemErrors.h"
#include "files/FilePaths.h"
#include "files/FileTexts.h"
#include "files/PhaseSplice.h"
#include "files/WavHeader.h"

namespace files {

namespace texts = core::texts;

// Sound chooses the wording for one phase of a sound; Phases chooses the wording for three phases
// cut from a recording.
std::string NoRoomText(LoadNeeds what, std::int64_t needed, std::int64_t room) {
    return messages::NoRoom(what == LoadNeeds::Sound, needed, room);
}

// RoomForLoad gives the bytes free for this slot and phase, so the message quotes the room the
// slot really has.
std::string TooLongText(const core::ProgramState& state, int slot, int phase, std::int64_t length) {
    return NoRoomText(LoadNeeds::Sound, length, RoomForLoad(state, slot, phase));
}

// Example: needed 3000 and room 10000 with fits set gives the text for 7000 bytes left. When the
// load does not fit, only the room is shown.
std::string RoomAfterLoadText(bool fits, std::int64_t needed, std::int64_t room) {
    if (fits) return messages::RoomAfterLoad(room - needed);
    return messages::NoRoomAfterLoad(room);
}

std::string IoErrorText(int err) {
    return messages::IoError(err, core::SystemErrorText(err));
}

// One Read may deliver less than asked, so reads repeat until the buffer is full, an error occurs
// or a read returns 0 bytes, which is the end of the file.
ServoFileRead ReadServoFile(FileSystem& files, const std::string& path) {
    ServoFileRead read;
    int fd = -1;
    read.Error = files.OpenRead(path, fd);
    if (read.Error != 0) return read;
    // Read to the end rather than to the size the file gives: the values are what the file
    // holds, and the buffer bounds them whatever it holds.
    read.Values.resize(core::MaxServoTrackEntries);
    std::size_t have = 0;
    while (have < read.Values.size()) {
        std::size_t got = 0;
        read.Error = files.Read(fd, read.Values.data() + have, read.Values.size() - have, got);
        if (read.Error != 0 || got == 0) break;
        have += got;
    }
    // The file is closed however the loop ended. Values is trimmed afterwards: a 300-byte file
    // leaves 300 values, and any error leaves none, so a caller gets the whole read or nothing.
    files.Close(fd);
    read.Values.resize(read.Error == 0 ? have : 0);
    read.Values.shrink_to_fit();
    return read;
}

SampleImport::SampleImport(core::ProgramState& state, platform::Dialogs& dialogs, FileSystem& files,
                           ImportHooks hooks)
    : state_(state), dialogs_(dialogs), files_(files), hooks_(std::move(hooks)) {}

void SampleImport::ShowError(std::string_view text) {
    problems_.Note(text);
    core::ShowDialog(dialogs_, text, platform::MsgDlgType::Error);
}

void SampleImport::ShowIoError(int err) {
    ShowError(IoErrorText(err));
}

void SampleImport::ShowOpenError(const std::string& path, int err) {
    if (err == NotRegularFile)
        ShowError(messages::NotRegularPath(path));
    else
        ShowIoError(err);
}

// Reads up to 44 bytes in a loop and passes only the bytes it got to CheckWavHeader. On success
// the file stays open, just past the header, at the first sample value.
std::optional<std::uint32_t> SampleImport::ReadWavHeader(int fd) {
    std::array<std::uint8_t, WavHeaderSize> head{};
    std::size_t have = 0;
    int err = 0;
    while (have < head.size()) {
        std::size_t got = 0;
        err = files_.Read(fd, head.data() + have, head.size() - have, got);
        if (err != 0 || got == 0) break;
        have += got;
    }
    const WavHeaderInfo info = CheckWavHeader(std::span(head.data(), have));
    // A failed read counts only where a check needed the bytes it did not deliver.
    if (info.Result == WavCheck::Ok) return info.DataLength;
    files_.Close(fd);
    // Each refusal both notes its text in problems_ and shows it in a dialog.
    switch (info.Result) {
        case WavCheck::NotWave:
            problems_.Note(texts::Wave1);
            platform::ShowPlatformMessage(dialogs_, std::string(texts::Wave1),
                                          platform::MsgDlgType::Error);
            break;
        case WavCheck::NotPcm:
            ShowError(texts::PCM1);
            break;
        case WavCheck::NotMono:
            ShowError(texts::Mono1);
            break;
        case WavCheck::BadRate:
            ShowError(messages::WrongRate(info.Rate));
            break;
        case WavCheck::NotEightBit:
            ShowError(texts::Bit1);
            break;
        default:
            // Only TooShort reaches here: the file ended inside the header. The read's own error
            // is shown if it had one, otherwise ShortFileError. Example: a 30-byte file with a
            // good start fails at the 36-byte check.
            ShowIoError(err != 0 ? err : ShortFileError);
            break;
    }
    return std::nullopt;
}

void SampleImport::LoadPhase(int slot, int phase) {
    // Tests are stopped first, even when the slot or phase is out of range or the dialog is then
    // cancelled.
    if (hooks_.StopAllTests) hooks_.StopAllTests();
    if (slot < 1 || slot > core::SlotCount || phase < 1 || phase > 3) return;

    // Indexed by phase - 1, which the range check above keeps within 0 to 2.
    static constexpr std::array<std::string_view, 3> titles = {texts::Phase1, texts::Phase2,
                                                               texts::Phase3};
    const auto path = dialogs_.OpenFile(
        {std::string(titles[static_cast<std::size_t>(phase - 1)]), SampleFileFilter(), "sam", ""});
    // A cancelled dialog loads nothing and shows nothing.
    if (!path) return;
    LoadPhaseFile(slot, phase, *path);
}

std::optional<SampleImport::SampleFile> SampleImport::OpenSampleFile(const std::string& path) {
    const std::string_view ext = PathExtension(path);
    const bool wav = ext == ".wav";
    // Only these three extensions are taken; any other is refused before the file is opened.
    if (!wav && ext != ".raw" && ext != ".pcm") {
        ShowError(texts::Datei1);
        return std::nullopt;
    }
    SampleFile file;
    if (int err = files_.OpenRead(path, file.Fd)) {
        ShowOpenError(path, err);
        return std::nullopt;
    }
    if (int err = files_.Size(file.Fd, file.Size)) {
        files_.Close(file.Fd);
        ShowIoError(err);
        return std::nullopt;
    }
    // For RAW and PCM every byte of the file is a sample value, starting at offset 0. For WAV, the
    // header's data length and offset 44 replace both.
    file.Length = file.Size;
    if (wav) {
        // A refused header has shown its message and closed the file.
        const auto dataLength = ReadWavHeader(file.Fd);
        if (!dataLength) return std::nullopt;
        file.Length = *dataLength;
        file.DataStart = static_cast<std::int64_t>(WavHeaderSize);
    }
    return file;
}

core::Outcome SampleImport::LoadPhaseFile(int slot, int phase, const std::string& path,
                                          bool sayRoom) {
    problems_.Begin();
    installed_ = false;
    LoadFile(slot, phase, path, sayRoom);
    return problems_.End(installed_);
}

void SampleImport::LoadFile(int slot, int phase, const std::string& path, bool sayRoom) {
    if (slot < 1 || slot > core::SlotCount || phase < 1 || phase > 3) return;
    const std::optional<SampleFile> file = OpenSampleFile(path);
    if (!file) return;
    const int fd = file->Fd;
    // fail closes the descriptor and shows an I/O error only for a non-zero code, so fail(0) ends
    // without a message.
    auto fail = [&](int err) {
        files_.Close(fd);
        if (err != 0) ShowIoError(err);
    };
    const std::int64_t length = file->Length;
    // Room is checked before the empty case. sayRoom chooses the detailed byte counts over the
    // short Flash1 text.
    if (!FitsAfterLoad(state_, slot, phase, length)) {
        files_.Close(fd);
        ShowError(sayRoom ? TooLongText(state_, slot, phase, length) : std::string(texts::Flash1));
        return;
    }
    // An empty file, or a WAV whose header gives 0 data bytes, leaves the slot unchanged with no
    // message. For RAW and PCM the next check never triggers, since Length equals Size. A
    // 1044-byte WAV whose header claims 2000 bytes is refused there, because 2000 > 1000.
    if (length <= 0) return fail(0);
    // A header may promise more than the file holds: refuse before anything is allocated.
    if (length > file->Size - file->DataStart) return fail(ShortFileError);

    core::SampleDesc_T& desc = state_.Slots[slot];
    // PlanSplice gives the size of the slot's new buffer and the offset where the new phase's
    // bytes go. The file is read straight into that spot.
    const SplicePlan plan = PlanSplice(desc, phase, length);
    core::ByteBuffer buffer(plan.NewSize);
    std::span<std::uint8_t> out(buffer);
    const auto newBytes = out.subspan(plan.FileOffset, static_cast<std::size_t>(length));
    // Every byte must arrive. A short or failed read drops the new buffer and leaves the slot as
    // it was.
    if (int err = files_.ReadFully(fd, newBytes.data(), newBytes.size())) return fail(err);
    files_.Close(fd);
    Install(slot, phase, path, plan, buffer);
}

// Value is present exactly when End is told of success, so a refused read yields no value, with
// the reason noted.
core::Produced<core::ByteBuffer> SampleImport::ReadSampleValues(int slot, int phase,
                                                                const std::string& path,
                                                                std::int64_t limit) {
    problems_.Begin();
    core::Produced<core::ByteBuffer> read;
    read.Value = ReadValues(slot, phase, path, limit);
    read.Why = problems_.End(read.Value.has_value());
    return read;
}

// Unlike LoadFile, this returns the bytes as the file holds them. ConvertSampleBytes runs only in
// Install, so values passed on to LoadPhaseBytes are converted there.
std::optional<core::ByteBuffer> SampleImport::ReadValues(int slot, int phase,
                                                         const std::string& path,
                                                         std::int64_t limit) {
    if (slot < 1 || slot > core::SlotCount || phase < 1 || phase > 3) return std::nullopt;
    const std::optional<SampleFile> file = OpenSampleFile(path);
    if (!file) return std::nullopt;
    const int fd = file->Fd;
    auto fail = [&](int err) -> std::optional<core::ByteBuffer> {
        files_.Close(fd);
        if (err != 0) ShowIoError(err);
        return std::nullopt;
    };
    const std::int64_t length = file->Length;
    // The length is held to limit, but the message still gives the room RoomForLoad finds in the
    // slot.
    if (length > limit) {
        files_.Close(fd);
        ShowError(TooLongText(state_, slot, phase, length));
        return std::nullopt;
    }
    if (length <= 0) return fail(0);
    if (length > file->Size - file->DataStart) return fail(ShortFileError);
    core::ByteBuffer values(static_cast<std::size_t>(length));
    if (int err = files_.ReadFully(fd, values.data(), values.size())) return fail(err);
    files_.Close(fd);
    return values;
}

// Does what LoadFile does once the file is read. The bytes are copied to plan.FileOffset of the
// new buffer, and Install converts and splices them as it does bytes from a file. path only names
// the phase and leads to its servo file.
core::Outcome SampleImport::LoadPhaseBytes(int slot, int phase, const std::string& path,
                                           std::span<const std::uint8_t> bytes) {
    problems_.Begin();
    installed_ = false;
    // Every return goes through End, so installed_ tells whether the bytes went in. An
    // out-of-range slot or an empty span ends with installed_ still false and no message.
    auto outcome = [this] { return problems_.End(installed_); };
    if (slot < 1 || slot > core::SlotCount || phase < 1 || phase > 3) return outcome();
    const auto length = static_cast<std::int64_t>(bytes.size());
    if (!FitsAfterLoad(state_, slot, phase, length)) {
        ShowError(TooLongText(state_, slot, phase, length));
        return outcome();
    }
    if (length <= 0) return outcome();
    const SplicePlan plan = PlanSplice(state_.Slots[slot], phase, length);
    core::ByteBuffer buffer(plan.NewSize);
    std::copy(bytes.begin(), bytes.end(),
              buffer.begin() + static_cast<std::ptrdiff_t>(plan.FileOffset));
    Install(slot, phase, path, plan, buffer);
    return outcome();
}

core::Outcome SampleImport::LoadThreePhases(int slot, const std::string& path,
                                            std::span<const std::uint8_t> phase1,
                                            std::span<const std::uint8_t> phase2,
                                            std::span<const std::uint8_t> phase3) {
    problems_.Begin();
    // An empty first phase is refused without a message; phases 2 and 3 may be empty.
    if (slot < 1 || slot > core::SlotCount || phase1.empty()) return problems_.End(false);
    const auto total = static_cast<std::int64_t>(phase1.size() + phase2.size() + phase3.size());
    // The check covers all three phases together against the slot's room for them, since all old
    // phases are replaced.
    if (!FitsThreePhases(state_, slot, total)) {
        ShowError(NoRoomText(LoadNeeds::Phases, total, RoomForThreePhases(state_, slot)));
        return problems_.End(false);
    }
    core::ByteBuffer buffer = ThreePhaseBuffer(phase1, phase2, phase3);
    core::SampleDesc_T& desc = state_.Slots[slot];
    // The swap leaves the old data in buffer, which is freed on return. The lengths are then set
    // to match the new layout.
    state_.SampleData[slot].swap(buffer);
    desc.Modified = true;
    desc.Phase1Len = static_cast<std::int32_t>(phase1.size());
    desc.Phase2Len = static_cast<std::int32_t>(phase2.size());
    desc.Phase3Len = static_cast<std::int32_t>(phase3.size());
    desc.TotalLen = static_cast<std::int32_t>(total + 3);
    // The slot's own sound cut anew keeps its names; a recording names all three phases.
    if (!path.empty()) {
        desc.Phase1File = desc.Phase2File = desc.Phase3File = path;
        LoadServoFile(slot, path);
    }
    if (hooks_.ApplySlotSettings) hooks_.ApplySlotSettings(slot);
    // ServoTrackToPoints is called only for slots A1 and A2.
    if ((slot == core::SlotA1 || slot == core::SlotA2) && hooks_.ServoTrackToPoints)
        hooks_.ServoTrackToPoints(slot);
    return problems_.End(true);
}

void SampleImport::Install(int slot, int phase, const std::string& path, const SplicePlan& plan,
                           core::ByteBuffer& buffer) {
    // Set first: from here on the slot is changed, whatever the hooks do.
    installed_ = true;
    core::SampleDesc_T& desc = state_.Slots[slot];
    std::span<std::uint8_t> out(buffer);
    // Only the new phase's bytes are converted. SpliceOldBytes then reads the slot's current data,
    // which is still in place, so it must run before the swap.
    ConvertSampleBytes(out.subspan(plan.FileOffset, static_cast<std::size_t>(plan.Length)));
    SpliceOldBytes(desc, plan, state_.SampleData[slot], out);

    state_.SampleData[slot].swap(buffer);
    desc.Modified = true;
    desc.Phase1Len = plan.Phase1Len;
    desc.Phase2Len = plan.Phase2Len;
    desc.Phase3Len = plan.Phase3Len;
    desc.TotalLen = plan.TotalLen;
    (phase == 1 ? desc.Phase1File : phase == 2 ? desc.Phase2File : desc.Phase3File) = path;

    // The servo file is read only for phase 1, after the lengths are set, so ApplySlotSettings
    // sees both.
    if (phase == 1) LoadServoFile(slot, path);

    if (hooks_.ApplySlotSettings) hooks_.ApplySlotSettings(slot);
    if ((slot == core::SlotA1 || slot == core::SlotA2) && hooks_.ServoTrackToPoints)
        hooks_.ServoTrackToPoints(slot);
}

// ServoFileFor derives the servo file's path from the sample's path.
void SampleImport::LoadServoFile(int slot, const std::string& samplePath) {
    const std::string servoPath = ServoFileFor(samplePath);
    // No servo file: a track loaded with an earlier sample stays in force.
    if (!files_.Exists(servoPath)) return;
    // A pipe or device of that name is refused like a file that cannot be opened or read:
    // the sample stays loaded and the track as it was.
    if (slot == core::SlotA1) {
        // Read aside first, so that a failing read leaves the track as it was. A file saved
        // with an A1 longer than the start-up track holds a value for each of its blocks.
        const ServoFileRead read = ReadServoFile(files_, servoPath);
        if (read.Error != 0) {
            ShowOpenError(servoPath, read.Error);
            return;
        }
        // GrowServoTrack is given the count read before the copy, which writes from the track's
        // start; entries past that count are not written here.
        core::GrowServoTrack(state_.ServoTrack, std::ssize(read.Values));
        std::copy(read.Values.begin(), read.Values.end(), state_.ServoTrack.begin());
    } else {
        // Only A1's track comes from a file; another slot notes a servo file it can open.
        int fd = -1;
        if (int err = files_.OpenRead(servoPath, fd)) {
            ShowOpenError(servoPath, err);
            return;
        }
        files_.Close(fd);
    }
    // Set only after the servo file was opened, and for A1 also read, so a refused servo file
    // leaves the flag as it was.
    state_.Slots[slot].TrackFromFile = true;
}

}  // namespace files
