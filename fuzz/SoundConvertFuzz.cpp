// Fuzz target: the sound conversion on arbitrary bytes, through libsndfile's whole format
// detection and decoding. The first byte picks the options (bit 0: the 8 kHz rate, bit 1:
// peak normalising); the rest is the sound file. The output is limited to 64 KiB, the
// way the memory check limits it in the program, so that a short input claiming hours of
// sound is refused rather than decoded.

#include <cstdint>
#include <cstdlib>
#include <span>

#include "sound/SoundConvert.h"

namespace {

constexpr std::int64_t OutputLimit = 65536;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    sound::ConvertOptions options;
    options.Rate = data[0] & 1 ? core::Rate8k : core::Rate16k;
    options.Normalize = (data[0] & 2) != 0;
    std::int64_t largestAsked = 0;
    options.Fits = [&](std::int64_t length) {
        if (length < 0) std::abort();
        largestAsked = std::max(largestAsked, length);
        return length <= OutputLimit;
    };
    sound::MemorySource source(std::span(data + 1, size - 1));
    const sound::ConvertResult result = sound::ConvertSound(source, options);

    if (result.Error != sound::ConvertError::None) {
        // A refusal hands back nothing.
        if (!result.Bytes.empty()) std::abort();
        return 0;
    }
    if (result.Bytes.empty()) std::abort();
    // Every length the output reached was asked about and allowed.
    if (static_cast<std::int64_t>(result.Bytes.size()) > OutputLimit) std::abort();
    if (static_cast<std::int64_t>(result.Bytes.size()) > largestAsked) std::abort();
    for (std::uint8_t b : result.Bytes)
        if (b == 0 || b == 255) std::abort();
    return 0;
}
