#include "sound/SoundConvert.h"

#include <sndfile.h>
#include <soxr.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <vector>

#include "files/WavHeader.h"
#include "sound/SoundTexts.h"

namespace sound {

namespace {

// Frames per decode chunk are chosen so that a chunk holds about this many samples,
// whatever the channel count.
constexpr std::size_t ChunkSamples = 16384;
// Full scale of the output around the centre 128: the step of an ordinary 8-bit file, so
// that the quantisation noise is no larger than theirs; only the extremes of a full-scale
// signal land on the clamp. Normalising aims one step inside the clamp, so that the
// dither seldom reaches it.
constexpr float Scale = 128.0F;
constexpr float NormalizePeak = 125.0F / 128.0F;

// libsndfile's virtual I/O onto a SoundSource.
sf_count_t VioLength(void* user) {
    return static_cast<SoundSource*>(user)->Length();
}
sf_count_t VioSeek(sf_count_t offset, int whence, void* user) {
    return static_cast<SoundSource*>(user)->Seek(offset, whence);
}
sf_count_t VioRead(void* ptr, sf_count_t count, void* user) {
    if (count <= 0) return 0;
    return static_cast<sf_count_t>(
        static_cast<SoundSource*>(user)->Read(ptr, static_cast<std::size_t>(count)));
}
sf_count_t VioWrite(const void*, sf_count_t, void*) {
    return 0;
}
sf_count_t VioTell(void* user) {
    return static_cast<SoundSource*>(user)->Tell();
}

struct SndfileClose {
    void operator()(SNDFILE* f) const { sf_close(f); }
};
struct SoxrDelete {
    void operator()(soxr_t s) const { soxr_delete(s); }
};

// Triangular dither of one output step: the sum of two independent uniform values in
// -0.5..0.5. A fixed seed makes a conversion repeatable.
class Dither {
public:
    float Next() { return Uniform() - Uniform(); }

private:
    float Uniform() {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 17;
        state_ ^= state_ << 5;
        return static_cast<float>(state_ >> 8) * (1.0F / 16777216.0F);
    }
    std::uint32_t state_ = 0x9E3779B9U;
};

std::uint8_t Quantise(float value, float gain, Dither& dither) {
    float v = value * gain * Scale + 128.0F + dither.Next();
    if (!std::isfinite(v)) v = 128.0F;
    return static_cast<std::uint8_t>(std::lrint(std::clamp(v, 1.0F, 254.0F)));
}

bool Fits(const ConvertOptions& options, std::int64_t length) {
    // A sound that is trimmed is measured once trimmed; until then it is only held within
    // the bound of a decode.
    if (options.Trim) return length <= MaxDecodedLength;
    return !options.Fits || options.Fits(length);
}

ConvertResult Failed(ConvertError error, ConvertResult result = {}) {
    result.Error = error;
    result.Bytes.clear();
    return result;
}

}  // namespace

std::string SoundReason(int sndfileError) {
    switch (sndfileError) {
        case SF_ERR_NO_ERROR:
            return "";
        case SF_ERR_UNRECOGNISED_FORMAT:
            return messages::UnknownFormat1;
        case SF_ERR_SYSTEM:
            return messages::SystemFault1;
        case SF_ERR_MALFORMED_FILE:
            return messages::MalformedFile1;
        case SF_ERR_UNSUPPORTED_ENCODING:
            return messages::UnsupportedEncoding1;
        default:
            // libsndfile's finer codes name details of single formats.
            return messages::LibraryError(sndfileError);
    }
}

namespace {

// Decodes the source; with `floats` the mono samples at the output rate are kept there for
// shaping, without it they are scaled and dithered into result.Bytes as they come.
ConvertResult Decode(SoundSource& source, const ConvertOptions& options,
                     std::vector<float>* floats) {
    ConvertResult result;
    SF_VIRTUAL_IO vio{VioLength, VioSeek, VioRead, VioWrite, VioTell};
    SF_INFO info{};
    std::unique_ptr<SNDFILE, SndfileClose> file(sf_open_virtual(&vio, SFM_READ, &info, &source));
    if (!file) {
        result.Reason = SoundReason(sf_error(nullptr));
        return Failed(ConvertError::NotSound, result);
    }
    result.Channels = info.channels;
    result.InputRate = info.samplerate;
    if (info.channels <= 0 || info.channels > MaxChannels)
        return Failed(ConvertError::Channels, result);
    if (info.samplerate < MinInputRate || info.samplerate > MaxInputRate)
        return Failed(ConvertError::Rate, result);
    if (info.frames <= 0) return Failed(ConvertError::Empty, result);

    // The refusal of a long file comes before its data are decoded: the length the header
    // promises, at the output rate. A stream that does not state its length (a FLAC written
    // to a pipe, a cut Ogg) says SF_COUNT_MAX: it is decoded, and refused only once what
    // it really holds outgrows the memory.
    const bool lengthKnown = info.frames != SF_COUNT_MAX;
    const double ratio = static_cast<double>(options.Rate) / info.samplerate;
    const double promised = lengthKnown ? std::ceil(static_cast<double>(info.frames) * ratio) : 0.0;
    if (promised > static_cast<double>(INT64_MAX / 2) ||
        (lengthKnown && !Fits(options, static_cast<std::int64_t>(promised))))
        return Failed(ConvertError::TooLong, result);

    soxr_error_t soxrError = nullptr;
    const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
    const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
    const soxr_runtime_spec_t runtime = soxr_runtime_spec(1);
    std::unique_ptr<soxr, SoxrDelete> resampler(
        soxr_create(info.samplerate, options.Rate, 1, &soxrError, &io, &quality, &runtime));
    if (!resampler || soxrError) return Failed(ConvertError::Rate, result);

    const auto channels = static_cast<std::size_t>(info.channels);
    const std::size_t chunkFrames = std::max<std::size_t>(1, ChunkSamples / channels);
    std::vector<float> interleaved(chunkFrames * channels);
    std::vector<float> mono(chunkFrames);
    std::vector<float> resampled(std::min<std::size_t>(
        static_cast<std::size_t>(std::ceil(chunkFrames * ratio)) + 256, 65536));
    // Without shaping, each piece of output is scaled and dithered as it comes, so only
    // the bytes are held; trimming and normalising need the whole sound first.
    core::ByteBuffer& bytes = result.Bytes;
    Dither dither;
    // The promise is only a first guess for the buffer: a lying header must not make us
    // reserve more than a sample can hold.
    const auto reserve =
        static_cast<std::size_t>(std::min(promised, static_cast<double>(MaxDecodedLength)));
    if (floats)
        floats->reserve(reserve);
    else
        bytes.reserve(reserve);
    std::int64_t promisedLength = static_cast<std::int64_t>(promised);
    std::int64_t outputLength = 0;

    // Runs the resampler over `frames` mono frames (nullptr: the end, drain it) and keeps
    // its output; false once the output outgrows what fits.
    auto resample = [&](const float* in, std::size_t frames) {
        for (;;) {
            std::size_t used = 0;
            std::size_t made = 0;
            if (soxr_process(resampler.get(), in, frames, &used, resampled.data(), resampled.size(),
                             &made))
                return false;
            outputLength += static_cast<std::int64_t>(made);
            if (outputLength > promisedLength) {
                if (!Fits(options, outputLength)) return false;
                promisedLength = outputLength;
            }
            if (floats)
                floats->insert(floats->end(), resampled.begin(),
                               resampled.begin() + static_cast<std::ptrdiff_t>(made));
            else
                for (std::size_t i = 0; i < made; ++i)
                    bytes.push_back(Quantise(resampled[i], 1.0F, dither));
            if (in) {
                in += used;
                frames -= used;
                if (frames == 0) return true;
            } else if (made == 0) {
                return true;
            }
        }
    };

    std::int64_t framesRead = 0;
    for (;;) {
        const sf_count_t got =
            sf_readf_float(file.get(), interleaved.data(), static_cast<sf_count_t>(chunkFrames));
        if (got <= 0) break;
        framesRead += got;
        for (sf_count_t i = 0; i < got; ++i) {
            const float* frame = interleaved.data() + static_cast<std::size_t>(i) * channels;
            float sum = 0;
            for (std::size_t c = 0; c < channels; ++c)
                sum += frame[c];
            float value = sum / static_cast<float>(channels);
            // Float sources may hold anything; the output clips at full scale anyway, and a
            // NaN or infinity would spread through the filter.
            if (!std::isfinite(value)) value = 0;
            mono[static_cast<std::size_t>(i)] = std::clamp(value, -1.0F, 1.0F);
        }
        if (!resample(mono.data(), static_cast<std::size_t>(got)))
            return Failed(ConvertError::TooLong, result);
    }
    if (sf_error(file.get()) != SF_ERR_NO_ERROR) {
        result.SystemError = source.ReadError();
        result.Reason = SoundReason(sf_error(file.get()));
        return Failed(ConvertError::Damaged, result);
    }
    if (framesRead == 0) return Failed(ConvertError::Empty, result);
    if (!resample(nullptr, 0)) return Failed(ConvertError::TooLong, result);
    if (outputLength == 0) return Failed(ConvertError::Empty, result);
    return result;
}

ConvertResult OpenFailed(int err) {
    ConvertResult result;
    result.Error = ConvertError::Open;
    result.SystemError = err;
    return result;
}

}  // namespace

TrimRange SilenceTrim(std::span<const float> samples, int rate, const TrimOptions& options) {
    float peak = 0;
    for (float v : samples)
        peak = std::max(peak, std::abs(v));
    if (!(peak > 0)) return {0, samples.size()};
    const int db = std::clamp(options.ThresholdDb, MinTrimThresholdDb, MaxTrimThresholdDb);
    const float threshold = peak * std::pow(10.0F, -static_cast<float>(db) / 20.0F);
    auto loud = [threshold](float v) { return std::abs(v) > threshold; };
    const auto first = std::find_if(samples.begin(), samples.end(), loud);
    const auto last = std::find_if(samples.rbegin(), samples.rend(), loud);
    const auto keep = static_cast<std::size_t>(
        std::max<std::int64_t>(0, std::int64_t{options.KeepMs} * std::max(rate, 0) / 1000));
    const auto begin = static_cast<std::size_t>(first - samples.begin());
    const auto end = samples.size() - static_cast<std::size_t>(last - samples.rbegin());
    return {begin - std::min(begin, keep), std::min(samples.size(), end + keep)};
}

core::ByteBuffer ShapeSound(std::span<const float> samples, int rate, const Shaping& shaping) {
    const TrimRange kept =
        shaping.Trim ? SilenceTrim(samples, rate, *shaping.Trim) : TrimRange{0, samples.size()};
    const std::span<const float> sound = samples.subspan(kept.Begin, kept.Length());
    float gain = 1.0F;
    if (shaping.Normalize) {
        float peak = 0;
        for (float v : sound)
            peak = std::max(peak, std::abs(v));
        if (peak > 1e-6F) gain = NormalizePeak / peak;
    }
    core::ByteBuffer bytes(sound.size());
    Dither dither;
    for (std::size_t i = 0; i < sound.size(); ++i)
        bytes[i] = Quantise(sound[i], gain, dither);
    return bytes;
}

std::vector<float> SamplesOfModuleValues(std::span<const std::uint8_t> values) {
    std::vector<float> samples(values.size());
    for (std::size_t i = 0; i < values.size(); ++i)
        samples[i] = (static_cast<float>(values[i]) - 128.0F) / Scale;
    return samples;
}

core::ByteBuffer ShapeModuleValues(std::span<const std::uint8_t> values, int rate,
                                   const Shaping& shaping) {
    TrimRange kept{0, values.size()};
    if (shaping.Trim) kept = SilenceTrim(SamplesOfModuleValues(values), rate, *shaping.Trim);
    const auto sound = values.subspan(kept.Begin, kept.Length());
    core::ByteBuffer bytes(sound.begin(), sound.end());
    if (!shaping.Normalize) return bytes;
    int peak = 0;
    for (std::uint8_t v : sound)
        peak = std::max(peak, std::abs(int{v} - 128));
    if (peak == 0) return bytes;
    const double gain = NormalizePeak * Scale / peak;
    for (std::uint8_t& v : bytes)
        v = static_cast<std::uint8_t>(
            std::clamp<long>(std::lround(128 + (int{v} - 128) * gain), 1, 254));
    return bytes;
}

ConvertResult ConvertSound(SoundSource& source, const ConvertOptions& options) {
    if (!options.Trim && !options.Normalize) return Decode(source, options, nullptr);
    std::vector<float> floats;
    ConvertResult result = Decode(source, options, &floats);
    if (result.Error != ConvertError::None) return result;
    result.Bytes = ShapeSound(floats, options.Rate, {options.Trim, options.Normalize});
    if (options.Trim) {
        if (result.Bytes.empty()) return Failed(ConvertError::Empty, result);
        if (options.Fits && !options.Fits(std::ssize(result.Bytes)))
            return Failed(ConvertError::TooLong, result);
    }
    return result;
}

ConvertResult ConvertFile(const std::string& path, const ConvertOptions& options) {
    FileSource source;
    if (const int err = source.Open(path)) return OpenFailed(err);
    return ConvertSound(source, options);
}

DecodedSound DecodeFile(const std::string& path, const ConvertOptions& options) {
    DecodedSound decoded;
    FileSource source;
    if (const int err = source.Open(path)) {
        decoded.Result = OpenFailed(err);
        return decoded;
    }
    decoded.Result = Decode(source, options, &decoded.Samples);
    if (decoded.Result.Error != ConvertError::None) decoded.Samples = {};
    return decoded;
}

core::ByteBuffer ModuleWav(std::span<const std::uint8_t> bytes, bool rate8k) {
    const auto header = files::MakeWavHeader(static_cast<std::uint32_t>(bytes.size()), rate8k);
    core::ByteBuffer wav(header.size() + bytes.size());
    std::copy(header.begin(), header.end(), wav.begin());
    std::copy(bytes.begin(), bytes.end(), wav.begin() + static_cast<std::ptrdiff_t>(header.size()));
    return wav;
}

}  // namespace sound
