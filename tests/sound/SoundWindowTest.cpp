// The sound items of the slot pop-ups and drops on the slot groups, on a whole window
// model without a serial port.

#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <fstream>
#include <numbers>

#include "SoundFiles.h"
#include "core/MessageTexts.h"
#include "files/WavHeader.h"
#include "platform/HeadlessApplication.h"
#include "platform/ScriptedDialogs.h"
#include "ui/Main.h"

namespace {

using namespace sound::testing_support;
namespace texts = core::texts;

// A sound output that plays nothing: the test pulls the frames itself.
class FakeOutput : public sound::AudioOutput {
public:
    std::string Unavailable(int rate) const override {
        return rate == RefusedRate ? "no such rate" : "";
    }
    void Start(int rate, sound::PullFrames pull, std::function<void()> ended) override {
        Rate = rate;
        Pull = std::move(pull);
        Ended = std::move(ended);
        ++Starts;
    }
    void Stop() override {
        Pull = nullptr;
        Ended = nullptr;
        ++Stops;
    }
    std::vector<std::int16_t> PullAll(std::size_t limit = 1 << 20) {
        std::vector<std::int16_t> frames;
        std::array<std::int16_t, 1000> piece{};
        while (Pull && frames.size() < limit) {
            const std::size_t got = Pull(piece);
            frames.insert(frames.end(), piece.begin(), piece.begin() + static_cast<long>(got));
            if (got < piece.size()) {
                Pull = nullptr;
                if (Ended) std::exchange(Ended, nullptr)();
            }
        }
        return frames;
    }
    int RefusedRate = 0;
    int Rate = 0;
    int Starts = 0;
    int Stops = 0;
    sound::PullFrames Pull;
    std::function<void()> Ended;
};

struct SoundWindow : ::testing::Test {
    platform::HeadlessApplication app;
    platform::ScriptedDialogs dialogs;
    FakeOutput output;
    SoundDir dir;
    std::unique_ptr<ui::TMainForm> form;

    void SetUp() override {
        // The shaping form after a sound is picked is taken as offered unless a test says.
        dialogs.TakeFormsAsOffered = true;
        Make(true);
    }
    void Make(bool withOutput) {
        form.reset();
        ui::MainFormHooks hooks;
        hooks.DecimalSeparator = ',';
        // No serial port at all: these tests never touch the machine's devices.
        hooks.CreateSerial = [] {};
        hooks.ScanPorts = [] {};
        hooks.PcAudio = withOutput ? &output : nullptr;
        form = std::make_unique<ui::TMainForm>(app, dialogs, hooks);
    }
    ui::SlotControls& Ui(int slot) { return form->Slot[slot]; }
    core::SampleDesc_T& Desc(int slot) { return form->State().Slots[slot]; }
    core::ByteBuffer& Data(int slot) { return form->State().SampleData[slot]; }

    std::string Tone(const std::string& name, double seconds,
                     int format = SF_FORMAT_WAV | SF_FORMAT_PCM_16) {
        const std::string path = dir / name;
        EXPECT_TRUE(WriteSound(path, format, 2, 44100, seconds, Sine(440, 0.5)));
        return path;
    }
    std::string Write(const std::string& name, const core::ByteBuffer& bytes) {
        const std::string path = dir / name;
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<long>(bytes.size()));
        return path;
    }
    std::string EightBitWav(const std::string& name, const core::ByteBuffer& samples,
                            std::uint32_t claimed = 0) {
        const auto header = files::MakeWavHeader(
            claimed ? claimed : static_cast<std::uint32_t>(samples.size()), false);
        core::ByteBuffer bytes(header.begin(), header.end());
        bytes.insert(bytes.end(), samples.begin(), samples.end());
        return Write(name, bytes);
    }
    std::vector<std::string> Messages() const {
        std::vector<std::string> texts;
        for (const auto& box : dialogs.Shown)
            texts.push_back(box.Text);
        return texts;
    }
};

