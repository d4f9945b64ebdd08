#pragma once
// Sound files made in the tests with libsndfile, and measures of converted bytes.

#include <sndfile.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

namespace sound::testing_support {

class SoundDir {
public:
    SoundDir() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "brio-sound-XXXXXX").string();
        path_ = ::mkdtemp(pattern.data());
    }
    ~SoundDir() { std::filesystem::remove_all(path_); }
    std::string operator/(const std::string& name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

// Signal value of channel `channel` at time t (seconds).
using Signal = std::function<double(double t, int channel)>;

inline Signal Sine(double frequency, double amplitude) {
    return
        [=](double t, int) { return amplitude * std::sin(2 * std::numbers::pi * frequency * t); };
}

// Writes `seconds` of the signal; false when libsndfile cannot write that format.
inline bool WriteSound(const std::string& path, int format, int channels, int rate, double seconds,
                       const Signal& signal) {
    SF_INFO info{};
    info.channels = channels;
    info.samplerate = rate;
    info.format = format;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!file) return false;
    const auto frames = static_cast<std::size_t>(std::lround(seconds * rate));
    std::vector<float> buffer(frames * static_cast<std::size_t>(channels));
    for (std::size_t i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            buffer[i * static_cast<std::size_t>(channels) + static_cast<std::size_t>(c)] =
                static_cast<float>(signal(static_cast<double>(i) / rate, c));
    const sf_count_t written =
        sf_writef_float(file, buffer.data(), static_cast<sf_count_t>(frames));
    sf_close(file);
    return written == static_cast<sf_count_t>(frames);
}

// Root mean square distance from the centre 128.
inline double Rms(const std::vector<std::uint8_t>& bytes, std::size_t skip = 0) {
    double sum = 0;
    std::size_t n = 0;
    for (std::size_t i = skip; i + skip < bytes.size(); ++i, ++n)
        sum += (bytes[i] - 128.0) * (bytes[i] - 128.0);
    return n ? std::sqrt(sum / static_cast<double>(n)) : 0;
}

// Frequency from the rising crossings of the centre, over the middle of the sound
// (the resampler's edges left out).
inline double ZeroCrossingFrequency(const std::vector<std::uint8_t>& bytes, int rate) {
    const std::size_t skip = bytes.size() / 10;
    std::vector<double> crossings;
    for (std::size_t i = skip + 1; i + skip < bytes.size(); ++i) {
        const double a = bytes[i - 1] - 128.0, b = bytes[i] - 128.0;
        if (a < 0 && b >= 0) crossings.push_back(static_cast<double>(i - 1) + (-a) / (b - a));
    }
    if (crossings.size() < 2) return 0;
    return (static_cast<double>(crossings.size()) - 1) * rate /
           (crossings.back() - crossings.front());
}

}  // namespace sound::testing_support
