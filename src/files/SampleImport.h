#pragma once
// Loading WAV, RAW and PCM files into the phases of a slot (the "Fáze1 ", "Fáze2 ",
// "Fáze3 " items of the slot pop-up menus), with the servo file that may lie beside a
// phase 1 file.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>

#include "core/Outcome.h"
#include "core/ProgramState.h"
#include "files/FileSystem.h"
#include "files/PhaseSplice.h"
#include "platform/Control.h"
#include "platform/Dialogs.h"

namespace files {

// Routines of the window and the servo curve that a load calls; unset ones are skipped.
struct ImportHooks {
    std::function<void()> StopAllTests;
    std::function<void(int slot)> ApplySlotSettings;
    std::function<void(int slot)> ServoTrackToPoints;
};

// What a load needs the memory for: one phase of a sound, or the three phases cut from one
// recording.
enum class LoadNeeds { Sound, Phases };
// The refusal of a load the memory cannot take: the memory message with the bytes the load
// needs and the bytes there is room for ("Flash paměť vyčerpána! Zvuk potřebuje …").
std::string NoRoomText(LoadNeeds what, std::int64_t needed, std::int64_t room);
// The same for phase `phase` of `slot` with `length` bytes, the room as the load's check
// finds it.
std::string TooLongText(const core::ProgramState& state, int slot, int phase, std::int64_t length);
// For a dialog before a load: the memory left after a load of `needed` bytes into `room`, or,
// when it does not fit, that it does not and how much room there is.
std::string RoomAfterLoadText(bool fits, std::int64_t needed, std::int64_t room);

// A failed read or open: the I/O error message with the error's number and its Czech words.
std::string IoErrorText(int err);

// A servo file's values, one per 256-byte block of A1, as far as the file reaches but no
// further than the longest track (core::MaxServoTrackEntries). Opened as every file the
// program reads (a regular file only, never waiting on a pipe or a device). Error: 0,
// NotRegularFile or the system's error number; then Values is empty.
struct ServoFileRead {
    core::ByteBuffer Values;
    int Error = 0;
};
ServoFileRead ReadServoFile(FileSystem& files, const std::string& path);

class SampleImport {
public:
    SampleImport(core::ProgramState& state, platform::Dialogs& dialogs, FileSystem& files,
                 ImportHooks hooks);

    // The menu item's Tag names the slot.
    void POPhase1Click(platform::Control& sender) { LoadPhase(sender.Tag(), 1); }
    void POPhase2Click(platform::Control& sender) { LoadPhase(sender.Tag(), 2); }
    void POPhase3Click(platform::Control& sender) { LoadPhase(sender.Tag(), 3); }

    // Asks for a file and loads it into the phase. A refusal leaves the slot exactly as it
    // was: the new buffer is built aside and swapped in only once every byte was read.
    void LoadPhase(int slot, int phase);
    // The same load for a file chosen elsewhere (dropped on the slot): what follows the
    // dialog, with the same checks and messages. `sayRoom`: a refusal for length tells the
    // bytes needed and free (the sound loads do; "Fáze1 " keeps its own short message).
    // Done when the slot took the file (with the problem of its servo file, if any).
    core::Outcome LoadPhaseFile(int slot, int phase, const std::string& path, bool sayRoom = false);
    // Sample values the program made itself from `path` (a converted sound) loaded as if
    // the file had held them: the same memory check, splice, servo file step and refresh.
    core::Outcome LoadPhaseBytes(int slot, int phase, const std::string& path,
                                 std::span<const std::uint8_t> bytes);
    // Three phases at once (cut from one recording, `path`; empty: the slot's own sound),
    // checked against the memory as a whole, so that phases the slot held before do not
    // count. The slot's mode is the caller's. Failed when refused (the message shown).
    core::Outcome LoadThreePhases(int slot, const std::string& path,
                                  std::span<const std::uint8_t> phase1,
                                  std::span<const std::uint8_t> phase2,
                                  std::span<const std::uint8_t> phase3);
    // The sample values of a file LoadPhaseFile takes (RAW, PCM, a module WAV), read whole
    // for a caller that shapes them before LoadPhaseBytes: the same checks and messages,
    // except that the length is held to `limit` rather than to the room in the slot, since
    // trimming may make it fit. No value when refused (the message shown).
    core::Produced<core::ByteBuffer> ReadSampleValues(int slot, int phase, const std::string& path,
                                                      std::int64_t limit);

    // Checks the 44-byte header of the open file (position 0) and returns its data length.
    // A refusal shows its message, closes the file and returns nothing.
    std::optional<std::uint32_t> ReadWavHeader(int fd);

private:
    // An open file of a kind the loaders take: its descriptor, size, and where its sample
    // values start and how many there are.
    struct SampleFile {
        int Fd = -1;
        std::int64_t Size = 0;
        std::int64_t DataStart = 0;
        std::int64_t Length = 0;
    };
    // Opens a RAW, PCM or module WAV file and finds its sample values; a refusal shows its
    // message and leaves nothing open.
    std::optional<SampleFile> OpenSampleFile(const std::string& path);
    // LoadPhaseFile and ReadSampleValues without their outcome.
    void LoadFile(int slot, int phase, const std::string& path, bool sayRoom);
    std::optional<core::ByteBuffer> ReadValues(int slot, int phase, const std::string& path,
                                               std::int64_t limit);
    void ShowError(std::string_view text);
    void ShowIoError(int err);
    // A failed open: the I/O error, or the refusal of a name that is no regular file.
    void ShowOpenError(const std::string& path, int err);
    // Puts the filled new buffer of the plan into the slot and refreshes the window.
    void Install(int slot, int phase, const std::string& path, const SplicePlan& plan,
                 core::ByteBuffer& buffer);
    // Reads the servo file beside a phase 1 file; only A1 takes its bytes.
    void LoadServoFile(int slot, const std::string& samplePath);

    core::ProgramState& state_;
    platform::Dialogs& dialogs_;
    FileSystem& files_;
    ImportHooks hooks_;
    // The problems the load under way reported, and whether it put its bytes into the slot.
    core::ProblemNote problems_;
    bool installed_ = false;
};

}  // namespace files