TEST_F(SoundWindow, NewItemsFollowTheExistingOnesWhichKeepTheirPlaces) {
    const char* a1Names[] = {"POPhase1", "POPhase2", "POPhase3", "N1",
                             "POClear",  "POUpload", "POSave"};
    for (int slot = 1; slot <= core::SlotCount; ++slot) {
        SCOPED_TRACE(slot);
        const auto items = Ui(slot).Popup->Children();
        // A1 has one item more: the servo track from the sound's loudness. The split into
        // phases comes last in every menu.
        ASSERT_EQ(items.size(), slot == core::SlotA1 ? 11u : 10u);
        EXPECT_EQ(items.back(), Ui(slot).Split);
        EXPECT_EQ(Ui(slot).Split->Caption(), "Rozdělit na fáze…");
        EXPECT_EQ(Ui(slot).Split->Tag(), slot);
        EXPECT_TRUE(Ui(slot).Split->Enabled());
        const platform::MenuItem* old[] = {Ui(slot).Phase1,    Ui(slot).Phase2, Ui(slot).Phase3,
                                           Ui(slot).Separator, Ui(slot).Clear,  Ui(slot).Upload,
                                           Ui(slot).Save};
        for (int i = ui::piPhase1; i <= ui::piSave; ++i) {
            EXPECT_EQ(items[static_cast<std::size_t>(i)], old[i]);
            EXPECT_EQ(old[i]->Tag(), i == ui::piSeparator ? 0 : slot);
            if (slot == 1) {
                EXPECT_EQ(old[i]->Name(), a1Names[i]);
            }
        }
        EXPECT_EQ(Ui(slot).Phase1->Caption(), "Fáze1 ");
        EXPECT_EQ(Ui(slot).Save->Caption(), "Ulož na  ");
        EXPECT_EQ(items[ui::piConvert], Ui(slot).Convert);
        EXPECT_EQ(items[ui::piListen], Ui(slot).Listen);
        EXPECT_EQ(Ui(slot).Convert->Caption(), texts::Convert1);
        EXPECT_EQ(Ui(slot).Listen->Caption(), texts::Listen1);
        EXPECT_EQ(Ui(slot).Convert->Tag(), slot);
        EXPECT_EQ(Ui(slot).Listen->Tag(), slot);
        EXPECT_TRUE(Ui(slot).Convert->Enabled());
        EXPECT_TRUE(Ui(slot).Listen->Enabled());
        if (slot == core::SlotA1) {
            EXPECT_EQ(items[ui::piLoudness], Ui(slot).Loudness);
            EXPECT_EQ(Ui(slot).Loudness->Caption(), "Servo podle hlasitosti…");
            EXPECT_EQ(Ui(slot).Loudness->Tag(), slot);
        } else {
            EXPECT_EQ(Ui(slot).Loudness, nullptr);
        }
    }
}

TEST_F(SoundWindow, WithoutAUsableSoundOutputListeningIsOffAndTheHintSaysWhy) {
    Make(false);
    EXPECT_FALSE(Ui(3).Listen->Enabled());
    EXPECT_EQ(Ui(3).Listen->Hint(), texts::ListenNone3);
    output.RefusedRate = core::Rate8k;
    Make(true);
    EXPECT_FALSE(Ui(1).Listen->Enabled());
    EXPECT_EQ(Ui(1).Listen->Hint(), "no such rate");
}

