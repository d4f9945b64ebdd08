/*
 * Reads and writes the fixed 44-byte WAV header with little-endian helpers. CheckWavHeader tests
 * the fields in file order, first making sure the span holds every byte the next test reads, and
 * stops at the first failure. MakeWavHeader builds the one layout those checks accept, at either
 * of the two rates.
 */
#include "files/WavHeader.h"

#include <cstring>

#include "core/SampleDesc.h"

namespace files {

namespace {

// Little-endian reads. The span must reach at+1, or at+3 for Le32, and CheckWavHeader's have()
// calls ensure that.
std::uint16_t Le16(std::span<const std::uint8_t> b, std::size_t at) {
    return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8));
}

std::uint32_t Le32(std::span<const std::uint8_t> b, std::size_t at) {
    return static_cast<std::uint32_t>(b[at]) | static_cast<std::uint32_t>(b[at + 1]) << 8 |
           static_cast<std::uint32_t>(b[at + 2]) << 16 |
           static_cast<std::uint32_t>(b[at + 3]) << 24;
}

// Compares four bytes, so the span must reach at+4.
bool Tag(std::span<const std::uint8_t> b, std::size_t at, const char* tag) {
    return std::memcmp(b.data() + at, tag, 4) == 0;
}

void PutLe16(std::uint8_t* p, std::uint16_t v) {
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}

void PutLe32(std::uint8_t* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

}  // namespace

WavHeaderInfo CheckWavHeader(std::span<const std::uint8_t> head) {
    WavHeaderInfo info;
    // have(end) means bytes 0 to end-1 are present. Example: a 20-byte span passes the tag checks
    // and stops at have(22) with TooShort.
    auto have = [&](std::size_t end) { return head.size() >= end; };
    auto refuse = [&](WavCheck why) {
        info.Result = why;
        return info;
    };
    if (!have(16)) return refuse(WavCheck::TooShort);
    if (!Tag(head, 0, "RIFF") || !Tag(head, 8, "WAVE") || !Tag(head, 12, "fmt "))
        return refuse(WavCheck::NotWave);
    if (!have(22)) return refuse(WavCheck::TooShort);
    if (Le16(head, 20) != 1) return refuse(WavCheck::NotPcm);
    if (!have(24)) return refuse(WavCheck::TooShort);
    if (Le16(head, 22) != 1) return refuse(WavCheck::NotMono);
    if (!have(26)) return refuse(WavCheck::TooShort);
    // Only the low 16 bits of the 32-bit field are read. Rate is set before the test so that a
    // BadRate refusal can show it.
    info.Rate = Le16(head, 24);
    if (info.Rate != core::Rate16k && info.Rate != core::Rate8k) return refuse(WavCheck::BadRate);
    if (!have(36)) return refuse(WavCheck::TooShort);
    if (Le16(head, 34) != 8) return refuse(WavCheck::NotEightBit);
    if (!have(44)) return refuse(WavCheck::TooShort);
    // A missing data chunk is reported as NotEightBit.
    if (!Tag(head, 36, "data")) return refuse(WavCheck::NotEightBit);
    info.DataLength = Le32(head, 40);
    return info;
}

std::array<std::uint8_t, WavHeaderSize> MakeWavHeader(std::uint32_t dataLength, bool rate8k) {
    std::array<std::uint8_t, WavHeaderSize> h{};
    const std::uint32_t rate = rate8k ? core::Rate8k : core::Rate16k;
    std::memcpy(&h[0], "RIFF", 4);
    // The RIFF size is the file length less 8: the 36 header bytes after this field plus the data.
    // For example, 1000 data bytes give 1036.
    PutLe32(&h[4], dataLength + 36);
    std::memcpy(&h[8], "WAVE", 4);
    std::memcpy(&h[12], "fmt ", 4);
    PutLe32(&h[16], 16);
    PutLe16(&h[20], 1);
    PutLe16(&h[22], 1);
    PutLe32(&h[24], rate);
    // Byte rate equals the sample rate and block align is 1, since there is one channel of one
    // byte per sample.
    PutLe32(&h[28], rate);
    PutLe16(&h[32], 1);
    PutLe16(&h[34], 8);
    std::memcpy(&h[36], "data", 4);
    PutLe32(&h[40], dataLength);
    return h;
}

}  // namespace files
