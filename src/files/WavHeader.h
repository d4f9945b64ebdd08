#pragma once
// The 44-byte header of the WAV files the program reads and writes: RIFF/WAVE, a 16-byte
// PCM fmt chunk, mono, 8 bits, 15625 or 7812 samples per second, and the data chunk right
// behind it. Nothing else is accepted: the module plays exactly this format.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace files {

inline constexpr std::size_t WavHeaderSize = 44;

// Why a header was refused, in the order the checks run; each has its own message.
enum class WavCheck {
    Ok,
    NotWave,      // Wave1
    NotPcm,       // PCM1
    NotMono,      // Mono1
    BadRate,      // Rate1 with the rate
    NotEightBit,  // Bit1: bits per sample, or no "data" chunk at offset 36
    TooShort,     // the file ends inside the header: an I/O error
};

struct WavHeaderInfo {
    WavCheck Result = WavCheck::Ok;
    // Low 16 bits of the rate field: the only part that counts, and what a refusal shows.
    std::uint16_t Rate = 0;
    std::uint32_t DataLength = 0;
};

// Checks the first bytes of a file (up to 44; fewer when the file is shorter). The checks
// run in the order of the header fields, so a file that is too short only fails when a
// check needs a byte it does not have.
WavHeaderInfo CheckWavHeader(std::span<const std::uint8_t> head);

std::array<std::uint8_t, WavHeaderSize> MakeWavHeader(std::uint32_t dataLength, bool rate8k);

}  // namespace files