TEST_F(SoundWindow, SixteenBitStereoDroppedOnB1IsConvertedIntoPhase1) {
    const std::string path = Tone("tune.wav", 0.5);
    ASSERT_TRUE(form->DropSoundFile(core::SlotB1, path));
    EXPECT_TRUE(dialogs.Shown.empty()) << Messages().front();
    EXPECT_NEAR(Desc(3).Phase1Len, 7812, 1);
    EXPECT_EQ(Desc(3).Phase1File, path);
    EXPECT_TRUE(Desc(3).Modified);
    const auto& data = Data(3);
    ASSERT_GE(data.size(), static_cast<std::size_t>(Desc(3).Phase1Len));
    EXPECT_TRUE(std::all_of(data.begin(), data.begin() + Desc(3).Phase1Len,
                            [](std::uint8_t b) { return b >= 1 && b <= 254; }));
    EXPECT_NE(Ui(3).Group->Caption().find("tune.wav"), std::string::npos);
    EXPECT_NE(Ui(3).Size->Caption(), "Vel. : 0B");
    EXPECT_TRUE(Ui(3).Save->Enabled());
}

TEST_F(SoundWindow, ModuleFormatFilesGoThroughTheSampleLoaderUnchanged) {
    // Marker values included: the loader turns them into sample values, nothing resamples
    // or dithers the rest.
    const core::ByteBuffer samples{0, 1, 100, 128, 200, 255, 254};
    ASSERT_TRUE(form->DropSoundFile(core::SlotB1, EightBitWav("mono8.wav", samples)));
    ASSERT_EQ(Desc(3).Phase1Len, 7);
    EXPECT_EQ(core::ByteBuffer(Data(3).begin(), Data(3).begin() + 7),
              (core::ByteBuffer{1, 1, 100, 128, 200, 254, 254}));

    // The loader's own messages: a header that promises more than the file holds, and a
    // RAW file larger than the module.
    ASSERT_TRUE(form->DropSoundFile(core::SlotA1, EightBitWav("short.wav", samples, 5000)));
    form->State().MemorySize = 2000;
    ASSERT_TRUE(form->DropSoundFile(core::SlotA2, Write("big.raw", core::ByteBuffer(4000, 7))));
    const auto shown = Messages();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0], std::string(texts::Fehler1) + " 5 (chyba čtení nebo zápisu)");
    // A sound load tells how much the sound needs and how much is free.
    EXPECT_EQ(shown[1].rfind("Flash paměť vyčerpána! Zvuk potřebuje 4000 B, volných je ", 0), 0u)
        << shown[1];
}

TEST_F(SoundWindow, BadOrTooLongSoundsLeaveTheSlotAsItWas) {
    ASSERT_TRUE(form->DropSoundFile(core::SlotA1, Tone("first.wav", 0.2)));
    const core::ByteBuffer before = Data(1);
    const core::SampleDesc_T desc = Desc(1);
    dialogs.Shown.clear();

    form->DropSoundFile(core::SlotA1, Write("noise.mp3", core::ByteBuffer(3000, 0x5A)));
    form->DropSoundFile(core::SlotA1, Write("empty.flac", {}));
    form->DropSoundFile(core::SlotA1, dir / "missing.ogg");
    form->DropSoundFile(core::SlotA1, dir / "");
    form->State().MemorySize = 20000;
    form->DropSoundFile(core::SlotA1, Tone("long.wav", 3.0));
    const auto shown = Messages();
    ASSERT_EQ(shown.size(), 5u);
    // What libsndfile found follows ours, in Czech.
    EXPECT_EQ(shown[0], "Soubor nelze přečíst jako zvuk (neznámý formát).");
    EXPECT_EQ(shown[1].rfind(std::string(texts::SoundRead1) + " (", 0), 0u) << shown[1];
    EXPECT_GT(shown[1].size(), texts::SoundRead1.size() + 4) << shown[1];
    EXPECT_EQ(shown[2], std::string(texts::Fehler1) + " 2 (soubor nebo složka neexistuje)");
    EXPECT_EQ(shown[3], std::string(texts::Datei2) + " " + (dir / ""));
    // 3 s at 15625 Hz.
    EXPECT_EQ(shown[4].rfind("Flash paměť vyčerpána! Zvuk potřebuje 46875 B, volných je ", 0), 0u)
        << shown[4];
    for (const auto& box : dialogs.Shown)
        EXPECT_EQ(box.Type, platform::MsgDlgType::Error);
    EXPECT_EQ(Data(1), before);
    EXPECT_EQ(Desc(1).Phase1File, desc.Phase1File);
    EXPECT_EQ(Desc(1).Phase1Len, desc.Phase1Len);
    EXPECT_EQ(Desc(1).TotalLen, desc.TotalLen);
}

