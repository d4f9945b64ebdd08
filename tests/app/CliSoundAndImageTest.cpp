// brioprog-cli with any sound in the slot options and with module images (read --image,
// write --image), against virtual modules on ptys, run in-process through RunCli.

#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <numbers>
#include <sstream>

#include "../link/ModuleRig.h"
#include "../serial/SerialTestSupport.h"
#include "../sound/ExpectedLoopSlot.h"
#include "../sound/SoundFiles.h"
#include "RunCliArgs.h"
#include "app/Cli.h"
#include "files/ModuleImage.h"
#include "files/WavHeader.h"
#include "sim/PtyRunner.h"
#include "sound/SoundConvert.h"

namespace {

struct CliSoundAndImage : ::testing::Test {
    sim::PtyRunner& StartModule(const std::string& name, sim::ModuleConfig config = {}) {
        sim::RunnerOptions options;
        options.Folder = machine.Root.Path + "/run";
        options.Name = name;
        options.Config = config;
        modules.push_back(std::make_unique<sim::PtyRunner>(std::move(options)));
        std::string error;
        EXPECT_TRUE(modules.back()->Start(error)) << error;
        machine.Directory.Refresh();
        return *modules.back();
    }
    int Run(std::vector<std::string> args) {
        return app::test::RunCliArgs(std::move(args), out, err, ports ? *ports : machine.Directory);
    }
    std::string Path(const std::string& name) const { return machine.Root.Path + "/" + name; }
    std::string Raw(const std::string& name, std::size_t count, int start) {
        std::vector<char> bytes(count);
        for (std::size_t i = 0; i < count; ++i)
            bytes[i] = static_cast<char>(1 + (start + static_cast<int>(i)) % 254);
        std::ofstream(Path(name), std::ios::binary).write(bytes.data(), std::ssize(bytes));
        return Path(name);
    }
    // `seconds` of a 440 Hz tone, stereo at 44.1 kHz, in the format libsndfile writes.
    std::string Tone(const std::string& name, int format, double seconds) {
        SF_INFO info{};
        info.channels = 2;
        info.samplerate = 44100;
        info.format = format;
        SNDFILE* file = sf_open(Path(name).c_str(), SFM_WRITE, &info);
        EXPECT_NE(file, nullptr) << sf_strerror(nullptr);
        if (!file) return Path(name);
        const auto frames = static_cast<std::size_t>(seconds * info.samplerate);
        std::vector<float> samples(frames * 2);
        for (std::size_t i = 0; i < samples.size(); ++i)
            samples[i] = 0.5F * static_cast<float>(std::sin(2 * std::numbers::pi * 440 *
                                                            static_cast<double>(i / 2) / 44100));
        sf_writef_float(file, samples.data(), static_cast<sf_count_t>(frames));
        sf_close(file);
        return Path(name);
    }
    void SaveImage(const std::string& path, const files::ModuleImage& image) {
        const core::ByteBuffer bytes = files::EncodeImage(image);
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::ssize(bytes));
    }
    static std::size_t Writes(const sim::PtyRunner& module) {
        const auto received = module.Received();
        return static_cast<std::size_t>(std::count(received.begin(), received.end(), 'P'));
    }

    serial::test::FakeMachine machine;
    // The ports the command line numbers; nullptr: the fixture's machine.
    serial::PortDirectory* ports = nullptr;
    std::vector<std::unique_ptr<sim::PtyRunner>> modules;
    std::ostringstream out;
    std::ostringstream err;
};

