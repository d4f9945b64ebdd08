#include "files/SampleExport.h"

#include <gtest/gtest.h>

#include <cstring>

#include "TempDir.h"
#include "core/MessageTexts.h"
#include "files/SampleImport.h"
#include "platform/ScriptedDialogs.h"

namespace files {
namespace {

using Bytes = std::vector<std::uint8_t>;
using testing_support::TempDir;
namespace texts = core::texts;

// Writes fail with ENOSPC once `limit` bytes went to the file named `failPath`; creating
// the file named `failCreate` fails with EACCES.
class FullDisk : public FileSystem {
public:
    int Create(const std::string& path, int& fd) override {
        if (path == failCreate) return EACCES;
        const int err = FileSystem::Create(path, fd);
        if (err == 0 && path == failPath) failFd = fd;
        return err;
    }
    int Write(int fd, const void* buffer, std::size_t n, std::size_t& written) override {
        if (fd == failFd) {
            if (sent >= limit) return ENOSPC;
            n = std::min(n, limit - sent);
        }
        const int err = FileSystem::Write(fd, buffer, n, written);
        if (fd == failFd) sent += written;
        return err;
    }
    std::string failPath, failCreate;
    int failFd = -1;
    std::size_t limit = 0, sent = 0;
};

class SampleExportTest : public testing::Test {
protected:
    SampleExportTest() {
        for (int s = 1; s <= core::SlotCount; ++s)
            state.SampleData[s].assign(3, 0);
        state.ServoTrack.assign(4096, 127);
        for (std::size_t i = 0; i < 4096; ++i)
            state.ServoTrack[i] = static_cast<std::uint8_t>(i % 200 + 2);
    }
    // Fills a slot: phases of the given lengths with values 11, 22, 33.
    void Fill(int slot, int p1, int p2, int p3, bool three) {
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
        for (const auto& a : answers)
            dialogs.SaveAnswers.push_back(a);
        exporter.SaveSlot(slot);
    }

    TempDir dir;
    core::ProgramState state;
    platform::ScriptedDialogs dialogs;
    FullDisk fs;
    platform::StatusBar status{"Status", nullptr, {}};
    int captions = 0;
    SampleExport exporter{state, dialogs, fs, status, ExportHooks{nullptr, [this] { ++captions; }}};
};

TEST_F(SampleExportTest, NamesDecideTheHeader) {
    Fill(3, 5, 6, 7, true);
    state.Slots[3].Rate8k = true;
    Save(3, {dir / "bell", dir / "BELL.WAV", dir / "x.raw"});
    const Bytes wav = TempDir::Read(dir / "bell.wav");
    ASSERT_EQ(wav.size(), 44u + 5);
    EXPECT_EQ(wav[24] | wav[25] << 8, 7812);
    EXPECT_EQ(Bytes(wav.begin() + 44, wav.end()), Bytes(5, 11));
    EXPECT_EQ(TempDir::Read(dir / "BELL.WAV"), Bytes(6, 22));
    EXPECT_EQ(TempDir::Read(dir / "x.raw"), Bytes(7, 33));
    EXPECT_EQ(state.Slots[3].Phase1File, dir / "bell.wav");
    EXPECT_EQ(state.Slots[3].Phase3File, dir / "x.raw");
    EXPECT_EQ(status.SimpleText(), texts::Ok1);
    EXPECT_EQ(captions, 1);
    // B1 writes no servo file.
    EXPECT_FALSE(std::filesystem::exists(dir / "bell.srv"));
    ASSERT_EQ(dialogs.SaveAsked.size(), 3u);
    EXPECT_EQ(dialogs.SaveAsked[0].Title, texts::Speicher2);
    EXPECT_EQ(dialogs.SaveAsked[0].FileName, "Phase_1");
    EXPECT_EQ(dialogs.SaveAsked[2].Title, texts::SpeicherePhase31);
}

TEST_F(SampleExportTest, EmptyPhasesOpenNoDialog) {
    Fill(2, 4, 0, 3, true);
    Save(2, {std::nullopt, std::nullopt});
    ASSERT_EQ(dialogs.SaveAsked.size(), 2u);
    EXPECT_EQ(dialogs.SaveAsked[1].Title, texts::SpeicherePhase31);

    dialogs.SaveAsked.clear();
    exporter.SaveSlot(4);  // empty one-phase slot
    EXPECT_TRUE(dialogs.SaveAsked.empty());
    EXPECT_EQ(status.SimpleText(), texts::Ok1);
}

TEST_F(SampleExportTest, A1WritesTheServoFileBesidePhase1) {
    Fill(1, 300, 0, 0, false);
    state.Slots[1].Phase1File = "/old/place/tune.raw";
    Save(1, {dir / "a.b.wav"});
    EXPECT_EQ(dialogs.SaveAsked[0].FileName, "tune.raw");
    EXPECT_EQ(TempDir::Read(dir / "a.srv"), state.ServoTrack);

    // The servo file is written even when the sample file cannot be created, silently.
    fs.failCreate = dir / "b.wav";
    state.ServoTrack[7] = 250;
    Save(1, {dir / "b.wav"});
    EXPECT_FALSE(std::filesystem::exists(dir / "b.wav"));
    EXPECT_EQ(TempDir::Read(dir / "b.srv"), state.ServoTrack);
    EXPECT_EQ(state.Slots[1].Phase1File, dir / "a.b.wav");
    EXPECT_TRUE(dialogs.Shown.empty());
    EXPECT_EQ(status.SimpleText(), texts::Ok1);

    // A servo file that cannot be created is skipped without a word.
    fs.failCreate = dir / "c.srv";
    Save(1, {dir / "c.raw"});
    EXPECT_EQ(TempDir::Read(dir / "c.raw"), Bytes(300, 11));
    EXPECT_FALSE(std::filesystem::exists(dir / "c.srv"));
    EXPECT_TRUE(dialogs.Shown.empty());
    EXPECT_EQ(state.Slots[1].Phase1File, dir / "c.raw");
}

TEST_F(SampleExportTest, PhaseOneNamedLikeItsServoFileKeepsTheSample) {
    // bell.srv is both the chosen sample name and its servo file name: the track must not
    // overwrite the sample just saved.
    Fill(1, 300, 0, 0, false);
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
    fs.failPath = dir / "two.wav";
    fs.limit = 60;  // inside the data, after the header
    Save(3, {dir / "one.raw", dir / "two.wav", dir / "three.raw"});
    ASSERT_EQ(dialogs.Shown.size(), 1u);
    EXPECT_NE(dialogs.Shown[0].Text.find(dir / "two.wav"), std::string::npos);
    EXPECT_NE(dialogs.Shown[0].Text.find(std::strerror(ENOSPC)), std::string::npos);
    EXPECT_EQ(dialogs.SaveAsked.size(), 2u) << "phase 3 is not offered after the failure";
    EXPECT_EQ(state.Slots[3].Phase1File, dir / "one.raw");
    EXPECT_EQ(state.Slots[3].Phase2File, "");
    EXPECT_EQ(status.SimpleText(), texts::Speicher1);
    EXPECT_EQ(captions, 1);
}

TEST(SelectedSaveExt, TakesTheFirstPatternOfTheSelectedEntry) {
    const std::string filter = std::string(texts::Filt1) + " (*.wav;*.raw;*.pcm)|*.wav;*.raw;*.pcm";
    EXPECT_EQ(SampleExport::SelectedSaveExt(filter), ".wav");
    EXPECT_EQ(SampleExport::SelectedSaveExt(""), "");
}

}  // namespace
}  // namespace files