TEST_F(SoundWindow, TheFreeBytesARefusalNamesAreExactlyWhatStillLoads) {
    ASSERT_TRUE(form->DropSoundFile(core::SlotA2, Write("a2.raw", core::ByteBuffer(1500, 9))));
    form->State().MemorySize = 20000;
    form->DropSoundFile(core::SlotA1, Tone("long.wav", 3.0));
    ASSERT_EQ(dialogs.Shown.size(), 1u);
    const std::string text = dialogs.Shown[0].Text;
    const std::string lead = "volných je ";
    const auto at = text.find(lead);
    ASSERT_NE(at, std::string::npos) << text;
    const long free = std::stol(text.substr(at + lead.size()));
    ASSERT_GT(free, 0);
    // One byte more than the room is refused, the room itself loads.
    dialogs.Shown.clear();
    form->DropSoundFile(core::SlotA1,
                        Write("over.raw", core::ByteBuffer(static_cast<std::size_t>(free) + 1, 5)));
    ASSERT_EQ(dialogs.Shown.size(), 1u);
    EXPECT_NE(dialogs.Shown[0].Text.find("potřebuje " + std::to_string(free + 1) +
                                         " B, volných je " + std::to_string(free) + " B."),
              std::string::npos)
        << dialogs.Shown[0].Text;
    dialogs.Shown.clear();
    form->DropSoundFile(core::SlotA1,
                        Write("fits.raw", core::ByteBuffer(static_cast<std::size_t>(free), 5)));
    // Loaded; only the warning of a full memory may follow.
    EXPECT_EQ(Desc(1).Phase1Len, free);
    for (const auto& box : dialogs.Shown)
        EXPECT_EQ(box.Text.find("potřebuje"), std::string::npos) << box.Text;
}

TEST_F(SoundWindow, AModuleWavPassesUnchangedOnlyAtItsChannelsRate) {
    // One second at 7812 Hz: on a 16 kHz channel it is converted and still lasts a second;
    // on an 8 kHz channel its bytes load as they are.
    core::ByteBuffer samples(7812);
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<std::uint8_t>(128 + 60 * std::sin(i * 0.05));
    auto header = files::MakeWavHeader(static_cast<std::uint32_t>(samples.size()), true);
    core::ByteBuffer bytes(header.begin(), header.end());
    bytes.insert(bytes.end(), samples.begin(), samples.end());
    const std::string path = Write("slow.wav", bytes);

    ASSERT_TRUE(form->DropSoundFile(core::SlotA1, path));
    EXPECT_TRUE(dialogs.Shown.empty());
    EXPECT_NEAR(Desc(1).Phase1Len, 15625, 2);
    EXPECT_EQ(Ui(1).Time->Caption().find("500"), std::string::npos) << Ui(1).Time->Caption();

    form->B8kHz.Click();
    ASSERT_TRUE(form->DropSoundFile(core::SlotB1, path));
    ASSERT_EQ(Desc(3).Phase1Len, 7812);
    EXPECT_EQ(core::ByteBuffer(Data(3).begin(), Data(3).begin() + 7812), samples);
}