TEST_F(CliSoundAndImage, SlotOptionsTakeAnySoundConvertedAsTheWindowConvertsIt) {
    sim::PtyRunner& module = StartModule("brio");
    const std::string flac = Tone("song.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 1.0);
    const std::string wav = Tone("stereo16.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 0.5);
    ASSERT_EQ(Run({"write", "--port", module.LinkPath(), "--a1", flac, "--b1", wav, "--b-8k",
                   "--verify"}),
              app::ExitOk)
        << err.str();
    const auto [a1, b1, flash] = module.WithModule([](sim::Module& m) {
        return std::make_tuple(m.Directory()[0], m.Directory()[2], m.Flash());
    });
    EXPECT_NEAR(static_cast<double>(a1.Length), 15625, 2);
    EXPECT_NEAR(static_cast<double>(b1.Length), 3906, 2);
    EXPECT_EQ(b1.Flags & 0x04, 0x04);
    // The window's conversion of the same file, byte for byte.
    sound::ConvertOptions options;
    options.Rate = 7812;
    const sound::ConvertResult converted = sound::ConvertFile(wav, options);
    ASSERT_EQ(converted.Error, sound::ConvertError::None);
    // The module's length counts the end marker.
    ASSERT_EQ(converted.Bytes.size() + 1, b1.Length);
    const auto start = static_cast<std::ptrdiff_t>(b1.StartBlock) * 256;
    EXPECT_TRUE(std::equal(converted.Bytes.begin(), converted.Bytes.end(), flash.begin() + start));
}

TEST_F(CliSoundAndImage, ARefusedSoundNamesTheFileAndTheReasonAndNothingIsWritten) {
    sim::PtyRunner& module = StartModule("brio", {8192, 256, {}});
    const std::string noise = Path("noise.mp3");
    std::ofstream(noise, std::ios::binary) << std::string(3000, 'Z');
    const std::string longTone = Tone("long.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 1.0);
    // A file with no sample in it loads nothing: no message in the window, but no success.
    const std::string empty = Path("empty.raw");
    std::ofstream(empty, std::ios::binary).flush();
    struct Case {
        std::string File;
        std::string Says;
    };
    for (const Case& c :
         {Case{noise, "Soubor nelze přečíst jako zvuk (neznámý formát)."},
          Case{longTone, "Flash paměť vyčerpána! Zvuk potřebuje 15625 B, volných je "},
          Case{empty, "nic nenačteno"}}) {
        EXPECT_EQ(Run({"write", "--port", module.LinkPath(), "--a2", c.File}), app::ExitFailure);
        const std::string line = err.str();
        EXPECT_EQ(std::count(line.begin(), line.end(), '\n'), 1) << line;
        EXPECT_NE(line.find("soubor " + c.File + " (A2, fáze 1): " + c.Says), std::string::npos)
            << line;
    }
    EXPECT_EQ(Writes(module), 0u);
}

// Silence, a tone from `from` to `to` seconds, silence: mono 16 bits at 44.1 kHz.
std::string Burst(const std::string& path, double seconds, double from, double to) {
    EXPECT_TRUE(sound::testing_support::WriteSound(
        path, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 44100, seconds, [=](double t, int) {
            return t >= from && t < to ? 0.3 * std::sin(2 * std::numbers::pi * 440 * t) : 0.0;
        }));
    return path;
}

// write --servo-from-sound: each 256-byte block of A1 in the module starts with the servo
// value, high in the loud part and the rest value in the silence.
TEST_F(CliSoundAndImage, ServoFromSoundPutsHighValuesInLoudBlocksAndRestInSilentOnes) {
    sim::PtyRunner& module = StartModule("brio");
    // 0.5 s silence, 0.5 s tone, 0.5 s silence: blocks 0..29 quiet, 30..59 loud, 60.. quiet.
    const std::string burst = Burst(Path("burst.wav"), 1.5, 0.5, 1.0);
    struct Case {
        const char* Name;
        std::vector<std::string> Options;
        int Loud;
        int Quiet;
    };
    for (const Case& c :
         {Case{"defaults", {}, 252, 127},
          Case{"inverted", {"--servo-rest", "200", "--servo-full", "20"}, 20, 200},
          Case{"switch", {"--a1-output", "switch", "--servo-attack", "0"}, 252, 127}}) {
        SCOPED_TRACE(c.Name);
        std::vector<std::string> args{
            "write", "--port", module.LinkPath(), "--a1", burst, "--servo-from-sound", "--verify"};
        args.insert(args.end(), c.Options.begin(), c.Options.end());
        ASSERT_EQ(Run(args), app::ExitOk) << err.str();
        // Named, not a structured binding: the lambda below captures the flash.
        const auto written = module.WithModule(
            [](sim::Module& m) { return std::make_pair(m.Directory()[0], m.Flash()); });
        const auto& a1 = written.first;
        const auto& flash = written.second;
        ASSERT_GE(a1.Length, 90u * 256);
        auto servoAt = [&](int block) { return int{flash[static_cast<std::size_t>(block) * 256]}; };
        for (int b : {0, 10, 29, 70, 85})
            EXPECT_EQ(servoAt(b), c.Quiet) << "block " << b;
        // A steady tone is steady within a few per cent of the way (the blocks cut its waves
        // at different points).
        for (int b : {33, 45, 59})
            EXPECT_NEAR(servoAt(b), c.Loud, 6) << "block " << b;
    }
    // Nothing in A1 to follow.
    EXPECT_EQ(Run({"write", "--port", module.LinkPath(), "--b1", burst, "--servo-from-sound"}),
              app::ExitUsage);
    EXPECT_NE(err.str().find("ve slotu A1 není žádný zvuk"), std::string::npos) << err.str();
}

// --trim-silence and --normalise on a module too small for the untrimmed sound.
TEST_F(CliSoundAndImage, TrimmingMakesAPaddedRecordingFitAndNormalisingRaisesIt) {
    sim::PtyRunner& module = StartModule("brio", {32768, 256, {}});
    // A second of silence, a second of tone, a second of silence: 46875 bytes untrimmed.
    const std::string padded = Burst(Path("padded.wav"), 3.0, 1.0, 2.0);
    EXPECT_EQ(Run({"write", "--port", module.LinkPath(), "--a1", padded}), app::ExitFailure);
    EXPECT_NE(err.str().find("Zvuk potřebuje 46875 B"), std::string::npos) << err.str();
    ASSERT_EQ(Run({"write", "--port", module.LinkPath(), "--a1", padded, "--trim-silence",
                   "--normalise", "--verify"}),
              app::ExitOk)
        << err.str();
    const auto [a1, flash] = module.WithModule(
        [](sim::Module& m) { return std::make_pair(m.Directory()[0], m.Flash()); });
    // A second and 10 ms on either side, and the end marker.
    EXPECT_NEAR(static_cast<double>(a1.Length), 15625 + 2 * 156 + 1, 20);
    EXPECT_GE(*std::max_element(flash.begin(), flash.begin() + a1.Length), 252);
    // The options belong to the slot files, not to a set.
    EXPECT_EQ(Run({"write", "--port", module.LinkPath(), "--image", padded, "--trim-silence"}),
              app::ExitUsage);
}

// A padded recording already in the module's format (RAW, or an 8-bit WAV at the channel's
// rate) is trimmed and normalised too, without a conversion: a second of silence (128), a
// second of a square wave 40 steps either side of it, a second of silence.
TEST_F(CliSoundAndImage, TrimmingAndNormalisingShapeSoundsThatLoadUnchanged) {
    sim::PtyRunner& module = StartModule("brio", {32768, 256, {}});
    constexpr std::size_t Second = 15625;
    core::ByteBuffer padded(3 * Second, 128);
    for (std::size_t i = Second; i < 2 * Second; ++i)
        padded[i] = (i - Second) % 2 == 0 ? 168 : 88;
    std::ofstream(Path("padded.raw"), std::ios::binary)
        .write(reinterpret_cast<const char*>(padded.data()), std::ssize(padded));
    const auto header = files::MakeWavHeader(static_cast<std::uint32_t>(padded.size()), false);
    {
        std::ofstream wav(Path("padded8.wav"), std::ios::binary);
        wav.write(reinterpret_cast<const char*>(header.data()), std::ssize(header));
        wav.write(reinterpret_cast<const char*>(padded.data()), std::ssize(padded));
    }
    EXPECT_EQ(Run({"write", "--port", module.LinkPath(), "--a1", Path("padded.raw")}),
              app::ExitFailure);
    EXPECT_NE(err.str().find("Zvuk potřebuje 46875 B"), std::string::npos) << err.str();

    // 10 ms (156 samples) of the silence stay on either side; the square wave stays as it
    // is, or is raised to 125 steps either side of 128.
    constexpr std::size_t Keep = 156;
    struct Case {
        std::string File;
        std::vector<std::string> Options;
        int High, Low;
    };
    for (const Case& c : {Case{Path("padded.raw"), {"--trim-silence"}, 168, 88},
                          Case{Path("padded8.wav"), {"--trim-silence", "--normalise"}, 253, 3}}) {
        SCOPED_TRACE(c.File);
        std::vector<std::string> args{"write", "--port", module.LinkPath(),
                                      "--a1",  c.File,   "--verify"};
        args.insert(args.end(), c.Options.begin(), c.Options.end());
        ASSERT_EQ(Run(args), app::ExitOk) << err.str();
        // Named, not a structured binding: the lambda below captures the flash.
        const auto written = module.WithModule(
            [](sim::Module& m) { return std::make_pair(m.Directory()[0], m.Flash()); });
        const auto& a1 = written.first;
        const auto& flash = written.second;
        ASSERT_EQ(a1.Length, Keep + Second + Keep + 1);
        std::size_t wrong = 0;
        for (std::size_t i = 0; i < a1.Length - 1; ++i) {
            // The first byte of each 256-byte block of A1 is its servo value.
            if (i % 256 == 0) continue;
            const bool sound = i >= Keep && i < Keep + Second;
            const int expected = !sound ? 128 : (i - Keep) % 2 == 0 ? c.High : c.Low;
            wrong += flash[i] != expected;
        }
        EXPECT_EQ(wrong, 0u);
        EXPECT_EQ(flash[a1.Length - 1], 0);
    }
}

TEST_F(CliSoundAndImage, AModuleCopiedThroughImagesEqualsItsSource) {
    // Slots of every kind, written by the window into a small module: A1 with the switch
    // output and a servo track of its own, A2 with three phases, channel B at 8 kHz, and B2
    // loaded for a larger module, so that the write cuts it at the memory's end. (The cut
    // slot is the last one: a set whose earlier slot ends on the memory's last byte leaves
    // the later slots no page, and is refused before the write.)
    linklayer::test::ModuleRig rig;
    sim::RunnerOptions small;
    small.Config.MemorySize = 8192;
    // Pages large enough that the gaps behind A1, A2 and B1 exceed the 768 bytes the load
    // check counts on top of the lengths: a module filled to its end by the cut still passes
    // that check when its set is opened again.
    small.Config.PageSize = 1024;
    rig.StartModule(small);
    rig.StartWindow();
    rig.LoadSlotsOfEveryKind();
    rig.Load(4, 1, rig.Ramp(7000, 3));
    ASSERT_TRUE(rig.Dialogs.Shown.empty()) << rig.Dialogs.Shown[0].Text;
    rig.UserClick(*rig.PortItem("COM1"));
    rig.UserClick(rig.Form->DownLoad);
    ASSERT_NE(rig.Form->Status.SimpleText().find("B2 – nevešel se do paměti"), std::string::npos)
        << rig.Form->Status.SimpleText();
    rig.Form.reset();
    sim::PtyRunner& source = *rig.Runner;

    sim::RunnerOptions copyOptions = small;
    copyOptions.Folder = rig.machine.Root.Path + "/run";
    copyOptions.Name = "copy";
    sim::PtyRunner copy(copyOptions);
    std::string error;
    ASSERT_TRUE(copy.Start(error)) << error;
    rig.machine.Directory.Refresh();
    ports = &rig.machine.Directory;

    const auto held = [](sim::PtyRunner& m) {
        return m.WithModule(
            [](sim::Module& mod) { return std::make_pair(mod.Directory(), mod.Flash()); });
    };
    const auto original = held(source);
    ASSERT_GT(original.first[3].Length, 0u);
    ASSERT_LT(original.first[3].Length, 7000u);
    ASSERT_EQ(original.first[0].Flags & 0x11, 0x11);  // A1: loop, switch output
    ASSERT_EQ(original.first[2].Flags & 0x04, 0x04);  // B1: 8 kHz
    const std::size_t writesBefore = Writes(source);

    const std::string image = Path("modul.brio");
    ASSERT_EQ(Run({"read", "--port", source.LinkPath(), "--image", image}), app::ExitOk)
        << err.str();
    EXPECT_EQ(out.str(), "sada: " + image + "\n");
    // The cut B2's end marker is on the memory's last byte: the write cuts it at the same
    // place again and loses nothing, so it is no failure.
    EXPECT_EQ(Run({"write", "--port", copy.LinkPath(), "--image", image}), app::ExitOk)
        << err.str();
    EXPECT_EQ(err.str().find("nevešel"), std::string::npos) << err.str();
    const auto copied = held(copy);
    EXPECT_EQ(copied.first, original.first);
    EXPECT_TRUE(copied.second == original.second);
    // The source was only read.
    EXPECT_EQ(Writes(source), writesBefore);
}

TEST_F(CliSoundAndImage, ShortClicksAreReadIntoFilesAndCopiedThroughAnImage) {
    // Slots of 255 bytes or less used to be skipped by the read: read --out saved nothing
    // for them, and a module copied through a set lacked them while the copy's verify said
    // "souhlasí".
    sim::PtyRunner& source = StartModule("source");
    sim::PtyRunner& copy = StartModule("copy");
    const std::string click = Raw("click.raw", 100, 5);
    ASSERT_EQ(Run({"write", "--port", source.LinkPath(), "--a1", Raw("a1.raw", 40, 0), "--a2",
                   Raw("a2.raw", 3000, 9), "--b2", click}),
              app::ExitOk)
        << err.str();

    const std::string folder = Path("out");
    ASSERT_EQ(Run({"read", "--port", source.LinkPath(), "--out", folder}), app::ExitOk)
        << err.str();
    EXPECT_NE(out.str().find("A1: " + folder + "/A1.wav"), std::string::npos) << out.str();
    EXPECT_NE(out.str().find("B2: " + folder + "/B2.wav"), std::string::npos) << out.str();
    std::ifstream wav(folder + "/B2.wav", std::ios::binary);
    const std::vector<char> saved((std::istreambuf_iterator<char>(wav)),
                                  std::istreambuf_iterator<char>());
    std::ifstream raw(click, std::ios::binary);
    const std::vector<char> clickBytes((std::istreambuf_iterator<char>(raw)),
                                       std::istreambuf_iterator<char>());
    ASSERT_EQ(saved.size(), 44u + 100u);  // the canonical header and the click
    EXPECT_EQ(std::vector<char>(saved.begin() + 44, saved.end()), clickBytes);

    const std::string image = Path("modul.brio");
    ASSERT_EQ(Run({"read", "--port", source.LinkPath(), "--image", image}), app::ExitOk)
        << err.str();
    ASSERT_EQ(Run({"write", "--port", copy.LinkPath(), "--image", image, "--verify"}), app::ExitOk)
        << err.str();
    const auto held = [](sim::PtyRunner& m) {
        return m.WithModule(
            [](sim::Module& mod) { return std::make_pair(mod.Directory(), mod.Flash()); });
    };
    const auto original = held(source);
    const auto copied = held(copy);
    ASSERT_EQ(original.first[3].Length, 101u);
    EXPECT_EQ(copied.first, original.first);
    EXPECT_TRUE(copied.second == original.second);
}

TEST_F(CliSoundAndImage, AServoFileLongerThanTheStartUpTrackReachesEveryBlockOfA1) {
    // A module of 2 MiB and an A1 of 4200 blocks and a bit, with a servo file of a value for
    // each of its 4201 blocks: the file used to be read no further than 4096 entries.
    sim::ModuleConfig config;
    config.MemorySize = 2 * 1024 * 1024;
    config.PageSize = 4096;
    sim::PtyRunner& module = StartModule("big", config);
    constexpr std::size_t Blocks = 4200;
    std::vector<char> srv(Blocks + 1);
    for (std::size_t k = 0; k < srv.size(); ++k)
        srv[k] = static_cast<char>(2 + k % 250);
    std::ofstream(Path("track.srv"), std::ios::binary).write(srv.data(), std::ssize(srv));
    ASSERT_EQ(Run({"write", "--port", module.LinkPath(), "--a1",
                   Raw("long.raw", Blocks * 256 + 100, 0), "--servo", Path("track.srv")}),
              app::ExitOk)
        << err.str();
    const auto flash = module.WithModule([](sim::Module& m) { return m.Flash(); });
    std::vector<int> servoBytes, expected;
    for (std::size_t k = 0; k <= Blocks; ++k) {
        servoBytes.push_back(flash[256 * k]);
        expected.push_back(static_cast<int>(2 + k % 250));
    }
    EXPECT_EQ(servoBytes, expected);
}

TEST_F(CliSoundAndImage, ABadImageOrOneWithSlotOptionsIsRefusedBeforeAnythingIsWritten) {
    sim::PtyRunner& module = StartModule("brio");
    const std::string image = Path("a.brio");
    ASSERT_EQ(Run({"read", "--port", module.LinkPath(), "--image", image}), app::ExitOk)
        << err.str();
    const std::size_t writesBefore = Writes(module);

    EXPECT_EQ(
        Run({"write", "--port", module.LinkPath(), "--image", image, "--a1", Raw("a1.raw", 10, 0)}),
        app::ExitUsage);
    EXPECT_NE(err.str().find("--image"), std::string::npos) << err.str();

    std::string bytes;
    {
        std::ifstream in(image, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    bytes[bytes.size() / 2] ^= 0x10;
    std::ofstream(Path("damaged.brio"), std::ios::binary) << bytes;
    std::ofstream(Path("foreign.brio"), std::ios::binary) << "RIFF and more";
    // Sealed as the program seals a set, but B1's phase 2 holds an end marker: the write
    // would stop there and send fewer bytes than B1's length says.
    files::ModuleImage inconsistent;
    files::ImageSlot& b1 = inconsistent.Slots[2];
    b1.Used = b1.ThreePhase = b1.Loop = true;
    b1.Phase1Len = b1.Phase2Len = b1.Phase3Len = 300;
    b1.TotalLen = 903;
    b1.Data.assign(903, 100);
    b1.Data[300] = b1.Data[601] = 255;
    b1.Data[450] = b1.Data[902] = 0;
    SaveImage(Path("inconsistent.brio"), inconsistent);
    for (const auto& [file, says] :
         {std::pair{Path("damaged.brio"), "Soubor sady je poškozený!"},
          std::pair{Path("foreign.brio"), "Soubor není sada Brio+ (.brio)!"},
          std::pair{Path("inconsistent.brio"),
                    "Soubor sady je poškozený: slot B1 – ve fázi 2 je bajt 0!"}}) {
        EXPECT_EQ(Run({"write", "--port", module.LinkPath(), "--image", file}), app::ExitFailure);
        EXPECT_NE(err.str().find(says), std::string::npos) << err.str();
        EXPECT_NE(err.str().find(file), std::string::npos) << err.str();
    }
    EXPECT_EQ(Writes(module), writesBefore);
}

TEST_F(CliSoundAndImage, ASetTooLargeForTheConnectedModuleIsRefusedBeforeAnyByteIsSent) {
    // A1, A2 and B1 of 20000 samples each: a 64 KiB module with 256-byte pages holds them;
    // with 16384-byte pages A1 takes two pages and B2 would start at the memory's end.
    files::ModuleImage image;
    for (std::size_t i = 0; i < 3; ++i) {
        files::ImageSlot& slot = image.Slots[i];
        slot.Used = true;
        slot.Phase1Len = 20000;
        slot.TotalLen = 20001;
        slot.Data.assign(20000, static_cast<std::uint8_t>(50 + i));
        slot.Data.push_back(0);
    }
    image.Slots[3].Used = true;
    image.Slots[3].Data = {0, 0, 0};
    const std::string set = Path("velka.brio");
    SaveImage(set, image);

    sim::ModuleConfig large;
    large.MemorySize = 65536;
    large.PageSize = 16384;
    sim::PtyRunner& tooSmall = StartModule("large-pages", large);
    EXPECT_EQ(Run({"write", "--port", tooSmall.LinkPath(), "--image", set}), app::ExitFailure);
    EXPECT_NE(err.str().find("Sada se do modulu nevejde: slot A1 se nevejde do paměti 65536 B se "
                             "stránkou 16384 B!"),
              std::string::npos)
        << err.str();
    const std::string said = err.str();
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    EXPECT_EQ(Writes(tooSmall), 0u);

    sim::ModuleConfig small;
    small.MemorySize = 65536;
    small.PageSize = 256;
    sim::PtyRunner& fits = StartModule("small-pages", small);
    err.str("");
    EXPECT_EQ(Run({"write", "--port", fits.LinkPath(), "--image", set}), app::ExitOk) << err.str();
    EXPECT_EQ(Writes(fits), 4u);
}

TEST_F(CliSoundAndImage, SlotsReadBackFromTheModuleOpenAgainAsASet) {
    // Written by the window and read back: A1 with three phases but only phase 1 (the module
    // holds its samples, one separator and the end marker), A2 with one phase, B1 with all
    // three phases, B2 empty.
    linklayer::test::ModuleRig rig;
    rig.StartModule();
    rig.StartWindow();
    rig.Form->Slot[1].RdGrp->SetItemIndex(2);
    rig.Load(1, 1, rig.Ramp(700, 0));
    rig.Load(2, 1, rig.Ramp(300, 5));
    rig.Form->Slot[3].RdGrp->SetItemIndex(2);
    rig.Load(3, 1, rig.Ramp(100, 7));
    rig.Load(3, 2, rig.Ramp(200, 50));
    rig.Load(3, 3, rig.Ramp(50, 90));
    rig.UserClick(*rig.PortItem("COM1"));
    rig.UserClick(rig.Form->DownLoad);
    rig.UserClick(*rig.Form->MIUploadall);
    ASSERT_TRUE(rig.Dialogs.Shown.empty()) << rig.Dialogs.Shown[0].Text;
    const core::ProgramState& state = rig.Form->State();
    // The read describes A1 as the module holds it: phase 1, and empty phases 2 and 3
    // ended by the end marker right after the separator.
    ASSERT_EQ(state.Slots[1].Phase1Len, 700);
    ASSERT_EQ(state.Slots[1].Phase2Len, 0);
    ASSERT_EQ(state.Slots[1].TotalLen, 703);
    ASSERT_EQ(state.Slots[3].Phase2Len, 200);
    std::array<core::ByteBuffer, 4> read;
    for (int s = 1; s <= 4; ++s)
        read[static_cast<std::size_t>(s - 1)] = state.SampleData[s];

    const std::string set = Path("zpet.brio");
    ASSERT_TRUE(rig.Form->SetRoutines().SaveImage(set).Done());
    rig.Form->Slot[2].Clear->Click();
    EXPECT_TRUE(rig.Form->SetRoutines().OpenImage(set).Done()) << rig.Form->Status.SimpleText();
    for (int s = 1; s <= 4; ++s)
        EXPECT_EQ(state.SampleData[s], read[static_cast<std::size_t>(s - 1)]) << s;
}

}  // namespace

using sound::testing_support::ExpectedLoopSlot;

std::vector<std::uint8_t> ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// --split on a RAW take: at 15625 values a second, 64 ms is value 1000 and 192 ms value
// 3000; a crossfade of 1.024 ms is 16 values.
TEST_F(CliSoundAndImage, SplitCutsOneTakeIntoThreeLoopingPhasesWithTheSeamBlended) {
    sim::PtyRunner& module = StartModule("brio");
    const std::string take = Raw("take.raw", 4000, 17);
    const std::vector<std::uint8_t> values = ReadBytes(take);
    struct Case {
        const char* What;
        std::vector<std::string> Options;
        std::size_t Fade;
    };
    for (const Case& c :
         {Case{"plain cut", {"--b1-split", "64:192"}, 0},
          Case{"blended seam", {"--b1-split", "64:192", "--b1-crossfade", "1.024"}, 16}}) {
        SCOPED_TRACE(c.What);
        std::vector<std::string> args{"write", "--port", module.LinkPath(),
                                      "--b1",  take,     "--verify"};
        args.insert(args.end(), c.Options.begin(), c.Options.end());
        ASSERT_EQ(Run(args), app::ExitOk) << err.str();
        const auto [b1, flash] = module.WithModule(
            [](sim::Module& m) { return std::make_pair(m.Directory()[2], m.Flash()); });
        const std::vector<std::uint8_t> expected = ExpectedLoopSlot(values, 1000, 3000, c.Fade);
        // Looping, three phases.
        EXPECT_EQ(b1.Flags & 0x03, 0x03);
        ASSERT_EQ(b1.Length, expected.size());
        const auto start = std::ptrdiff_t(b1.StartBlock) * 256;
        EXPECT_TRUE(std::equal(expected.begin(), expected.end(), flash.begin() + start));
    }
    // A1's short names: --split, --find-loop and --crossfade.
    ASSERT_EQ(Run({"write", "--port", module.LinkPath(), "--a1", take, "--split", "64:192",
                   "--find-loop", "--crossfade", "1", "--verify"}),
              app::ExitOk)
        << err.str();
    const auto a1 = module.WithModule([](sim::Module& m) { return m.Directory()[0]; });
    EXPECT_EQ(a1.Flags & 0x03, 0x03);
    EXPECT_EQ(a1.Length, 4003u);
}

// A1's options are named by their full names, as the other slots' are.
TEST_F(CliSoundAndImage, BadMarkersAndCrossfadesAreRefusedInOneLineAndNothingIsWritten) {
    sim::PtyRunner& module = StartModule("brio");
    // 4000 values: 256 ms.
    const std::string take = Raw("take.raw", 4000, 3);
    const std::string other = Raw("other.raw", 100, 3);
    struct Case {
        std::vector<std::string> Options;
        int Exit;
        std::string Says;
    };
    for (const Case& c : {
             Case{{"--a1", take, "--split", "192:64"},
                  app::ExitUsage,
                  "--a1-split: Začátek smyčky musí ležet před jejím koncem."},
             Case{{"--a1", take, "--split", "100"},
                  app::ExitUsage,
                  "--a1-split: „100“ nejsou značky ZAČÁTEK:KONEC v milisekundách"},
             Case{{"--a1", take, "--split", "0:100"},
                  app::ExitUsage,
                  "--a1-split: Značky smyčky musí ležet uvnitř nahrávky, mezi 0,1 ms a 255,9 ms."},
             Case{{"--a1", take, "--split", "64:1e300"},
                  app::ExitUsage,
                  "--a1-split: Značky smyčky musí ležet uvnitř nahrávky, mezi 0,1 ms a 255,9 ms."},
             Case{{"--a1", take, "--split", "64:300"},
                  app::ExitUsage,
                  "--a1-split: Značky smyčky musí ležet uvnitř nahrávky, mezi 0,1 ms a 255,9 ms."},
             // In the dialog's words: the dialog and the command line check the same way.
             Case{{"--a1", take, "--split", "64:192", "--crossfade", "300"},
                  app::ExitUsage,
                  "--a1-crossfade: Prolnutí švu může trvat nejvýše 200 ms."},
             Case{{"--a1", take, "--split", "64:192", "--crossfade=-5"},
                  app::ExitUsage,
                  "--a1-crossfade: Prolnutí švu musí být 0 až 200 ms."},
             Case{{"--a1", take, "--split", "64:192", "--crossfade", "100"},
                  app::ExitUsage,
                  "--a1-split: Prolnutí švu je delší než zvuk před začátkem smyčky (64 ms)."},
             Case{{"--b2", take, "--b2-split", "200:240", "--b2-crossfade", "50"},
                  app::ExitUsage,
                  "--b2-split: Prolnutí švu je delší než smyčka (40 ms)."},
             Case{{"--a1", take, "--a1", other, "--split", "64:192"},
                  app::ExitUsage,
                  "--a1-split: rozdělí právě jeden soubor (--a1 SOUBOR)"},
             Case{{"--a2", take, "--a2-split", "64:192", "--a2-mode", "loop"},
                  app::ExitUsage,
                  "volby --a2-split a --a2-mode loop nelze spojit"},
         }) {
        std::vector<std::string> args{"write", "--port", module.LinkPath()};
        args.insert(args.end(), c.Options.begin(), c.Options.end());
        EXPECT_EQ(Run(args), c.Exit) << c.Says;
        const std::string line = err.str();
        EXPECT_EQ(std::count(line.begin(), line.end(), '\n'), 1) << line;
        EXPECT_NE(line.find(c.Says), std::string::npos) << line;
    }
    EXPECT_EQ(Writes(module), 0u);
}
