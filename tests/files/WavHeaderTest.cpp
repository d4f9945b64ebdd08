/*
 * Tests the check and the writer of a 44-byte WAV header. GoodHeader takes what MakeWavHeader
 * writes with false as a header the check passes, and each parameterized case edits or cuts that
 * header in one place and expects one check result. Cases that spoil two fields at once pin down
 * the order of the checks. The last two tests look at the values the check reports and at every
 * field MakeWavHeader writes when given true.
 */
#include "files/WavHeader.h"

#include <gtest/gtest.h>

#include <vector>

namespace files {
namespace {

// Copied into a vector so a case can overwrite bytes, resize it or clear it.
std::vector<std::uint8_t> GoodHeader(std::uint32_t length = 1000) {
    const auto h = MakeWavHeader(length, false);
    return {h.begin(), h.end()};
}

// Writes v little-endian and keeps only its low 16 bits. For example, 44100 = 0xAC44 puts 0x44 at
// `at` and 0xAC after it.
void Put16(std::vector<std::uint8_t>& h, std::size_t at, unsigned v) {
    h[at] = static_cast<std::uint8_t>(v);
    h[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

struct HeaderCase {
    const char* name;
    void (*edit)(std::vector<std::uint8_t>&);
    WavCheck expected;
};

class WavHeaderCheck : public testing::TestWithParam<HeaderCase> {};

TEST_P(WavHeaderCheck, RefusesInFieldOrder) {
    auto h = GoodHeader();
    GetParam().edit(h);
    EXPECT_EQ(CheckWavHeader(h).Result, GetParam().expected);
}

// The last lambda names each test after its case, so the names must be unique valid identifiers.
// The cut cases show that 16 bytes are enough to reach the signature check, while 21 and 43 bytes
// fall short of later fields.
INSTANTIATE_TEST_SUITE_P(
    Cases, WavHeaderCheck,
    testing::Values(
        HeaderCase{"good", [](auto&) {}, WavCheck::Ok},
        HeaderCase{"riff", [](auto& h) { h[0] = 'X'; }, WavCheck::NotWave},
        HeaderCase{"wave", [](auto& h) { h[8] = 'w'; }, WavCheck::NotWave},
        HeaderCase{"fmt", [](auto& h) { h[15] = 0; }, WavCheck::NotWave},
        HeaderCase{"float", [](auto& h) { Put16(h, 20, 3); }, WavCheck::NotPcm},
        HeaderCase{"stereo", [](auto& h) { Put16(h, 22, 2); }, WavCheck::NotMono},
        // The channel count is checked before the rate.
        HeaderCase{"stereoBadRate", [](auto& h) { Put16(h, 22, 2), Put16(h, 24, 44100); },
                   WavCheck::NotMono},
        HeaderCase{"rate44k", [](auto& h) { Put16(h, 24, 44100); }, WavCheck::BadRate},
        HeaderCase{"rate8k", [](auto& h) { Put16(h, 24, 7812); }, WavCheck::Ok},
        // Only the low 16 bits of the rate count.
        HeaderCase{"rateHighBits", [](auto& h) { h[26] = 0x12; }, WavCheck::Ok},
        HeaderCase{"bits16", [](auto& h) { Put16(h, 34, 16); }, WavCheck::NotEightBit},
        // An 18-byte fmt chunk or a LIST chunk puts something else at offset 36.
        HeaderCase{"listChunk", [](auto& h) { h[36] = 'L', h[37] = 'I', h[38] = 'S', h[39] = 'T'; },
                   WavCheck::NotEightBit},
        HeaderCase{"cut15", [](auto& h) { h.resize(15); }, WavCheck::TooShort},
        HeaderCase{"cut16NotWave", [](auto& h) { h.resize(16), h[0] = 'X'; }, WavCheck::NotWave},
        HeaderCase{"cut21", [](auto& h) { h.resize(21); }, WavCheck::TooShort},
        HeaderCase{"cut43", [](auto& h) { h.resize(43); }, WavCheck::TooShort},
        HeaderCase{"empty", [](auto& h) { h.clear(); }, WavCheck::TooShort}),
    [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

// A rejected rate is still reported, cut to its low 16 bits. The data length is reported as all 32
// bits.
TEST(WavHeader, ReportsLowRateBitsAndFullDataLength) {
    auto h = GoodHeader(0xFEDCBA98u);
    Put16(h, 24, 0x5678);
    h[26] = 1;  // 0x15678 = 87672: shown as its low 16 bits
    const auto info = CheckWavHeader(h);
    EXPECT_EQ(info.Result, WavCheck::BadRate);
    EXPECT_EQ(info.Rate, 0x5678);
    EXPECT_EQ(CheckWavHeader(GoodHeader(0xFEDCBA98u)).DataLength, 0xFEDCBA98u);
}

TEST(WavHeader, WrittenHeaderOfAn8kPhase) {
    const auto h = MakeWavHeader(10000, true);
    // Builds the value from the highest byte down, so bytes 0x10 0x27 at `at` give 0x2710 = 10000.
    auto le = [&](std::size_t at, int n) {
        std::uint32_t v = 0;
        for (int i = n - 1; i >= 0; --i)
            v = v << 8 | h[at + static_cast<std::size_t>(i)];
        return v;
    };
    EXPECT_EQ(std::string(h.begin(), h.begin() + 4), "RIFF");
    // The length given plus 36, the 44 header bytes less the 8 up to and including this field.
    EXPECT_EQ(le(4, 4), 10036u);
    EXPECT_EQ(std::string(h.begin() + 8, h.begin() + 16), "WAVEfmt ");
    EXPECT_EQ(le(16, 4), 16u);
    EXPECT_EQ(le(20, 2), 1u);
    EXPECT_EQ(le(22, 2), 1u);
    EXPECT_EQ(le(24, 4), 7812u);
    EXPECT_EQ(le(28, 4), 7812u);
    EXPECT_EQ(le(32, 2), 1u);
    EXPECT_EQ(le(34, 2), 8u);
    EXPECT_EQ(std::string(h.begin() + 36, h.begin() + 40), "data");
    EXPECT_EQ(le(40, 4), 10000u);
    // Only the low byte of the rate is checked for false.
    EXPECT_EQ(MakeWavHeader(5, false)[24], 15625 & 0xFF);
}

}  // namespace
}  // namespace files
