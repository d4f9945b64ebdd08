#pragma once
// Any sound file libsndfile reads (WAV of any depth or float, AIFF, FLAC, Ogg Vorbis, Opus,
// MP3) to the module's sample bytes: decoded in chunks, mixed to mono, resampled with
// libsoxr at high quality to the channel's rate, scaled to unsigned 8 bits with triangular
// dither and kept within 1..254, so that no sample value becomes a marker byte.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/ProgramState.h"
#include "sound/SoundSource.h"

namespace sound {

// Sources with more channels are refused rather than mixed: no sound file a user means to
// load has them, and each channel costs a decode buffer.
inline constexpr int MaxChannels = 256;
// Rates outside these bounds are refused: below, nothing is a real recording and the
// upsampling filter grows without need; above, no format libsndfile reads goes.
inline constexpr int MinInputRate = 1000;
inline constexpr int MaxInputRate = 768000;

// Recordings carry silence before and after the sound. Silence is what stays this far under
// the loudest sample; of it, KeepMs are kept before the first louder sample and after the
// last one, so that the sound does not start or stop on a cut. A sound with nothing louder
// than silence (all zero) is left whole.
struct TrimOptions {
    int ThresholdDb = 40;
    int KeepMs = 10;
};
inline constexpr int MinTrimThresholdDb = 6;
inline constexpr int MaxTrimThresholdDb = 90;

// What is done to a decoded sound before it becomes bytes.
struct Shaping {
    // Unset: nothing is trimmed.
    std::optional<TrimOptions> Trim;
    // Scales the loudest sample to just below full scale.
    bool Normalize = false;
};

// The samples of [Begin, End) are kept.
struct TrimRange {
    std::size_t Begin = 0;
    std::size_t End = 0;
    std::size_t Length() const { return End - Begin; }
};

// What trimming keeps of mono samples (-1..1) at `rate` samples per second.
TrimRange SilenceTrim(std::span<const float> samples, int rate, const TrimOptions& options);

// Mono samples to the module's bytes: trimmed, normalised (the peak of what is kept), scaled
// with triangular dither and kept within 1..254.
core::ByteBuffer ShapeSound(std::span<const float> samples, int rate, const Shaping& shaping);

// Sample values already in the module's 8-bit form (a RAW or PCM file, a module WAV) need
// no conversion to be shaped. As samples: (value - 128) / 128.
std::vector<float> SamplesOfModuleValues(std::span<const std::uint8_t> values);
// Shaped as ShapeSound shapes a decoded sound: trimming keeps the values as they are, and
// normalising scales them around 128 to the same peak (125 steps from the centre), rounded
// to the nearest value and kept within 1..254. No dither: the values are 8-bit already,
// and a sound only trimmed stays byte for byte what the file holds.
core::ByteBuffer ShapeModuleValues(std::span<const std::uint8_t> values, int rate,
                                   const Shaping& shaping);

// A sound is held as floats while it is shaped: no more than this many samples, one for each
// byte of the largest module's memory.
inline constexpr std::int64_t MaxDecodedLength = core::MaxMemoryBytes;

struct ConvertOptions {
    // Output rate: core::Rate16k or core::Rate8k.
    int Rate = core::Rate16k;
    // Scales the loudest sample to just below full scale.
    bool Normalize = false;
    // Unset: nothing is trimmed. Set, Fits is asked with the trimmed length once the whole
    // sound is decoded (the untrimmed one may well not fit), and the decode stops at
    // MaxDecodedLength.
    std::optional<TrimOptions> Trim;
    // Whether `length` output bytes still fit. Asked with the length the header promises
    // before anything is decoded, and again whenever the output grows past it (a header
    // may promise less than the file holds). Unset = no limit.
    std::function<bool(std::int64_t length)> Fits;
};

enum class ConvertError {
    None,
    Open,      // the file cannot be opened (SystemError) or is no regular file
    NotSound,  // libsndfile does not know the format, or its header is broken
    Empty,     // no frames
    Channels,  // 0 or more than MaxChannels
    Rate,      // outside MinInputRate..MaxInputRate
    Damaged,   // decoding failed half-way (truncated or corrupt data)
    TooLong,   // the output would not fit (Fits said no)
};

struct ConvertResult {
    ConvertError Error = ConvertError::None;
    // Open: the system's error number or files::NotRegularFile. Damaged: the read error,
    // 0 when the data themselves were bad.
    int SystemError = 0;
    // What the header said, for the messages.
    int Channels = 0;
    int InputRate = 0;
    // NotSound, Damaged: what libsndfile found, in the program's words (SoundReason);
    // empty when it said nothing.
    std::string Reason;
    core::ByteBuffer Bytes;
};

// libsndfile's error code in Czech: "neznámý formát" and the like; empty for no error.
std::string SoundReason(int sndfileError);

ConvertResult ConvertSound(SoundSource& source, const ConvertOptions& options);
ConvertResult ConvertFile(const std::string& path, const ConvertOptions& options);

// The sound decoded to mono floats at options.Rate, not yet shaped into bytes: for a caller
// that lets the user pick the shaping with the result in view. Fits is asked as without
// trimming when options.Trim is unset; Bytes stay empty.
struct DecodedSound {
    ConvertResult Result;
    std::vector<float> Samples;
};
DecodedSound DecodeFile(const std::string& path, const ConvertOptions& options);

// An 8-bit mono WAV at the module's rate holding the bytes: the layout the program saves.
core::ByteBuffer ModuleWav(std::span<const std::uint8_t> bytes, bool rate8k);

}  // namespace sound
