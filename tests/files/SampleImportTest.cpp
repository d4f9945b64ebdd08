#include "files/SampleImport.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>

#include <cstring>
#include <filesystem>
#include <map>

#include "TempDir.h"
#include "core/MessageTexts.h"
#include "files/WavHeader.h"
#include "platform/ScriptedDialogs.h"

namespace files {
namespace {

using Bytes = std::vector<std::uint8_t>;
using testing_support::FinishesWithoutWaitingOn;
using testing_support::NoReaderOn;
using testing_support::TempDir;
namespace texts = core::texts;

Bytes Wav(const Bytes& data, std::uint32_t claimed, void (*edit)(Bytes&) = nullptr) {
    const auto h = MakeWavHeader(claimed, false);
    Bytes out(h.begin(), h.end());
    if (edit) edit(out);
    out.insert(out.end(), data.begin(), data.end());
    return out;
}
Bytes Wav(const Bytes& data) {
    return Wav(data, static_cast<std::uint32_t>(data.size()));
}

// Real files, with failures injected by path: a read of `failRead` fails with EIO after
// `failAfter` bytes, an open of `failOpen` fails with EACCES, and the size of `stale` reads
// as `staleSize` (a file that changed after its size was taken). Counts open descriptors.
class FaultyFiles : public FileSystem {
public:
    int Size(int fd, std::int64_t& size) override {
        const int err = FileSystem::Size(fd, size);
        if (paths[fd] == stale) size = staleSize;
        return err;
    }
    int OpenRead(const std::string& path, int& fd) override {
        if (path == failOpen) return EACCES;
        const int err = FileSystem::OpenRead(path, fd);
        if (err == 0) paths[fd] = path, ++open;
        return err;
    }
    int Read(int fd, void* buffer, std::size_t n, std::size_t& got) override {
        if (paths[fd] == failRead) {
            if (readSoFar >= failAfter) return EIO;
            n = std::min(n, failAfter - readSoFar);
        }
        const int err = FileSystem::Read(fd, buffer, n, got);
        if (paths[fd] == failRead) readSoFar += got;
        return err;
    }
    int Close(int fd) override {
        --open;
        paths.erase(fd);
        return FileSystem::Close(fd);
    }
    std::string failOpen, failRead;
    std::size_t failAfter = 0, readSoFar = 0;
    std::string stale;
    std::int64_t staleSize = 0;
    std::map<int, std::string> paths;
    int open = 0;
};

class SampleImportTest : public testing::Test {
protected:
    SampleImportTest() {
        for (int s = 1; s <= core::SlotCount; ++s) {
            state.SampleData[s].assign(3, 0);
            state.Slots[s].Used = true;
        }
        state.ServoTrack.assign(4096, 127);
    }

    void Load(int slot, int phase, const std::string& path) {
        dialogs.OpenAnswers.push_back(path);
        import.LoadPhase(slot, phase);
    }
    // A three-phase A1 of 10, 20 and 30 bytes, loaded through the importer itself.
    void FillA1() {
        state.Slots[1].ThreePhase = true;
        Load(1, 1, dir.Write("p1.raw", Bytes(10, 10)));
        Load(1, 2, dir.Write("p2.raw", Bytes(20, 20)));
        Load(1, 3, dir.Write("p3.raw", Bytes(30, 30)));
        calls.clear();
        dialogs.Shown.clear();
    }
    std::string LastMessage() const {
        return dialogs.Shown.empty() ? "" : dialogs.Shown.back().Text;
    }

