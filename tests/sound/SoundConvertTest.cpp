/*
 * Checks that files decoded through libsndfile come out as the program's 8-bit sample bytes at
 * 15625 or 7812 Hz. Dithering, clipping to 1..254, optional normalising and silence trimming are
 * applied along the way, and the length is judged through the Fits callback. Sound files are
 * written into a temporary SoundDir by WriteSound and measured with Rms and ZeroCrossingFrequency.
 * Hand-built WAV bytes and a counting MemorySource feed ConvertSound directly to test refusals.
 * DecodeFile followed by ShapeSound is expected to give the same bytes as ConvertFile with the
 * same options.
 */
#include "sound/SoundConvert.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <fstream>
#include <iterator>
#include <numbers>

#include "SoundFiles.h"
#include "files/FileSystem.h"
#include "files/WavHeader.h"

namespace sound {
namespace {

using testing_support::Rms;
using testing_support::Sine;
using testing_support::SoundDir;
using testing_support::WriteSound;
using testing_support::ZeroCrossingFrequency;

// A missing file leaves the stream failed, which gives an empty vector.
std::vector<std::uint8_t> ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// An empty result fails the assertion. Otherwise every byte must lie in 1..254, keeping out the 0
// and 255 the slot layout adds around phases.
void ExpectNoMarkers(const std::vector<std::uint8_t>& bytes) {
    const auto [lo, hi] = std::minmax_element(bytes.begin(), bytes.end());
    ASSERT_NE(lo, bytes.end());
    EXPECT_GE(*lo, 1);
    EXPECT_LE(*hi, 254);
}

// One source format. Name labels the instantiation, and File's extension chooses the container
// WriteSound writes.
struct ToneCase {
    const char* Name;
    const char* File;
    int Format;
    int Channels;
    int InRate;
    int OutRate;
    // Allowed error of the level: lossy codecs change it a little.
    double LevelTolerance;
};

class ToneConversion : public ::testing::TestWithParam<ToneCase> {};

// A 1 kHz sine at half scale for 2 s: the length follows the rate, the tone keeps its
// frequency and level, and no byte is a marker.
TEST_P(ToneConversion, KeepsLengthFrequencyAndLevel) {
    const ToneCase& c = GetParam();
    SoundDir dir;
    const std::string path = dir / c.File;
    constexpr double Seconds = 2.0;
    ASSERT_TRUE(WriteSound(path, c.Format, c.Channels, c.InRate, Seconds, Sine(1000, 0.5)));

    ConvertOptions options;
    options.Rate = c.OutRate;
    const ConvertResult result = ConvertFile(path, options);
    ASSERT_EQ(result.Error, ConvertError::None);
    EXPECT_EQ(result.Channels, c.Channels);
    EXPECT_EQ(result.InputRate, c.InRate);

    // For example, 2 s at 15625 Hz gives 31250 bytes.
    const double expectedLength = Seconds * c.OutRate;
    // Lossy codecs may add or drop a few frames of padding.
    const double lengthTolerance = c.LevelTolerance > 1 ? 0.01 * expectedLength : 1.0;
    EXPECT_NEAR(static_cast<double>(result.Bytes.size()), expectedLength, lengthTolerance);
    EXPECT_NEAR(ZeroCrossingFrequency(result.Bytes, c.OutRate), 1000.0, 2.0);
    // Half of the 128 steps of full scale, as RMS of a sine, over the middle of the sound.
    EXPECT_NEAR(Rms(result.Bytes, result.Bytes.size() / 10), 0.5 * 128 / std::sqrt(2.0),
                c.LevelTolerance);
    // The level expected above is 0.5 × 128 / √2 ≈ 45.25 steps about the centre.
    ExpectNoMarkers(result.Bytes);
}

// Every lossless case allows 0.6 of a step in level, and the lossy ones 2.5.
INSTANTIATE_TEST_SUITE_P(
    Sources, ToneConversion,
    ::testing::Values(
        ToneCase{"Wav16Stereo44k", "a.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 44100, 15625, 0.6},
        ToneCase{"Wav16Stereo44kTo8k", "a.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 44100, 7812,
                 0.6},
        ToneCase{"WavFloatMono48k", "f.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 1, 48000, 15625, 0.6},
        ToneCase{"Wav24Mono96k", "p.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_24, 1, 96000, 15625, 0.6},
        ToneCase{"Aiff16Mono22k", "a.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_16, 1, 22050, 7812, 0.6},
        ToneCase{"Flac16Stereo44k", "a.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 2, 44100, 15625,
                 0.6},
        ToneCase{"OggVorbisStereo44k", "a.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 2, 44100, 15625,
                 2.5},
        ToneCase{"OggOpusStereo48k", "a.opus", SF_FORMAT_OGG | SF_FORMAT_OPUS, 2, 48000, 15625,
                 2.5},
        ToneCase{"Mp3Stereo44k", "a.mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 2, 44100,
                 15625, 2.5}),
    [](const auto& testInfo) { return std::string(testInfo.param.Name); });

// The resampler filters what the new rate cannot hold: a 5 kHz tone at 7812 Hz (Nyquist
// 3906 Hz) comes out as near silence; at 15625 Hz it stays.
TEST(SoundConvert, ToneAboveNyquistIsFilteredOut) {
    SoundDir dir;
    const std::string path = dir / "high.wav";
    // Written at 44100 Hz so that 5 kHz is held in the source and only the conversion can remove
    // it.
    ASSERT_TRUE(WriteSound(path, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 44100, 1.0, Sine(5000, 0.5)));
    ConvertOptions slow;
    slow.Rate = core::Rate8k;
    const ConvertResult filtered = ConvertFile(path, slow);
    ASSERT_EQ(filtered.Error, ConvertError::None);
    EXPECT_LT(Rms(filtered.Bytes, 100), 1.0);

    // Default options keep the 15625 Hz rate, whose Nyquist of 7812.5 Hz passes 5 kHz.
    const ConvertResult kept = ConvertFile(path, {});
    ASSERT_EQ(kept.Error, ConvertError::None);
    EXPECT_NEAR(Rms(kept.Bytes, 100), 0.5 * 128 / std::sqrt(2.0), 1.0);
}

TEST(SoundConvert, SilenceIsTheCentreWithinOneStep) {
    SoundDir dir;
    const std::string path = dir / "quiet.wav";
    ASSERT_TRUE(WriteSound(path, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 44100, 1.0,
                           [](double, int) { return 0.0; }));
    const ConvertResult result = ConvertFile(path, {});
    ASSERT_EQ(result.Error, ConvertError::None);
    ASSERT_FALSE(result.Bytes.empty());
    // Silence must stay within one step of 128.
    for (std::uint8_t b : result.Bytes)
        ASSERT_TRUE(b >= 127 && b <= 129) << int(b);
    // Dithered, not just rounded: both neighbours turn up.
    EXPECT_NE(std::count(result.Bytes.begin(), result.Bytes.end(), 127), 0);
    EXPECT_NE(std::count(result.Bytes.begin(), result.Bytes.end(), 129), 0);
}

// A full-scale square overshoots in the resampler (Gibbs); the bytes clip at 1 and 254
// and never become markers. A float source beyond full scale clips the same way.
TEST(SoundConvert, FullScaleClipsWithinSampleValues) {
    SoundDir dir;
    struct Case {
        const char* File;
        int Format;
        double Level;
    };
    // The float source is eight times full scale, so only clipping can bring it into range.
    for (const Case& c : {Case{"square.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1.0},
                          Case{"loud.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 8.0}}) {
        SCOPED_TRACE(c.File);
        const std::string path = dir / c.File;
        ASSERT_TRUE(WriteSound(path, c.Format, 1, 44100, 0.5, [&](double t, int) {
            // A 500 Hz square: the first half of each 2 ms period is +Level and the second half
            // −Level.
            return std::fmod(t * 500, 1.0) < 0.5 ? c.Level : -c.Level;
        }));
        const ConvertResult result = ConvertFile(path, {});
        ASSERT_EQ(result.Error, ConvertError::None);
        ExpectNoMarkers(result.Bytes);
        // Both limits are reached exactly: clipped to 1 and 254, never to 0 or 255.
        EXPECT_EQ(*std::min_element(result.Bytes.begin(), result.Bytes.end()), 1);
        EXPECT_EQ(*std::max_element(result.Bytes.begin(), result.Bytes.end()), 254);
    }
}

TEST(SoundConvert, NormaliseRaisesThePeakAndIsOffByDefault) {
    SoundDir dir;
    const std::string path = dir / "soft.wav";
    ASSERT_TRUE(WriteSound(path, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 44100, 1.0, Sine(440, 0.1)));
    const ConvertResult plain = ConvertFile(path, {});
    ASSERT_EQ(plain.Error, ConvertError::None);
    // A 0.1 sine peaks near 12.8 steps, so 142 leaves room for rounding and dither.
    EXPECT_LE(*std::max_element(plain.Bytes.begin(), plain.Bytes.end()), 128 + 14);

    ConvertOptions options;
    options.Normalize = true;
    const ConvertResult loud = ConvertFile(path, options);
    ASSERT_EQ(loud.Error, ConvertError::None);
    // Normalised, the same tone must reach within two or three steps of 1 and 254.
    EXPECT_GE(*std::max_element(loud.Bytes.begin(), loud.Bytes.end()), 252);
    EXPECT_LE(*std::min_element(loud.Bytes.begin(), loud.Bytes.end()), 4);
    ExpectNoMarkers(loud.Bytes);
}

// A tone of `amplitude` from `from` to `to` seconds, `floor` elsewhere (a constant offset
// stands for background noise).
std::vector<float> Burst(double seconds, double from, double to, float amplitude = 0.5F,
                         float floor = 0.0F, int rate = 15625) {
    // Every sample starts at `floor`; only those in [from, to) become the 440 Hz tone.
    std::vector<float> samples(static_cast<std::size_t>(seconds * rate), floor);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const double t = static_cast<double>(i) / rate;
        if (t >= from && t < to)
            samples[i] = amplitude * static_cast<float>(std::sin(2 * std::numbers::pi * 440 * t));
    }
    return samples;
}

struct TrimCase {
    const char* Name;
    std::vector<float> Samples;
    TrimOptions Options;
    std::size_t Begin;
    std::size_t End;
};

class Trim : public ::testing::TestWithParam<TrimCase> {};

// The options' fields hold, as the cases show, a threshold in decibels and a margin of kept
// milliseconds, with 10 ms by default.
TEST_P(Trim, KeepsTheSoundAndAFewMillisecondsAroundIt) {
    const TrimCase& c = GetParam();
    const TrimRange kept = SilenceTrim(c.Samples, 15625, c.Options);
    // Within two samples: where the sine first leaves the threshold.
    EXPECT_NEAR(static_cast<double>(kept.Begin), static_cast<double>(c.Begin), 2);
    EXPECT_NEAR(static_cast<double>(kept.End), static_cast<double>(c.End), 2);
}

// At 15625 Hz, 156 samples are 10 ms and the tone spans samples 31250..46875. A margin of 0 keeps
// exactly that span. A floor of 0.0028 under a 0.9 tone lies about 50 dB down, so a 40 dB
// threshold trims it away and a 60 dB one keeps the whole 3 s. When nothing, or everything, counts
// as sound, the whole range is returned.
INSTANTIATE_TEST_SUITE_P(
    Cases, Trim,
    ::testing::Values(
        // 1 s of tone between two seconds of silence: 1 s and 10 ms on either side.
        TrimCase{"ToneBetweenSilences", Burst(5, 2, 3), {}, 31250 - 156, 46875 + 156},
        TrimCase{"NothingKept", Burst(5, 2, 3), {40, 0}, 31250, 46875},
        TrimCase{"ToneToTheEdgesIsWhole", Burst(1, 0, 1), {}, 0, 15625},
        TrimCase{"AllSilenceIsWhole", std::vector<float>(1000, 0.0F), {}, 0, 1000},
        TrimCase{"NoiseFiftyDecibelsDownIsSilence",
                 Burst(3, 1, 2, 0.9F, 0.0028F),
                 {40, 10},
                 15625 - 156,
                 31250 + 156},
        TrimCase{
            "ButNotForASixtyDecibelThreshold", Burst(3, 1, 2, 0.9F, 0.0028F), {60, 10}, 0, 46875}),
    [](const auto& param) { return std::string(param.param.Name); });

TEST(SoundConvert, ATrimmedSoundIsMeasuredOnlyOnceTrimmed) {
    SoundDir dir;
    const std::string path = dir / "padded.wav";
    ASSERT_TRUE(
        WriteSound(path, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 44100, 5.0, [](double t, int) {
            return t >= 2 && t < 3 ? 0.3 * std::sin(2 * std::numbers::pi * 440 * t) : 0.0;
        }));
    std::vector<std::int64_t> asked;
    ConvertOptions options;
    // Records every length Fits is asked about.
    options.Fits = [&](std::int64_t length) {
        asked.push_back(length);
        return length <= 20000;
    };
    // Untrimmed, 5 s do not fit into 20000 bytes.
    EXPECT_EQ(ConvertFile(path, options).Error, ConvertError::TooLong);

    asked.clear();
    options.Trim = TrimOptions{};
    const ConvertResult trimmed = ConvertFile(path, options);
    ASSERT_EQ(trimmed.Error, ConvertError::None);
    // About 1 s of tone plus 10 ms on each side.
    EXPECT_NEAR(static_cast<double>(trimmed.Bytes.size()), 15625 + 2 * 156, 20);
    // Fits is asked exactly once, and with the trimmed length, not the untrimmed one.
    EXPECT_EQ(asked, std::vector<std::int64_t>{std::ssize(trimmed.Bytes)});
    // The 0.3 tone is left near 38 steps high when not normalised.
    EXPECT_LE(*std::max_element(trimmed.Bytes.begin(), trimmed.Bytes.end()), 128 + 40);

    // Normalised as well: the peak of what is kept goes to full scale.
    options.Normalize = true;
    const ConvertResult loud = ConvertFile(path, options);
    ASSERT_EQ(loud.Error, ConvertError::None);
    EXPECT_EQ(loud.Bytes.size(), trimmed.Bytes.size());
    EXPECT_GE(*std::max_element(loud.Bytes.begin(), loud.Bytes.end()), 252);
    ExpectNoMarkers(loud.Bytes);

    // The window decodes once and shapes what the user picks: the same bytes.
    const DecodedSound decoded = DecodeFile(path, options);
    ASSERT_EQ(decoded.Result.Error, ConvertError::None);
    // Shaping the once-decoded samples with the same choices must give the bytes ConvertFile gave,
    // both normalised and not.
    EXPECT_EQ(ShapeSound(decoded.Samples, options.Rate, {options.Trim, true}), loud.Bytes);
    EXPECT_EQ(ShapeSound(decoded.Samples, options.Rate, {TrimOptions{}, false}), trimmed.Bytes);
}

// Counts what libsndfile reads, to show that a long file is refused from its header.
class CountingSource : public MemorySource {
public:
    using MemorySource::MemorySource;
    // Adds up the bytes actually handed over, so the test can see how far decoding got.
    std::size_t Read(void* buffer, std::size_t n) override {
        const std::size_t got = MemorySource::Read(buffer, n);
        BytesRead += got;
        return got;
    }
    std::size_t BytesRead = 0;
};

TEST(SoundConvert, LongFileIsRefusedBeforeItsDataAreDecoded) {
    SoundDir dir;
    const std::string path = dir / "long.wav";
    ASSERT_TRUE(WriteSound(path, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 44100, 10.0, Sine(440, 0.5)));
    const std::vector<std::uint8_t> bytes = ReadAll(path);

    std::int64_t asked = -1;
    ConvertOptions options;
    options.Fits = [&](std::int64_t length) {
        asked = length;
        return length <= 100000;
    };
    CountingSource source(bytes);
    const ConvertResult result = ConvertSound(source, options);
    EXPECT_EQ(result.Error, ConvertError::TooLong);
    EXPECT_TRUE(result.Bytes.empty());
    // 10 s at 15625 Hz: the output length is computed from the header's frame count and rate
    // alone.
    EXPECT_EQ(asked, 156250);
    // Less than a tenth of the file read shows the refusal came before the sample data.
    EXPECT_LT(source.BytesRead, bytes.size() / 10);

    // Just long enough fits.
    options.Fits = [](std::int64_t length) { return length <= 156251; };
    EXPECT_EQ(ConvertFile(path, options).Error, ConvertError::None);
}

TEST(SoundConvert, AStreamThatDoesNotStateItsLengthIsRefusedOnlyIfItReallyDoesNotFit) {
    // A FLAC written to a pipe has 0 in its STREAMINFO's sample count, which libsndfile
    // reports as an unknown length. It used to count as endless and be refused as too long.
    SoundDir dir;
    const std::string path = dir / "stream.flac";
    if (!WriteSound(path, SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 1, 44100, 3.0, Sine(440, 0.5)))
        GTEST_SKIP() << "no FLAC in this libsndfile";
    std::vector<std::uint8_t> bytes = ReadAll(path);
    ASSERT_GT(bytes.size(), 26u);
    // "fLaC", the block header, then the 36-bit total at the end of STREAMINFO's 18th byte.
    bytes[8 + 13] &= 0xF0;
    std::fill(bytes.begin() + 8 + 14, bytes.begin() + 8 + 18, std::uint8_t{0});
    const std::string stream = dir / "stream0.flac";
    std::ofstream(stream, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::ssize(bytes));

    ConvertOptions options;
    options.Fits = [](std::int64_t length) { return length <= 1048576; };
    // 3 s at 15625 Hz, about 46875 bytes, well within 1048576.
    const ConvertResult result = ConvertFile(stream, options);
    EXPECT_EQ(result.Error, ConvertError::None);
    EXPECT_NEAR(static_cast<double>(result.Bytes.size()), 3 * 15625, 20);

    // What does not fit is still refused, once the decoded sound outgrows the room.
    options.Fits = [](std::int64_t length) { return length <= 20000; };
    const ConvertResult tooLong = ConvertFile(stream, options);
    EXPECT_EQ(tooLong.Error, ConvertError::TooLong);
    EXPECT_TRUE(tooLong.Bytes.empty());
}

// A WAV written by hand, so that its header can say what a writer would refuse to.
std::vector<std::uint8_t> HandWav(std::uint16_t channels, std::uint32_t rate,
                                  std::uint32_t dataLength, std::size_t dataHeld) {
    // Builds the 44-byte PCM WAV header by hand, little-endian. It gives the RIFF size as 36 +
    // dataLength, a 16-byte fmt chunk of 16-bit samples, and the data chunk's declared length.
    // Then it appends only `dataHeld` filler bytes, so the declared and actual lengths can differ.
    std::vector<std::uint8_t> w;
    auto put32 = [&](std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            w.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    };
    auto put16 = [&](std::uint16_t v) {
        w.push_back(static_cast<std::uint8_t>(v));
        w.push_back(static_cast<std::uint8_t>(v >> 8));
    };
    auto tag = [&](const char* t) {
        for (int i = 0; i < 4; ++i)
            w.push_back(static_cast<std::uint8_t>(t[i]));
    };
    tag("RIFF");
    put32(36 + dataLength);
    tag("WAVE");
    tag("fmt ");
    put32(16);
    put16(1);
    put16(channels);
    put32(rate);
    // Byte rate and block align follow from 16-bit samples, so these stay consistent with the
    // channel count.
    put32(rate * channels * 2U);
    put16(static_cast<std::uint16_t>(channels * 2));
    put16(16);
    tag("data");
    put32(dataLength);
    for (std::size_t i = 0; i < dataHeld; ++i)
        w.push_back(static_cast<std::uint8_t>(i * 37));
    return w;
}

struct BadCase {
    const char* Name;
    std::vector<std::uint8_t> Bytes;
    ConvertError Expected;
};

class BadInput : public ::testing::TestWithParam<BadCase> {};

TEST_P(BadInput, IsRefusedWithItsReason) {
    // Fed from memory, so no file system error can mix with the decoding result.
    MemorySource source(GetParam().Bytes);
    const ConvertResult result = ConvertSound(source, {});
    EXPECT_EQ(result.Error, GetParam().Expected);
    EXPECT_TRUE(result.Bytes.empty());
}

// Keeps the first n bytes, cutting a header wherever needed.
std::vector<std::uint8_t> Cut(std::vector<std::uint8_t> bytes, std::size_t n) {
    bytes.resize(n);
    return bytes;
}

std::vector<std::uint8_t> Text(const char* s) {
    return {s, s + std::strlen(s)};
}

// 30 bytes stop inside the 44-byte header. A declared length of 0 decodes to no frames and gives
// Empty rather than NotSound. The 300-channel and 200 Hz headers open but are refused for their
// channel count and rate.
INSTANTIATE_TEST_SUITE_P(
    Files, BadInput,
    ::testing::Values(
        BadCase{"Empty", {}, ConvertError::NotSound},
        BadCase{"Text", Text("this is no sound at all, just some words"), ConvertError::NotSound},
        BadCase{"HeaderCutShort", Cut(HandWav(1, 44100, 100, 100), 30), ConvertError::NotSound},
        BadCase{"ZeroFrames", HandWav(1, 44100, 0, 0), ConvertError::Empty},
        BadCase{"HugeChannelCount", HandWav(300, 44100, 6000, 6000), ConvertError::Channels},
        // libsndfile itself refuses a rate of 0.
        BadCase{"RateZero", HandWav(1, 0, 100, 100), ConvertError::NotSound},
        BadCase{"RateTooLow", HandWav(1, 200, 100, 100), ConvertError::Rate}),
    [](const auto& testInfo) { return std::string(testInfo.param.Name); });

TEST(SoundConvert, HeaderPromisingMoreThanTheFileHoldsGivesWhatIsThere) {
    // 2000 frames held, 20000 promised.
    const std::vector<std::uint8_t> bytes = HandWav(1, 15625, 40000, 4000);
    MemorySource source(bytes);
    const ConvertResult result = ConvertSound(source, {});
    ASSERT_EQ(result.Error, ConvertError::None);
    EXPECT_NEAR(static_cast<double>(result.Bytes.size()), 2000, 1);
}

TEST(SoundConvert, OpenFailuresCarryTheSystemError) {
    SoundDir dir;
    // A missing file reports the system's ENOENT.
    const ConvertResult missing = ConvertFile(dir / "none.wav", {});
    EXPECT_EQ(missing.Error, ConvertError::Open);
    EXPECT_EQ(missing.SystemError, ENOENT);
    // Joining "" names the directory itself, which is refused as not a regular file.
    const ConvertResult folder = ConvertFile(dir / "", {});
    EXPECT_EQ(folder.Error, ConvertError::Open);
    EXPECT_EQ(folder.SystemError, files::NotRegularFile);
}

TEST(SoundConvert, ModuleWavHoldsTheBytesBehindTheProgramsHeader) {
    const std::vector<std::uint8_t> bytes{1, 128, 254, 77};
    for (bool rate8k : {false, true}) {
        // Puts the program's WAV header in front of the bytes; the flag chooses between the two
        // rates.
        const core::ByteBuffer wav = ModuleWav(bytes, rate8k);
        const files::WavHeaderInfo info = files::CheckWavHeader(wav);
        EXPECT_EQ(info.Result, files::WavCheck::Ok);
        EXPECT_EQ(info.DataLength, bytes.size());
        EXPECT_EQ(info.Rate, rate8k ? core::Rate8k : core::Rate16k);
        // The sample bytes follow the header unchanged, starting at WavHeaderSize.
        EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), wav.begin() + files::WavHeaderSize));
    }
}

}  // namespace
}  // namespace sound