// The shaping form is offered for a file that loads without a conversion too: a padded RAW
// is trimmed as chosen, byte for byte what the file holds between its silences.
TEST_F(SoundWindow, TheShapingFormTrimsAModuleFormatFileToo) {
    core::ByteBuffer padded(3000, 128);
    for (std::size_t i = 1000; i < 2000; ++i)
        padded[i] = static_cast<std::uint8_t>(60 + i % 100);
    const std::string path = Write("padded.raw", padded);
    ASSERT_TRUE(form->DropSoundFile(core::SlotA1, path));
    ASSERT_EQ(dialogs.FormsAsked.size(), 1u);
    // Trimmed as offered: 10 ms (156 samples) of the silence either side.
    ASSERT_EQ(Desc(1).Phase1Len, 156 + 1000 + 156);
    EXPECT_EQ(core::ByteBuffer(Data(1).begin(), Data(1).begin() + 1312),
              core::ByteBuffer(padded.begin() + 844, padded.begin() + 2156));
    // Nothing chosen: the file as it is.
    dialogs.FormAnswers.push_back(std::vector<platform::FormValues>{{{40}, {false, false}}});
    ASSERT_TRUE(form->DropSoundFile(core::SlotA2, path));
    EXPECT_EQ(Desc(2).Phase1Len, 3000);
    // Cancelled: nothing loads.
    dialogs.FormAnswers.push_back(std::nullopt);
    ASSERT_TRUE(form->DropSoundFile(core::SlotB1, path));
    EXPECT_EQ(Desc(3).Phase1Len, 0);
    EXPECT_TRUE(dialogs.Shown.empty());
}

TEST_F(SoundWindow, AfterAConversionTheSaveProposesAWavOfTheSameName) {
    const std::string source = Tone("whistle.flac", 0.2, SF_FORMAT_FLAC | SF_FORMAT_PCM_16);
    ASSERT_TRUE(form->DropSoundFile(core::SlotB1, source));
    const core::ByteBuffer loaded(Data(3).begin(), Data(3).begin() + Desc(3).Phase1Len);
    dialogs.SaveAnswers.push_back(dir / "whistle.wav");
    Ui(3).Save->Click();
    ASSERT_EQ(dialogs.SaveAsked.size(), 1u);
    EXPECT_EQ(dialogs.SaveAsked[0].FileName, "whistle.wav");
    // What was written loads again as it is, into another slot.
    ASSERT_TRUE(form->DropSoundFile(core::SlotB2, dir / "whistle.wav"));
    EXPECT_TRUE(dialogs.Shown.empty());
    EXPECT_EQ(core::ByteBuffer(Data(4).begin(), Data(4).begin() + Desc(4).Phase1Len), loaded);
}

TEST_F(SoundWindow, DropsAreRefusedWhileTheWindowIsLockedOrTheSlotSwitchedOff) {
    const std::string path = Tone("tune.wav", 0.1);
    form->LockUi();
    EXPECT_FALSE(form->AcceptsDrop(core::SlotB1));
    EXPECT_FALSE(form->DropSoundFile(core::SlotB1, path));
    EXPECT_EQ(Desc(3).Phase1Len, 0);
    form->UnlockUi();
    // The button function takes A2 out of use.
    form->AMomentary.Click();
    EXPECT_FALSE(form->DropSoundFile(core::SlotA2, path));
    EXPECT_EQ(Desc(2).Phase1Len, 0);
    EXPECT_TRUE(form->DropSoundFile(core::SlotA1, path));
    EXPECT_GT(Desc(1).Phase1Len, 0);
    EXPECT_TRUE(dialogs.Shown.empty());
}

TEST_F(SoundWindow, ConvertItemAsksForASoundAndUsesTheChannelsRate) {
    form->A8kHz.Click();
    dialogs.OpenAnswers.push_back(Tone("song.flac", 1.0, SF_FORMAT_FLAC | SF_FORMAT_PCM_16));
    Ui(2).Convert->Click();
    ASSERT_EQ(dialogs.OpenAsked.size(), 1u);
    EXPECT_EQ(dialogs.OpenAsked[0].Title, texts::SoundOpen1);
    for (const char* pattern : {"*.wav", "*.flac", "*.ogg", "*.opus", "*.mp3", "*.aiff"})
        EXPECT_NE(dialogs.OpenAsked[0].Filter.find(pattern), std::string::npos) << pattern;
    EXPECT_TRUE(dialogs.Shown.empty());
    EXPECT_NEAR(Desc(2).Phase1Len, 7812, 1);
    // Cancelled: nothing happens.
    Ui(2).Convert->Click();
    EXPECT_NEAR(Desc(2).Phase1Len, 7812, 1);
}

