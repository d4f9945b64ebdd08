// A speech-like recording in A1, its servo track from the loudness, written to the virtual
// module and read back: the whole way a user goes, through the real serial component.

#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <numbers>

#include "../link/ModuleRig.h"
#include "../sound/SoundFiles.h"
#include "servo/ServoFromSound.h"

using linklayer::test::ModuleRig;

namespace {

struct Syllable {
    double Start;
    double Length;
    double Level;
};
// Five syllables of different length and loudness with short pauses, and half a second of
// silence before and after.
constexpr Syllable Syllables[] = {{0.50, 0.18, 0.50},
                                  {0.86, 0.22, 0.30},
                                  {1.26, 0.15, 0.45},
                                  {1.60, 0.25, 0.25},
                                  {2.05, 0.20, 0.50}};
constexpr double Seconds = 2.75;

// A voice-like sound: a 150 Hz buzz with overtones, each syllable swelling and fading.
double Voice(double t) {
    for (const Syllable& s : Syllables) {
        if (t < s.Start || t >= s.Start + s.Length) continue;
        const double envelope = std::sqrt(std::sin(std::numbers::pi * (t - s.Start) / s.Length));
        const double w = 2 * std::numbers::pi * 150 * t;
        return s.Level * envelope *
               (0.6 * std::sin(w) + 0.3 * std::sin(2 * w) + 0.1 * std::sin(7 * w));
    }
    return 0;
}

struct LoudnessRoundTrip : ::testing::Test, ModuleRig {
    std::string SpeechWav() {
        const std::string path = machine.Root.Path + "/speech.wav";
        EXPECT_TRUE(sound::testing_support::WriteSound(path, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1,
                                                       44100, Seconds,
                                                       [](double t, int) { return Voice(t); }));
        return path;
    }
};

TEST_F(LoudnessRoundTrip, ASpeechLikeTrackMovesWithTheSyllablesAndComesBackFromTheModule) {
    Connect();
    // Converted as it is offered (trimmed), then the loudness track with the form's values.
    Dialogs.OpenAnswers.push_back(SpeechWav());
    Dialogs.TakeFormsAsOffered = true;
    UserClick(*Form->Slot[core::SlotA1].Convert);
    core::ProgramState& state = Form->State();
    ASSERT_GT(state.Slots[core::SlotA1].Phase1Len, 0);
    UserClick(*Form->Slot[core::SlotA1].Loudness);
    ASSERT_EQ(Dialogs.FormsAsked.size(), 2u);
    EXPECT_TRUE(Dialogs.Shown.empty());

    const std::vector<std::uint8_t> track = servo::A1LoudnessTrack(state, {});
    ASSERT_EQ(std::vector<std::uint8_t>(state.ServoTrack.begin(),
                                        state.ServoTrack.begin() + std::ssize(track)),
              track);
    // One swing out of rest for each syllable, as far as the syllable is loud, and back to
    // rest in each pause.
    int swings = 0;
    bool out = false;
    for (std::uint8_t v : track) {
        if (!out && v > 160) {
            ++swings;
            out = true;
        } else if (out && v == 127) {
            out = false;
        }
    }
    EXPECT_EQ(swings, 5);
    EXPECT_EQ(*std::max_element(track.begin(), track.end()), 252);
    // The sound was trimmed to 10 ms before the first syllable: the servo starts moving at once.
    EXPECT_GT(track.front(), 127);

    // Written: each block of A1 in the module starts with its track value.
    UserClick(Form->DownLoad);
    ASSERT_EQ(Form->Status.SimpleText(), core::texts::Ok1);
    const auto flash = Runner->WithModule([](sim::Module& m) { return m.Flash(); });
    const std::size_t a1Bytes = static_cast<std::size_t>(state.Slots[core::SlotA1].Phase1Len);
    for (std::size_t b = 0; b * 256 < a1Bytes; ++b)
        EXPECT_EQ(flash[b * 256], track[b]) << "block " << b;

    // Read back into an emptied window: the same track.
    UserClick(*Form->Slot[core::SlotA1].Clear);
    std::fill(state.ServoTrack.begin(), state.ServoTrack.end(), std::uint8_t{99});
    UserClick(*Form->MIUploadall);
    ASSERT_EQ(Form->Status.SimpleText(), core::texts::Ok1);
    for (std::size_t b = 0; b * 256 < a1Bytes; ++b)
        EXPECT_EQ(state.ServoTrack[b], track[b]) << "block " << b;
}

}  // namespace