    TempDir dir;
    core::ProgramState state;
    platform::ScriptedDialogs dialogs;
    FaultyFiles fs;
    std::vector<std::string> calls;
    SampleImport import{
        state, dialogs, fs,
        ImportHooks{[this] { calls.push_back("stop"); },
                    [this](int s) { calls.push_back("apply" + std::to_string(s)); },
                    [this](int s) { calls.push_back("points" + std::to_string(s)); }}};
};

TEST_F(SampleImportTest, RawIntoA1ConvertsSplicesAndRefreshes) {
    const auto path = dir.Write("tune.raw", {0, 255, 128, 1, 254});
    Load(1, 1, path);
    EXPECT_EQ(state.SampleData[1], (Bytes{1, 254, 128, 1, 254, 0, 0, 0}));
    const auto& a1 = state.Slots[1];
    EXPECT_EQ(a1.Phase1Len, 5);
    EXPECT_EQ(a1.TotalLen, 6);
    EXPECT_EQ(a1.Phase1File, path);
    EXPECT_TRUE(a1.Modified);
    EXPECT_TRUE(dialogs.Shown.empty());
    EXPECT_EQ(calls, (std::vector<std::string>{"stop", "apply1", "points1"}));
    ASSERT_EQ(dialogs.OpenAsked.size(), 1u);
    EXPECT_EQ(dialogs.OpenAsked[0].Title, texts::Phase1);
    EXPECT_EQ(dialogs.OpenAsked[0].Filter,
              std::string(texts::Filt1) + " (*.wav;*.raw;*.pcm)|*.wav;*.raw;*.pcm");
    EXPECT_EQ(dialogs.OpenAsked[0].DefaultExt, "sam");
    EXPECT_EQ(fs.open, 0);
}

TEST_F(SampleImportTest, WavIntoPhase2OfB1) {
    FillA1();
    state.Slots[3].ThreePhase = true;
    Load(3, 2, dir.Write("x.wav", Wav({5, 6, 7})));
    EXPECT_EQ(state.SampleData[3], (Bytes{255, 5, 6, 7, 255, 0}));
    EXPECT_EQ(state.Slots[3].Phase2Len, 3);
    EXPECT_EQ(state.Slots[3].TotalLen, 6);
    EXPECT_EQ(dialogs.OpenAsked.back().Title, texts::Phase2);
    // Only A1 and A2 turn the track back into points.
    EXPECT_EQ(calls, (std::vector<std::string>{"stop", "apply3"}));
}

TEST_F(SampleImportTest, CancelChangesNothing) {
    FillA1();
    import.LoadPhase(1, 1);  // no answer queued: cancel
    EXPECT_EQ(state.Slots[1].Phase1Len, 10);
    EXPECT_EQ(calls, std::vector<std::string>{"stop"});
}

struct RefusalCase {
    const char* name;
    const char* file;
    Bytes content;
    std::string message;  // empty: no message
    bool platformBox;
};

Bytes Cut(Bytes b, std::size_t n) {
    b.resize(n);
    return b;
}

Bytes Edited(void (*edit)(Bytes&)) {
    return Wav(Bytes(10, 9), 10, edit);
}

class ImportRefusal : public SampleImportTest, public testing::WithParamInterface<RefusalCase> {};

TEST_P(ImportRefusal, ShowsItsMessageAndLeavesTheSlotAlone) {
    FillA1();
    state.MemorySize = 768 + 63 + 40000;  // A1 uses 63
    const core::ByteBuffer before = state.SampleData[1];
    const auto& c = GetParam();
    std::string path = dir / c.file;
    if (!c.content.empty() || std::string(c.name) == "emptyRaw")
        path = dir.Write(c.file, c.content);
    Load(1, 2, path);

    const auto& a1 = state.Slots[1];
    EXPECT_EQ(state.SampleData[1], before);
    EXPECT_EQ(a1.Phase2Len, 20);
    EXPECT_EQ(a1.TotalLen, 63);
    EXPECT_EQ(a1.Phase2File, dir / "p2.raw");
    EXPECT_EQ(calls, std::vector<std::string>{"stop"});
    EXPECT_EQ(fs.open, 0) << "the file must be closed";
    if (c.message.empty()) {
        EXPECT_TRUE(dialogs.Shown.empty());
    } else {
        ASSERT_EQ(dialogs.Shown.size(), 1u);
        EXPECT_EQ(dialogs.Shown[0].Text, c.message);
        EXPECT_EQ(dialogs.Shown[0].Caption, c.platformBox ? "Fehler" : "Chyba       ");
    }

    // The same load as a function says so: failed with the message's words, or, with nothing
    // in the file, nothing done and nothing wrong.
    const core::Outcome again = import.LoadPhaseFile(1, 2, path);
    EXPECT_FALSE(again.Done());
    EXPECT_EQ(again.Failed(), !c.message.empty());
    EXPECT_EQ(again.Problem, c.message);
    EXPECT_EQ(state.SampleData[1], before);
}

const std::string kIo = std::string(texts::Fehler1) + " ";
// The error's number and its Czech words, whatever the machine's locale.
const std::string kNoFile = kIo + "2 (soubor nebo složka neexistuje)";
const std::string kReadError = kIo + "5 (chyba čtení nebo zápisu)";

INSTANTIATE_TEST_SUITE_P(
    Cases, ImportRefusal,
    testing::Values(
        RefusalCase{"upperExt", "TUNE.WAV", Wav({1}), std::string(texts::Datei1), false},
        RefusalCase{"otherExt", "tune.mp3", {1}, std::string(texts::Datei1), false},
        RefusalCase{"missing", "gone.raw", {}, kNoFile, false},
        RefusalCase{"notWave", "a.wav", Bytes(100, 'x'), std::string(texts::Wave1), true},
        RefusalCase{"float", "a.wav", Edited([](Bytes& h) { h[20] = 3; }), std::string(texts::PCM1),
                    false},
        RefusalCase{"stereo", "a.wav", Edited([](Bytes& h) { h[22] = 2; }),
                    std::string(texts::Mono1), false},
        RefusalCase{"rate", "a.wav",
                    Edited([](Bytes& h) { h[24] = 0x44, h[25] = 0xAC, h[26] = 1; }),
                    std::string(texts::Rate1) + " 44100Sps!", false},
        RefusalCase{"bits", "a.wav", Edited([](Bytes& h) { h[34] = 16; }), std::string(texts::Bit1),
                    false},
        RefusalCase{"noData", "a.wav", Edited([](Bytes& h) { h[36] = 'L'; }),
                    std::string(texts::Bit1), false},
        RefusalCase{"shortHeader", "a.wav", Cut(Wav({}), 30), kReadError, false},
        RefusalCase{"dataBeyondFile", "a.wav", Wav(Bytes(10, 9), 11), kReadError, false},
        // A 4 GB claim is refused by the memory check before anything is allocated.
        RefusalCase{"hugeClaim", "a.wav", Wav(Bytes(10, 9), 0xFFFFFFFFu),
                    std::string(texts::Flash1), false},
        RefusalCase{"tooBig", "a.pcm", Bytes(40021, 9), std::string(texts::Flash1), false},
        RefusalCase{"emptyRaw", "a.raw", {}, "", false},
        RefusalCase{"emptyWav", "a.wav", Wav({}), "", false}),
    [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

TEST_F(SampleImportTest, MemoryLimitIsInclusive) {
    FillA1();
    // 768 + 63 - 20 + L must not exceed the memory. With pages of 256 bytes the four slots
    // still get their pages (A1 within 0..255, the others from 256, 512 and 768).
    state.MemorySize = 768 + 63 - 20 + 100;
    state.PageSize = 256;
    Load(1, 2, dir.Write("ok.raw", Bytes(100, 9)));
    EXPECT_EQ(state.Slots[1].Phase2Len, 100);
    Load(1, 2, dir.Write("big.raw", Bytes(101, 9)));
    EXPECT_EQ(LastMessage(), texts::Flash1);
    EXPECT_EQ(state.Slots[1].Phase2Len, 100);
}

TEST_F(SampleImportTest, ALoadThatAWriteCouldNotPlaceOnItsPagesIsRefused) {
    // 1 MiB in 4096-byte pages: A2, B1 and B2 need a page each, so A1 (values and end
    // marker) keeps to pages 0..252: 253 × 4096 - 1 bytes of it, 1,036,286 values.
    const std::string big = dir.Write("big.raw", Bytes(1036286, 9));
    Load(1, 1, dir.Write("bigger.raw", Bytes(1036287, 9)));
    EXPECT_EQ(LastMessage(), texts::Flash1);
    EXPECT_EQ(state.Slots[1].Phase1Len, 0);
    Load(1, 1, big);
    ASSERT_EQ(state.Slots[1].Phase1Len, 1036286);
    // B1 from 1,040,384: counted in bytes 4096 values fit beside A1, but B2 would then start
    // past the memory; 4094 values and the end marker leave B2 its page.
    dialogs.Shown.clear();
    Load(3, 1, dir.Write("page.raw", Bytes(4096, 9)));
    EXPECT_EQ(LastMessage(), texts::Flash1);
    EXPECT_EQ(state.Slots[3].Phase1Len, 0);
    Load(3, 1, dir.Write("lesspage.raw", Bytes(4094, 9)));
    EXPECT_EQ(state.Slots[3].Phase1Len, 4094);

    // The other way round: B1 first, then an A1 that would push B2 out. B1's 4095 values
    // and end marker fill its page, so B2 starts two pages after B1.
    dialogs.Shown.clear();
    state.Slots[1] = {};
    state.Slots[1].Used = true;
    state.Slots[3] = {};
    state.Slots[3].Used = true;
    Load(3, 1, dir.Write("small.raw", Bytes(4095, 9)));
    ASSERT_EQ(state.Slots[3].Phase1Len, 4095);
    Load(1, 1, big);
    EXPECT_EQ(LastMessage(), texts::Flash1);
    EXPECT_EQ(state.Slots[1].Phase1Len, 0);
    // What a write can place is still taken.
    Load(1, 1, dir.Write("fits.raw", Bytes(4096 * 250, 9)));
    EXPECT_EQ(state.Slots[1].Phase1Len, 4096 * 250);
}

TEST_F(SampleImportTest, ReadFailureMidwayKeepsTheSlotAndShowsTheErrorNumber) {
    FillA1();
    const core::ByteBuffer before = state.SampleData[1];
    fs.failRead = dir.Write("bad.raw", Bytes(5000, 9));
    fs.failAfter = 1000;
    Load(1, 1, fs.failRead);
    EXPECT_EQ(LastMessage(), kReadError);
    EXPECT_EQ(state.SampleData[1], before);
    EXPECT_EQ(state.Slots[1].Phase1Len, 10);
    EXPECT_EQ(fs.open, 0);
}

// Names that lead to a pipe, a device, a directory or a socket are refused with a message;
// a pipe must not block the load whether or not anybody writes to it.
struct OddFileCase {
    const char* name;
    const char* file;
    enum Kind { Pipe, PipeWithWriter, Device, Folder, Socket } kind;
};

class OddFile : public SampleImportTest, public testing::WithParamInterface<OddFileCase> {
protected:
    // Makes the odd file of the case under `file` and returns its path.
    std::string Make(const OddFileCase& c, const char* file) {
        const std::string path = dir / file;
        switch (c.kind) {
            case OddFileCase::Pipe:
                dir.Fifo(file);
                break;
            case OddFileCase::PipeWithWriter:
                dir.Fifo(file);
                // A writer that keeps the pipe open and sends nothing: a blocking read waits.
                reader = ::open(path.c_str(), O_RDONLY | O_NONBLOCK);
                writer = ::open(path.c_str(), O_WRONLY | O_NONBLOCK);
                break;
            case OddFileCase::Device:
                std::filesystem::create_symlink("/dev/null", path);
                break;
            case OddFileCase::Folder:
                std::filesystem::create_directory(path);
                break;
            case OddFileCase::Socket: {
                sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
                sockaddr_un addr{};
                addr.sun_family = AF_UNIX;
                std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
                EXPECT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
                break;
            }
        }
        return path;
    }
    ~OddFile() override {
        for (int fd : {reader, writer, sock})
            if (fd >= 0) ::close(fd);
    }
    bool IsPipe() const {
        return GetParam().kind == OddFileCase::Pipe ||
               GetParam().kind == OddFileCase::PipeWithWriter;
    }
    int reader = -1, writer = -1, sock = -1;
};

TEST_P(OddFile, ChosenAsSampleIsRefusedAndTheSlotStays) {
    FillA1();
    const core::ByteBuffer before = state.SampleData[1];
    const std::string path = Make(GetParam(), GetParam().file);
    const std::string fifo = IsPipe() ? path : dir.Fifo("unused");
    EXPECT_TRUE(FinishesWithoutWaitingOn(fifo, [&] { Load(1, 2, path); }));

    ASSERT_EQ(dialogs.Shown.size(), 1u);
    EXPECT_EQ(dialogs.Shown[0].Text, std::string(texts::Datei2) + " " + path);
    EXPECT_EQ(dialogs.Shown[0].Caption, "Chyba       ");
    EXPECT_EQ(state.SampleData[1], before);
    EXPECT_EQ(state.Slots[1].Phase2Len, 20);
    EXPECT_EQ(state.Slots[1].Phase2File, dir / "p2.raw");
    EXPECT_EQ(calls, std::vector<std::string>{"stop"});
    EXPECT_EQ(fs.open, 0);
    if (GetParam().kind == OddFileCase::Pipe) {
        EXPECT_TRUE(NoReaderOn(path));
    }
}

TEST_P(OddFile, BesideASampleIsRefusedLikeAnUnreadableServoFile) {
    const std::string path = Make(GetParam(), "bell.srv");
    const std::string fifo = IsPipe() ? path : dir.Fifo("unused");
    const std::string sample = dir.Write("bell.wav", Wav(Bytes(10, 9)));
    EXPECT_TRUE(FinishesWithoutWaitingOn(fifo, [&] { Load(1, 1, sample); }));

    ASSERT_EQ(dialogs.Shown.size(), 1u);
    EXPECT_EQ(dialogs.Shown[0].Text, std::string(texts::Datei2) + " " + path);
    EXPECT_EQ(state.Slots[1].Phase1Len, 10);
    EXPECT_EQ(state.Slots[1].Phase1File, sample);
    EXPECT_FALSE(state.Slots[1].TrackFromFile);
    EXPECT_EQ(state.ServoTrack, Bytes(4096, 127));
    EXPECT_EQ(calls, (std::vector<std::string>{"stop", "apply1", "points1"}));
    EXPECT_EQ(fs.open, 0);
}

// The one reader of servo files, which the command line's --servo uses too.
TEST_P(OddFile, IsNoServoFileAndItsReadWaitsForNothing) {
    const std::string path = Make(GetParam(), "odd.srv");
    const std::string fifo = IsPipe() ? path : dir.Fifo("unused");
    ServoFileRead read;
    EXPECT_TRUE(FinishesWithoutWaitingOn(fifo, [&] { read = ReadServoFile(fs, path); }));
    EXPECT_EQ(read.Error, NotRegularFile);
    EXPECT_TRUE(read.Values.empty());
    EXPECT_EQ(fs.open, 0);
}

INSTANTIATE_TEST_SUITE_P(Kinds, OddFile,
                         testing::Values(OddFileCase{"pipe", "p.raw", OddFileCase::Pipe},
                                         OddFileCase{"pipeWithSilentWriter", "p.wav",
                                                     OddFileCase::PipeWithWriter},
                                         OddFileCase{"device", "null.raw", OddFileCase::Device},
                                         OddFileCase{"folder", "d.wav", OddFileCase::Folder},
                                         OddFileCase{"socket", "s.pcm", OddFileCase::Socket}),
                         [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

class ServoFileStep : public SampleImportTest {
protected:
    ServoFileStep() { state.ServoTrack.assign(4096, 127); }
};

TEST_F(ServoFileStep, A1ReadsTheTrackCutAtTheFirstDot) {
    dir.Write("a.srv", {10, 20, 30});
    Load(1, 1, dir.Write("a.b.c.wav", Wav(Bytes(10, 9))));
    EXPECT_EQ(state.ServoTrack[0], 10);
    EXPECT_EQ(state.ServoTrack[2], 30);
    EXPECT_EQ(state.ServoTrack[3], 127);
    EXPECT_TRUE(state.Slots[1].TrackFromFile);

    // A later sample without a servo file leaves the loaded track in force.
    Load(1, 1, dir.Write("other.raw", Bytes(10, 9)));
    EXPECT_TRUE(state.Slots[1].TrackFromFile);
    EXPECT_EQ(state.ServoTrack[0], 10);
}

TEST_F(ServoFileStep, ALongFileIsReadWholeUpToTheLargestModule) {
    // A file saved with an A1 of a module larger than 1 MiB holds more entries than the
    // track starts with: every one of them is A1's. A file longer than the 65536 blocks of
    // the largest module is read as far as those.
    for (const std::size_t length : {std::size_t{5000}, std::size_t{70000}}) {
        Bytes srv(length);
        for (std::size_t i = 0; i < srv.size(); ++i)
            srv[i] = static_cast<std::uint8_t>(i % 251);
        dir.Write("bell.srv", srv);
        state.ServoTrack.assign(4096, 127);
        Load(1, 1, dir.Write("bell.raw", Bytes(10, 9)));
        EXPECT_EQ(state.ServoTrack, Bytes(srv.begin(), srv.begin() + std::min<std::ptrdiff_t>(
                                                                         std::ssize(srv), 65536)))
            << length;
    }
}

TEST_F(ServoFileStep, TheReaderTakesWhatTheFileHoldsUpToTheLongestTrackOrSaysWhyNot) {
    struct Case {
        std::size_t Length;
        std::size_t Kept;
    };
    // The longest track: one value per 256-byte block of a 16 MiB module.
    for (const Case c : {Case{0, 0}, Case{3, 3}, Case{65536, 65536}, Case{70000, 65536}}) {
        Bytes srv(c.Length);
        for (std::size_t i = 0; i < srv.size(); ++i)
            srv[i] = static_cast<std::uint8_t>(i % 253);
        const ServoFileRead read = ReadServoFile(fs, dir.Write("track.srv", srv));
        EXPECT_EQ(read.Error, 0) << c.Length;
        EXPECT_EQ(read.Values,
                  Bytes(srv.begin(), srv.begin() + static_cast<std::ptrdiff_t>(c.Kept)))
            << c.Length;
    }
    // Failures give the error and no values, and the file is closed.
    EXPECT_EQ(ReadServoFile(fs, dir / "missing.srv").Error, ENOENT);
    fs.failOpen = dir.Write("locked.srv", Bytes(50, 3));
    EXPECT_EQ(ReadServoFile(fs, fs.failOpen).Error, EACCES);
    fs.failRead = dir.Write("broken.srv", Bytes(50, 3));
    fs.failAfter = 20;
    const ServoFileRead broken = ReadServoFile(fs, fs.failRead);
    EXPECT_EQ(broken.Error, EIO);
    EXPECT_TRUE(broken.Values.empty());
    EXPECT_EQ(fs.open, 0);
}

TEST_F(ServoFileStep, A1TakesWhatTheFileHoldsWhateverSizeItGave) {
    // A file that grew or shrank after its size was taken: the track is what the file holds
    // when it is read, as the command line's --servo takes it.
    Bytes srv(300);
    for (std::size_t i = 0; i < srv.size(); ++i)
        srv[i] = static_cast<std::uint8_t>(1 + i % 200);
    fs.stale = dir.Write("bell.srv", srv);
    for (const std::int64_t stale : {std::int64_t{100}, std::int64_t{500}, std::int64_t{0}}) {
        state.ServoTrack.assign(4096, 127);
        dialogs.Shown.clear();
        fs.staleSize = stale;
        Load(1, 1, dir.Write("bell.raw", Bytes(10, 9)));
        EXPECT_TRUE(dialogs.Shown.empty()) << stale << ": " << LastMessage();
        EXPECT_TRUE(std::equal(srv.begin(), srv.end(), state.ServoTrack.begin())) << stale;
        EXPECT_EQ(state.ServoTrack[300], 127) << stale;
    }
    EXPECT_EQ(fs.open, 0);
}

TEST_F(ServoFileStep, OtherSlotsDoNotTouchTheTrack) {
    dir.Write("bell.srv", Bytes(50, 3));
    Load(4, 1, dir.Write("bell.raw", Bytes(10, 9)));
    EXPECT_EQ(state.ServoTrack, Bytes(4096, 127));
    EXPECT_EQ(state.Slots[4].Phase1Len, 10);
    // The slot still notes that a servo file came with it; only A1's note has an effect.
    EXPECT_TRUE(state.Slots[4].TrackFromFile);
    EXPECT_FALSE(state.Slots[1].TrackFromFile);
    EXPECT_EQ(fs.open, 0);
}

TEST_F(ServoFileStep, UnreadableServoFileIsReportedAndTheSampleStillLoads) {
    fs.failOpen = dir.Write("bell.srv", Bytes(50, 3));
    const core::Outcome loaded = import.LoadPhaseFile(1, 1, dir.Write("bell.raw", Bytes(10, 9)));
    EXPECT_EQ(LastMessage(), kIo + "13 (přístup odepřen)");
    // Done, with the servo file's problem beside it.
    EXPECT_TRUE(loaded.Done());
    EXPECT_FALSE(loaded.Clean());
    EXPECT_EQ(loaded.Problem, kIo + "13 (přístup odepřen)");
    EXPECT_EQ(state.Slots[1].Phase1Len, 10);
    EXPECT_FALSE(state.Slots[1].TrackFromFile);
    EXPECT_EQ(state.ServoTrack, Bytes(4096, 127));
    EXPECT_EQ(calls.back(), "points1");

    // A read that fails half-way leaves the track whole too.
    fs.failOpen.clear();
    fs.failRead = dir / "bell.srv";
    fs.failAfter = 20;
    Load(1, 1, dir / "bell.raw");
    EXPECT_EQ(LastMessage(), kReadError);
    EXPECT_EQ(state.ServoTrack, Bytes(4096, 127));
    EXPECT_EQ(fs.open, 0);
}

}  // namespace
}  // namespace files
