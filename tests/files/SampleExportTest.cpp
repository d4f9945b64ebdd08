/*
 * Saves slot phases to real files in a temporary folder through SampleExport, with ScriptedDialogs
 * answering each save dialog from a queue and FaultyDisk failing one target path at a chosen step
 * of create, write, sync or rename. The tests cover how the chosen name decides between a WAV
 * header and raw bytes, the servo track file that A1 writes beside phase 1, and a round trip
 * through SampleImport. They also cover failures: each must show a Czech error dialog, leave the
 * slot, the captions and any older files as they were, and leave no temporary file. Replacing
 * through a symlink keeps permissions, and pipes, folders and sockets are refused without
 * blocking.
 */
#include "files/SampleExport.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>

#include <cstring>
#include <map>

#include "TempDir.h"
#include "core/MessageTexts.h"
#include "files/SampleImport.h"
#include "platform/ScriptedDialogs.h"

namespace files {
namespace {

using Bytes = std::vector<std::uint8_t>;
using testing_support::FinishesWithoutWaitingOn;
using testing_support::NoReaderOn;
using testing_support::TempDir;
namespace texts = core::texts;

// Real files, with one save failing at the step `stage`: the save of the file whose name
// is `failPath` gets `error` there. A failing write goes through `limit` bytes first.
enum class Stage { None, Create, Write, Sync, Rename };

// Every call goes on to the real FileSystem unless it is the one step chosen to fail for failPath;
// then the injected error code is returned instead.
class FaultyDisk : public FileSystem {
public:
    // The temp file's descriptor is mapped to its final target here, so later Write and Sync
    // calls, which see only the descriptor, can be matched against failPath.
    int CreateTemp(const std::string& target, int mode, std::string& tempPath, int& fd) override {
        if (stage == Stage::Create && target == failPath) return error;
        const int err = FileSystem::CreateTemp(target, mode, tempPath, fd);
        if (err == 0) targets[fd] = target;
        return err;
    }
    int Write(int fd, const void* buffer, std::size_t n, std::size_t& written) override {
        const bool failing = Failing(fd, Stage::Write);
        if (failing) {
            // Once limit bytes have passed, the next write fails; with limit 60 and a larger
            // buffer, 60 bytes reach the disk and the following call returns error.
            if (sent >= limit) return error;
            n = std::min(n, limit - sent);
        }
        const int err = FileSystem::Write(fd, buffer, n, written);
        // Only bytes actually written count, so a short write from the real file system still
        // stops at limit.
        if (failing) sent += written;
        return err;
    }
    int Sync(int fd) override { return Failing(fd, Stage::Sync) ? error : FileSystem::Sync(fd); }
    int Rename(const std::string& from, const std::string& to) override {
        // Matched on the destination, the final name, since the source is the temporary name.
        return stage == Stage::Rename && to == failPath ? error : FileSystem::Rename(from, to);
    }
    int Close(int fd) override {
        // Erased so a reused descriptor number is not taken for the failing target.
        targets.erase(fd);
        return FileSystem::Close(fd);
    }

    std::string failPath;
    Stage stage = Stage::None;
    int error = 0;
    std::size_t limit = 0, sent = 0;

private:
    // True only when the descriptor was created for failPath and s is the stage chosen to fail.
    bool Failing(int fd, Stage s) const {
        const auto it = targets.find(fd);
        return stage == s && it != targets.end() && it->second == failPath;
    }
    std::map<int, std::string> targets;
};

class SampleExportTest : public testing::Test {
protected:
    // Each slot starts as three zero bytes, as an empty slot. The track holds 2 to 201 instead of
    // its 127 default, so a reload shows it was really read back.
    SampleExportTest() {
        for (int s = 1; s <= core::SlotCount; ++s)
            state.SampleData[s].assign(3, 0);
        state.ServoTrack.assign(4096, 127);
        for (std::size_t i = 0; i < 4096; ++i)
            state.ServoTrack[i] = static_cast<std::uint8_t>(i % 200 + 2);
    }
    // Fills a slot: phases of the given lengths with values 11, 22, 33.
    void Fill(int slot, int p1, int p2, int p3, bool three) {
        // One-phase slots end phase 1 with 0, so phases 2 and 3 sit hidden behind the end byte;
        // three-phase slots use the 255 separator there. TotalLen counts the visible bytes: 5, 6,
        // 7 three-phase gives 21.
        Bytes b(static_cast<std::size_t>(p1), 11);
        b.push_back(three ? 255 : 0);
        b.insert(b.end(), static_cast<std::size_t>(p2), 22);
        b.push_back(255);
        b.insert(b.end(), static_cast<std::size_t>(p3), 33);
        b.push_back(0);
        state.SampleData[slot] = b;
        auto& s = state.Slots[slot];
        s.Phase1Len = p1, s.Phase2Len = p2, s.Phase3Len = p3, s.ThreePhase = three;
        s.TotalLen = three ? p1 + p2 + p3 + 3 : p1 + 1;
    }
    void Save(int slot, std::initializer_list<std::optional<std::string>> answers) {
        // Answers are queued before SaveSlot, one for each save dialog it opens, in order.
        for (const auto& a : answers)
            dialogs.SaveAnswers.push_back(a);
        exporter.SaveSlot(slot);
    }