TEST_F(SoundWindow, ListeningPlaysTheSlotAndStopsOnAnotherLoadOrOnClose) {
    const core::ByteBuffer samples{10, 20, 30, 40, 50};
    ASSERT_TRUE(form->DropSoundFile(core::SlotB2, EightBitWav("s.wav", samples)));
    Ui(4).Listen->Click();
    ASSERT_EQ(output.Starts, 1);
    EXPECT_EQ(output.Rate, core::Rate16k);
    EXPECT_EQ(Ui(4).Listen->Caption(), texts::Listen2);
    EXPECT_EQ(form->ListenRoutines().Playing(), core::SlotB2);
    std::vector<std::int16_t> expected;
    for (std::uint8_t b : samples)
        expected.push_back(sound::PcmFrame(b));
    EXPECT_EQ(output.PullAll(), expected);
    // The end of the sound puts the caption back.
    EXPECT_EQ(Ui(4).Listen->Caption(), texts::Listen1);
    EXPECT_EQ(form->ListenRoutines().Playing(), 0);

    // A looping slot plays until stopped by the item.
    Ui(4).RdGrp->SetItemIndex(1);
    Ui(4).Listen->Click();
    EXPECT_EQ(output.PullAll(1000).size(), 1000u);
    Ui(4).Listen->Click();
    EXPECT_EQ(output.Stops, 1);
    EXPECT_EQ(Ui(4).Listen->Caption(), texts::Listen1);

    // Whatever stops the module's tests stops listening: here a load into another slot.
    Ui(4).Listen->Click();
    ASSERT_TRUE(form->DropSoundFile(core::SlotA1, EightBitWav("t.wav", samples)));
    EXPECT_EQ(output.Stops, 2);
    EXPECT_EQ(form->ListenRoutines().Playing(), 0);

    Ui(4).Listen->Click();
    dialogs.ChoiceAnswers.push_back(0);  // the slots' sounds are nowhere else: close anyway
    form->Close();
    EXPECT_EQ(output.Stops, 3);
}

