// A speech-like recording in A1, its servo track from the loudness, written to the virtual
// module and read back: the whole way a user goes, through the real serial component.

#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <span>
#include <vector>

#include "../link/ModuleRig.h"
#include "../sound/SoundFiles.h"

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

// The servo track the loudness rule gives A1's samples with the form's values as it offers
// them (rest 127, full 252, 20 ms up, 120 ms down, sensitivity 100 %, servo output) at 15625
// samples a second. One value per 256-byte block of what the module holds of A1 (the
// samples and the end marker): the RMS of the block's sample values around 128, leaving out
// its first byte (where the module carries the servo value) and the markers 0 and 255, less
// 1 for the dither in silence; that as a share of the loudest block's; an envelope that
// follows the share, rising by at most 16.384/20 and falling by at most 16.384/120 of the
// way per block (a block plays 256/15625 s = 16.384 ms); the value 127 + 125 x envelope, to
// the nearest whole number.
std::vector<std::uint8_t> TrackByTheRule(std::span<const std::uint8_t> samples) {
    std::vector<std::uint8_t> held(samples.begin(), samples.end());
    held.push_back(0);
    std::vector<double> level;
    for (std::size_t start = 0; start < held.size(); start += 256) {
        double squares = 0;
        int counted = 0;
        for (std::size_t i = start + 1; i < std::min(held.size(), start + 256); ++i) {
            if (held[i] == 0 || held[i] == 255) continue;
            squares += (held[i] - 128.0) * (held[i] - 128.0);
            ++counted;
        }
        level.push_back(counted == 0 ? 0.0 : std::max(0.0, std::sqrt(squares / counted) - 1));
    }
    const double loudest = *std::max_element(level.begin(), level.end());
    std::vector<std::uint8_t> track;
    double envelope = 0;
    for (double l : level) {
        const double share = l / loudest;
        envelope = share > envelope ? std::min(share, envelope + 16.384 / 20)
                                    : std::max(share, envelope - 16.384 / 120);
        track.push_back(static_cast<std::uint8_t>(std::floor(127 + 125 * envelope + 0.5)));
    }
    return track;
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

    ASSERT_FALSE(state.Slots[core::SlotA1].Rate8k);
    ASSERT_FALSE(Form->A1Schalt.Checked());
    const auto samples = static_cast<std::size_t>(state.Slots[core::SlotA1].Phase1Len);
    ASSERT_GT(state.SampleData[core::SlotA1].size(), samples);
    const std::vector<std::uint8_t> track =
        TrackByTheRule(std::span(state.SampleData[core::SlotA1]).first(samples));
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