    TempDir dir;
    core::ProgramState state;
    platform::ScriptedDialogs dialogs;
    FaultyDisk fs;
    platform::StatusBar status{"Status", nullptr, {}};
    int captions = 0;
    // The second hook counts caption refreshes, which the tests expect once after a successful
    // save and never after a failed one.
    SampleExport exporter{state, dialogs, fs, status, ExportHooks{nullptr, [this] { ++captions; }}};
};

TEST_F(SampleExportTest, NamesDecideTheHeader) {
    Fill(3, 5, 6, 7, true);
    state.Slots[3].Rate8k = true;
    // A name with no extension gets .wav and a header; BELL.WAV, whose extension differs in case,
    // is written raw like x.raw.
    Save(3, {dir / "bell", dir / "BELL.WAV", dir / "x.raw"});
    const Bytes wav = TempDir::Read(dir / "bell.wav");
    ASSERT_EQ(wav.size(), 44u + 5);
    // The rate field of the 44-byte header holds 7812 for a Rate8k slot.
    EXPECT_EQ(wav[24] | wav[25] << 8, 7812);
    EXPECT_EQ(Bytes(wav.begin() + 44, wav.end()), Bytes(5, 11));
    EXPECT_EQ(TempDir::Read(dir / "BELL.WAV"), Bytes(6, 22));
    EXPECT_EQ(TempDir::Read(dir / "x.raw"), Bytes(7, 33));
    EXPECT_EQ(state.Slots[3].Phase1File, dir / "bell.wav");
    EXPECT_EQ(state.Slots[3].Phase3File, dir / "x.raw");
    EXPECT_EQ(status.SimpleText(), texts::Ok1);
    // Three files were written, yet the captions are refreshed once, for the whole save.
    EXPECT_EQ(captions, 1);
    // B1 writes no servo file.
    EXPECT_FALSE(std::filesystem::exists(dir / "bell.srv"));
    ASSERT_EQ(dialogs.SaveAsked.size(), 3u);
    EXPECT_EQ(dialogs.SaveAsked[0].Title, texts::Speicher2);
    // A slot with no phase 1 file is offered Phase_1 as the name; one with a file is offered its
    // base name, as tune.raw below.
    EXPECT_EQ(dialogs.SaveAsked[0].FileName, "Phase_1");
    EXPECT_EQ(dialogs.SaveAsked[2].Title, texts::SpeicherePhase31);
}

TEST_F(SampleExportTest, EmptyPhasesOpenNoDialog) {
    Fill(2, 4, 0, 3, true);
    // Phase 2 has length 0, so only phases 1 and 3 ask for a name, and the second dialog carries
    // the phase 3 title.
    Save(2, {std::nullopt, std::nullopt});
    ASSERT_EQ(dialogs.SaveAsked.size(), 2u);
    EXPECT_EQ(dialogs.SaveAsked[1].Title, texts::SpeicherePhase31);

    dialogs.SaveAsked.clear();
    // An empty one-phase slot opens no dialog and still ends with the success status.
    exporter.SaveSlot(4);  // empty one-phase slot
    EXPECT_TRUE(dialogs.SaveAsked.empty());
    EXPECT_EQ(status.SimpleText(), texts::Ok1);
}

TEST_F(SampleExportTest, A1WritesTheServoFileBesidePhase1) {
    Fill(1, 300, 0, 0, false);
    state.Slots[1].Phase1File = "/old/place/tune.raw";
    // The servo name keeps the part before the first dot and adds .srv, so a.b.wav gives a.srv.
    Save(1, {dir / "a.b.wav"});
    EXPECT_EQ(dialogs.SaveAsked[0].FileName, "tune.raw");
    EXPECT_EQ(TempDir::Read(dir / "a.srv"), state.ServoTrack);
    EXPECT_EQ(state.Slots[1].Phase1File, dir / "a.b.wav");
    EXPECT_EQ(dir.Names(), (std::vector<std::string>{"a.b.wav", "a.srv"}));
}

TEST_F(SampleExportTest, PhaseOneNamedLikeItsServoFileKeepsTheSample) {
    // bell.srv is both the chosen sample name and its servo file name: the track must not
    // overwrite the sample just saved.
    Fill(1, 300, 0, 0, false);
    // The servo name equals the sample name here, so the track is not written and the sample
    // survives.
    Save(1, {dir / "bell.srv"});
    EXPECT_EQ(TempDir::Read(dir / "bell.srv"), Bytes(300, 11));
    EXPECT_EQ(state.Slots[1].Phase1File, dir / "bell.srv");
    EXPECT_EQ(status.SimpleText(), texts::Ok1);
    // With a second dot the servo file has a name of its own and is written.
    Save(1, {dir / "bell.x.srv"});
    EXPECT_EQ(TempDir::Read(dir / "bell.x.srv"), Bytes(300, 11));
    EXPECT_EQ(TempDir::Read(dir / "bell.srv"), state.ServoTrack);
}

TEST_F(SampleExportTest, RoundTripThroughTheLoader) {
    Fill(1, 700, 0, 0, false);
    // Values 1 to 254 avoid the 0 and 255 markers, so the loader keeps them unchanged.
    for (std::size_t i = 0; i < 700; ++i)
        state.SampleData[1][i] = static_cast<std::uint8_t>(i % 254 + 1);
    const core::ByteBuffer saved = state.SampleData[1];
    const core::ByteBuffer track = state.ServoTrack;
    Save(1, {dir / "loop.wav"});

    state.SampleData[1].assign(3, 0);
    state.Slots[1] = {};
    state.ServoTrack.assign(4096, 127);
    SampleImport importer(state, dialogs, fs, {});
    dialogs.OpenAnswers.push_back(dir / "loop.wav");
    importer.LoadPhase(1, 1);
    // The slot's bytes come back; the hidden bytes behind its end byte were never saved.
    ASSERT_EQ(state.Slots[1].TotalLen, 701);
    EXPECT_EQ(Bytes(state.SampleData[1].begin(), state.SampleData[1].begin() + 701),
              Bytes(saved.begin(), saved.begin() + 701));
    EXPECT_EQ(state.ServoTrack, track);
    EXPECT_TRUE(state.Slots[1].TrackFromFile);
}

TEST_F(SampleExportTest, WriteFailureEndsTheSaveWithTheReason) {
    Fill(3, 100, 50, 60, true);
    state.Slots[3].Phase1File = "/old/one.raw";
    fs.failPath = dir / "two.wav";
    fs.stage = Stage::Write;
    fs.error = ENOSPC;
    // Past the 44-byte header, so the failure comes part way through the sample data.
    fs.limit = 60;  // inside the data, after the header
    Save(3, {dir / "one.raw", dir / "two.wav", dir / "three.raw"});
    ASSERT_EQ(dialogs.Shown.size(), 1u);
    EXPECT_NE(dialogs.Shown[0].Text.find(dir / "two.wav"), std::string::npos);
    EXPECT_NE(dialogs.Shown[0].Text.find("(na disku není místo)"), std::string::npos)
        << dialogs.Shown[0].Text;
    // Phase 1 was written in full, yet neither path is stored in the slot, and no file of the
    // failed phase remains.
    EXPECT_EQ(dialogs.SaveAsked.size(), 2u) << "phase 3 is not offered after the failure";
    // Phase 1 was saved whole and stays on the disk, but the failed save changes nothing in
    // the slot, so the captions are not refreshed either.
    EXPECT_EQ(TempDir::Read(dir / "one.raw"), Bytes(100, 11));
    EXPECT_EQ(state.Slots[3].Phase1File, "/old/one.raw");
    EXPECT_EQ(state.Slots[3].Phase2File, "");
    EXPECT_EQ(status.SimpleText(), texts::Speicher1);
    EXPECT_EQ(captions, 0);
    EXPECT_EQ(dir.Names(), (std::vector<std::string>{"one.raw"}));
}

// A failed save of phase 1 of A1 or of its servo file, at each step of the save. Old files
// of both names stand in the folder before the save.
struct FailedSaveCase {
    const char* name;
    const char* chosen;   // the name given in the save dialog
    const char* failing;  // the file whose save fails; empty: none is made to fail
    Stage stage;
    int error;
    bool sampleSaved;  // the sample file was replaced before the failure
};

class FailedSave : public SampleExportTest, public testing::WithParamInterface<FailedSaveCase> {};

TEST_P(FailedSave, IsReportedAndKeepsTheOldFilesAndTheSlot) {
    const auto& c = GetParam();
    Fill(1, 300, 0, 0, false);
    state.Slots[1].Phase1File = "/old/place/tune.raw";
    const Bytes oldSample(5000, 77), oldTrack(1000, 88);
    dir.Write("a.wav", oldSample);
    dir.Write("a.srv", oldTrack);
    // An empty failing name leaves failPath unset, so only a real error from the disk can fail the
    // save.
    if (*c.failing) fs.failPath = dir / c.failing;
    fs.stage = c.stage;
    fs.error = c.error;
    fs.limit = 100;
    Save(1, {dir / c.chosen});

    ASSERT_EQ(dialogs.Shown.size(), 1u);
    const std::string& text = dialogs.Shown[0].Text;
    // The message starts with the error text, the errno number and a space.
    EXPECT_EQ(text.rfind(std::string(texts::Fehler1) + " " + std::to_string(c.error) + " ", 0), 0u)
        << text;
    // The error in Czech words, whatever the machine's locale.
    const std::map<int, std::string> words = {{ENOENT, "(soubor nebo složka neexistuje)"},
                                              {EACCES, "(přístup odepřen)"},
                                              {ENOSPC, "(na disku není místo)"},
                                              {EIO, "(chyba čtení nebo zápisu)"}};
    EXPECT_NE(text.find(words.at(c.error)), std::string::npos) << text;
    EXPECT_EQ(dialogs.Shown[0].Caption, "Chyba       ");
    EXPECT_EQ(status.SimpleText(), texts::Speicher1);
    EXPECT_EQ(captions, 0);
    EXPECT_EQ(state.Slots[1].Phase1File, "/old/place/tune.raw");

    // When the servo file fails, the sample was already renamed into place, so a.wav holds the new
    // header and 300 samples while a.srv keeps its old bytes.
    if (c.sampleSaved) {
        const Bytes wav = TempDir::Read(dir / "a.wav");
        ASSERT_EQ(wav.size(), 44u + 300);
        EXPECT_EQ(Bytes(wav.begin() + 44, wav.end()), Bytes(300, 11));
    } else {
        EXPECT_EQ(TempDir::Read(dir / "a.wav"), oldSample);
    }
    EXPECT_EQ(TempDir::Read(dir / "a.srv"), oldTrack);
    // No temporary file is left behind.
    EXPECT_EQ(dir.Names(), (std::vector<std::string>{"a.srv", "a.wav"}));
}

INSTANTIATE_TEST_SUITE_P(
    Steps, FailedSave,
    testing::Values(
        // The folder of the chosen name does not exist: a real failed create, nothing injected.
        FailedSaveCase{"missingFolder", "gone/a.wav", "", Stage::None, ENOENT, false},
        FailedSaveCase{"sampleCreate", "a.wav", "a.wav", Stage::Create, EACCES, false},
        FailedSaveCase{"sampleWrite", "a.wav", "a.wav", Stage::Write, ENOSPC, false},
        FailedSaveCase{"sampleSync", "a.wav", "a.wav", Stage::Sync, EIO, false},
        FailedSaveCase{"sampleRename", "a.wav", "a.wav", Stage::Rename, EIO, false},
        FailedSaveCase{"servoCreate", "a.wav", "a.srv", Stage::Create, EACCES, true},
        FailedSaveCase{"servoWrite", "a.wav", "a.srv", Stage::Write, EIO, true},
        FailedSaveCase{"servoSync", "a.wav", "a.srv", Stage::Sync, ENOSPC, true},
        FailedSaveCase{"servoRename", "a.wav", "a.srv", Stage::Rename, EIO, true}),
    [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

TEST_F(SampleExportTest, ReplacingKeepsPermissionsAndWritesThroughLinks) {
    Fill(3, 10, 0, 0, false);
    const std::string real = dir.Write("real.raw", Bytes(3, 1));
    ::chmod(real.c_str(), 0640);
    std::filesystem::create_symlink(real, dir / "link.raw");
    Save(3, {dir / "link.raw"});
    EXPECT_TRUE(dialogs.Shown.empty());
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "link.raw"));
    // The link stays a link and the new bytes land in the file it points to, with its mode
    // unchanged.
    EXPECT_EQ(TempDir::Read(real), Bytes(10, 11));
    EXPECT_EQ(std::filesystem::status(real).permissions(), std::filesystem::perms::owner_read |
                                                               std::filesystem::perms::owner_write |
                                                               std::filesystem::perms::group_read);
    EXPECT_EQ(dir.Names(), (std::vector<std::string>{"link.raw", "real.raw"}));
}

// A name that leads to a pipe, a directory or a socket is refused; a pipe must neither block
// the save (nobody reads it) nor be replaced by a file.
struct OddTargetCase {
    const char* name;
    int slot;
    const char* chosen;
    const char* odd;  // the name made odd
    enum Kind { Pipe, Folder, Socket } kind;
};

class OddTarget : public SampleExportTest, public testing::WithParamInterface<OddTargetCase> {};

TEST_P(OddTarget, IsRefusedWithoutWaiting) {
    const auto& c = GetParam();
    Fill(c.slot, 300, 0, 0, false);
    const std::string odd = dir / c.odd;
    int sock = -1;
    if (c.kind == OddTargetCase::Pipe) dir.Fifo(c.odd);
    if (c.kind == OddTargetCase::Folder) std::filesystem::create_directory(odd);
    if (c.kind == OddTargetCase::Socket) {
        // Binding an AF_UNIX socket creates a socket file at the path; strncpy leaves room for the
        // terminating zero in sun_path.
        sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::strncpy(addr.sun_path, odd.c_str(), sizeof addr.sun_path - 1);
        ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    }
    // FinishesWithoutWaitingOn is given a fifo in every case; kinds other than the pipe get a
    // separate fifo named unused.
    const std::string fifo = c.kind == OddTargetCase::Pipe ? odd : dir.Fifo("unused");
    EXPECT_TRUE(FinishesWithoutWaitingOn(fifo, [&] { Save(c.slot, {dir / c.chosen}); }));
    if (sock >= 0) ::close(sock);

    ASSERT_EQ(dialogs.Shown.size(), 1u);
    // The message is Datei2, a space and the odd path.
    EXPECT_EQ(dialogs.Shown[0].Text, std::string(texts::Datei2) + " " + odd);
    EXPECT_EQ(status.SimpleText(), texts::Speicher1);
    EXPECT_EQ(captions, 0);
    // Even when the odd name is A1's servo file, the slot keeps no phase 1 path.
    EXPECT_EQ(state.Slots[c.slot].Phase1File, "");
    if (c.kind == OddTargetCase::Pipe) {
        EXPECT_EQ(std::filesystem::status(odd).type(), std::filesystem::file_type::fifo);
        EXPECT_TRUE(NoReaderOn(odd));
    }
    if (c.kind == OddTargetCase::Folder) {
        // Refusing a folder must not leave a temporary file inside it.
        EXPECT_TRUE(std::filesystem::is_empty(odd));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, OddTarget,
    testing::Values(OddTargetCase{"pipeAsSample", 3, "p.raw", "p.raw", OddTargetCase::Pipe},
                    OddTargetCase{"pipeAsServoFile", 1, "a.wav", "a.srv", OddTargetCase::Pipe},
                    OddTargetCase{"folder", 2, "d.wav", "d.wav", OddTargetCase::Folder},
                    OddTargetCase{"socket", 4, "s.pcm", "s.pcm", OddTargetCase::Socket}),
    [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

TEST(SelectedSaveExt, TakesTheFirstPatternOfTheSelectedEntry) {
    const std::string filter = std::string(texts::Filt1) + " (*.wav;*.raw;*.pcm)|*.wav;*.raw;*.pcm";
    // The first pattern after the bar gives the extension; an empty filter gives an empty one.
    EXPECT_EQ(SampleExport::SelectedSaveExt(filter), ".wav");
    EXPECT_EQ(SampleExport::SelectedSaveExt(""), "");
}

}  // namespace
}  // namespace files