// A second of tone between two of silence, from the convert item and from a drop: the form
// offers trimming (on) and normalising (off) with the result's length, size and the memory
// left; the slot gets what was chosen, and the next form opens with that choice.
TEST_F(SoundWindow, TheShapingFormShowsWhatTheChoiceGivesAndRemembersIt) {
    const std::string path = dir / "padded.wav";
    ASSERT_TRUE(
        WriteSound(path, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 44100, 3.0, [](double t, int) {
            return t >= 1 && t < 2 ? 0.3 * std::sin(2 * std::numbers::pi * 440 * t) : 0.0;
        }));
    using platform::FormValues;
    auto take = [&](std::optional<std::vector<FormValues>> answer) {
        dialogs.FormAnswers.push_back(std::move(answer));
    };
    // Offered as it opens: trimmed.
    dialogs.OpenAnswers.push_back(path);
    take(std::vector<FormValues>{});
    Ui(1).Convert->Click();
    ASSERT_EQ(dialogs.FormsAsked.size(), 1u);
    const platform::FormDialog& asked = dialogs.FormsAsked[0].Form;
    EXPECT_EQ(asked.Title, "Převést a načíst");
    ASSERT_EQ(asked.Checks.size(), 2u);
    EXPECT_EQ(asked.Checks[0].Caption, "Oříznout ticho na začátku a na konci");
    EXPECT_TRUE(asked.Checks[0].Checked);
    EXPECT_FALSE(asked.Checks[1].Checked);
    const std::int64_t trimmed = Desc(1).Phase1Len;
    EXPECT_NEAR(static_cast<double>(trimmed), 15625 + 2 * 156, 20);
    ASSERT_EQ(dialogs.FormsAsked[0].Texts.size(), 1u);
    const std::string& first = dialogs.FormsAsked[0].Texts[0];
    // Written with its thousands apart: 15937 as "15 937".
    const std::string grouped =
        std::to_string(trimmed / 1000) + " " + std::to_string(trimmed % 1000 + 1000).substr(1);
    ASSERT_GE(trimmed, 10000);
    EXPECT_NE(first.find("Zvuk: 1,02 s, " + grouped + " B; volná paměť po načtení: "),
              std::string::npos)
        << first;

    // Trimming off, on the drop: the whole three seconds, and the text followed the change.
    take(std::vector<FormValues>{{{40}, {false, false}}});
    ASSERT_TRUE(form->DropSoundFile(core::SlotB1, path));
    ASSERT_EQ(dialogs.FormsAsked.size(), 2u);
    ASSERT_EQ(dialogs.FormsAsked[1].Texts.size(), 2u);
    EXPECT_NE(dialogs.FormsAsked[1].Texts[1].find("Zvuk: 3 s, 46 875 B;"), std::string::npos)
        << dialogs.FormsAsked[1].Texts[1];
    EXPECT_NEAR(Desc(3).Phase1Len, 46875, 2);

    // The next form opens as the last was taken; normalised and trimmed this time.
    take(std::vector<FormValues>{{{40}, {true, true}}});
    ASSERT_TRUE(form->DropSoundFile(core::SlotB2, path));
    EXPECT_FALSE(dialogs.FormsAsked[2].Form.Checks[0].Checked);
    EXPECT_EQ(Desc(4).Phase1Len, trimmed);
    const auto b2 = Data(4).begin();
    EXPECT_GE(*std::max_element(b2, b2 + Desc(4).Phase1Len), 252);
    EXPECT_LE(*std::max_element(Data(1).begin(), Data(1).begin() + trimmed), 128 + 40);

    // Cancelled: the slot keeps its sound.
    const core::ByteBuffer before = Data(4);
    take(std::nullopt);
    ASSERT_TRUE(form->DropSoundFile(core::SlotB2, Tone("other.wav", 0.5)));
    EXPECT_EQ(Data(4), before);
    EXPECT_TRUE(dialogs.Shown.empty());
}

TEST_F(SoundWindow, TheShapingFormSaysWhenTheResultDoesNotFit) {
    const std::string path = Tone("long.wav", 3.0);
    form->State().MemorySize = 20000;
    ASSERT_TRUE(form->DropSoundFile(core::SlotA1, path));
    ASSERT_EQ(dialogs.FormsAsked.size(), 1u);
    const std::string text = dialogs.FormsAsked[0].Texts.at(0);
    EXPECT_NE(text.find("Zvuk: 3 s, 46 875 B; nevejde se, volných je jen "), std::string::npos)
        << text;
    // Taken all the same: the load refuses it as any sound too long.
    ASSERT_EQ(dialogs.Shown.size(), 1u);
    EXPECT_EQ(dialogs.Shown[0].Text.rfind("Flash paměť vyčerpána! Zvuk potřebuje 46875 B", 0), 0u);
    EXPECT_EQ(Desc(1).Phase1Len, 0);
    // The form and the refusal name the same room in the same digits (the room is over a
    // thousand bytes here, so a grouping of the digits would show).
    const std::string lead = "nevejde se, volných je jen ";
    const std::string room = text.substr(text.find(lead) + lead.size());
    ASSERT_GE(room.size(), 6u) << text;
    EXPECT_EQ(room.substr(room.size() - 2), " B") << text;
    const std::string digits = room.substr(0, room.size() - 2);
    EXPECT_EQ(digits.find_first_not_of("0123456789"), std::string::npos) << text;
    EXPECT_NE(dialogs.Shown[0].Text.find(", volných je " + digits + " B."), std::string::npos)
        << dialogs.Shown[0].Text;
}

}  // namespace
