// The module image file: what it holds comes back whole, its layout is the documented one,
// and a damaged, truncated or foreign file is refused with its reason.

#include <gtest/gtest.h>
#include <zlib.h>

#include <functional>

#include "files/ModuleImage.h"

namespace files {
namespace {

ModuleImage SampleImage() {
    ModuleImage image;
    image.A1Switch = true;
    image.ServoTrack = {0, 127, 255, 30, 31};
    image.ServoPoints[0] = -125;
    image.ServoPoints[4] = 30;
    image.ServoPoints[18] = 125;
    ImageSlot& a1 = image.Slots[0];
    a1.Phase1File = "/home/uživatel/zvuky/píšťala.ogg";
    a1.Used = a1.Loop = a1.TrackFromFile = true;
    a1.Phase1Len = 4;
    a1.TotalLen = 5;
    a1.Data = {30, 2, 3, 4, 0, 9, 9};  // a hidden byte behind the end marker stays
    ImageSlot& a2 = image.Slots[1];
    a2.Phase1File = "in.wav";
    a2.Phase2File = "loop.wav";
    a2.Phase3File = "out.wav";
    a2.Used = a2.ThreePhase = a2.Loop = true;
    a2.Phase1Len = 2;
    a2.Phase2Len = 1;
    a2.Phase3Len = 3;
    a2.TotalLen = 9;
    a2.Data = {10, 11, 255, 12, 255, 13, 14, 15, 0};
    ImageSlot& b1 = image.Slots[2];
    b1.Used = b1.Rate8k = b1.Momentary = true;
    b1.Phase1Len = 1;
    b1.TotalLen = 2;
    b1.Data = {254, 0};
    // B2: an empty slot with no bytes at all.
    return image;
}

void ExpectSame(const ModuleImage& a, const ModuleImage& b) {
    EXPECT_EQ(a.A1Switch, b.A1Switch);
    EXPECT_EQ(a.ServoTrack, b.ServoTrack);
    EXPECT_EQ(a.ServoPoints, b.ServoPoints);
    for (std::size_t i = 0; i < a.Slots.size(); ++i) {
        SCOPED_TRACE(i);
        const ImageSlot& x = a.Slots[i];
        const ImageSlot& y = b.Slots[i];
        EXPECT_EQ(x.Phase1File, y.Phase1File);
        EXPECT_EQ(x.Phase2File, y.Phase2File);
        EXPECT_EQ(x.Phase3File, y.Phase3File);
        EXPECT_EQ(
            std::make_tuple(x.Used, x.Loop, x.ThreePhase, x.Rate8k, x.Momentary, x.TrackFromFile),
            std::make_tuple(y.Used, y.Loop, y.ThreePhase, y.Rate8k, y.Momentary, y.TrackFromFile));
        EXPECT_EQ(std::make_tuple(x.Phase1Len, x.Phase2Len, x.Phase3Len, x.TotalLen),
                  std::make_tuple(y.Phase1Len, y.Phase2Len, y.Phase3Len, y.TotalLen));
        EXPECT_EQ(x.Data, y.Data);
    }
}

std::uint32_t U32At(const core::ByteBuffer& b, std::size_t at) {
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (std::uint32_t{b[at + 3]} << 24);
}
void PutU32(core::ByteBuffer& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
}
// A field changed as another tool would write it: the checksum made to match again.
void Reseal(core::ByteBuffer& b) {
    const auto crc = crc32(crc32(0L, Z_NULL, 0), b.data(), static_cast<uInt>(b.size() - 4));
    PutU32(b, b.size() - 4, static_cast<std::uint32_t>(crc));
}

TEST(ModuleImage, WhatIsWrittenComesBackWhole) {
    const ModuleImage image = SampleImage();
    const ImageReadResult read = DecodeImage(EncodeImage(image));
    ASSERT_EQ(read.Error, ImageError::None);
    ExpectSame(read.Image, image);
}

TEST(ModuleImage, LayoutIsTheDocumentedOne) {
    const core::ByteBuffer b = EncodeImage(SampleImage());
    EXPECT_EQ(std::string(b.begin(), b.begin() + 8), "BRIOSADA");
    EXPECT_EQ(b[8] | (b[9] << 8), 1);    // version
    EXPECT_EQ(b[10] | (b[11] << 8), 4);  // slots
    EXPECT_EQ(U32At(b, 12), b.size());   // whole length
    EXPECT_EQ(b[16], 1);                 // A1 switch
    EXPECT_EQ(U32At(b, 20), 5u);         // track length
    EXPECT_EQ(b[24 + 2], 255);           // track
    EXPECT_EQ(b[29], 0x83);              // first guide point, -125
    EXPECT_EQ(b[29 + 18], 125);
    const std::size_t a1 = 48;
    EXPECT_EQ(b[a1], 0x01 | 0x10 | 0x20);  // loop, in use, track from a file
    EXPECT_EQ(U32At(b, a1 + 4), 4u);       // Phase1Len
    EXPECT_EQ(U32At(b, a1 + 16), 5u);      // TotalLen
    EXPECT_EQ(U32At(b, a1 + 20), 7u);      // data length
    EXPECT_EQ(b[a1 + 24], 30);
    const std::size_t name = a1 + 24 + 7;
    const std::string path = "/home/uživatel/zvuky/píšťala.ogg";
    EXPECT_EQ(b[name] | (b[name + 1] << 8), static_cast<int>(path.size()));
    EXPECT_EQ(std::string(b.begin() + static_cast<long>(name) + 2,
                          b.begin() + static_cast<long>(name + 2 + path.size())),
              path);
    const auto crc = crc32(crc32(0L, Z_NULL, 0), b.data(), static_cast<uInt>(b.size() - 4));
    EXPECT_EQ(U32At(b, b.size() - 4), static_cast<std::uint32_t>(crc));
}

struct ImageRefusalCase {
    const char* Name;
    std::function<void(core::ByteBuffer&)> Change;
    ImageError Error;
};

class ImageRefusal : public testing::TestWithParam<ImageRefusalCase> {};

TEST_P(ImageRefusal, IsRefusedWithItsReason) {
    core::ByteBuffer b = EncodeImage(SampleImage());
    GetParam().Change(b);
    const ImageReadResult read = DecodeImage(b);
    EXPECT_EQ(read.Error, GetParam().Error);
    EXPECT_FALSE(ImageErrorText(read).empty());
}

// Offset of A1's record in the sample image: the header, the 5-byte track, the points.
constexpr std::size_t A1 = 48;

INSTANTIATE_TEST_SUITE_P(
    Files, ImageRefusal,
    testing::Values(
        ImageRefusalCase{"Empty", [](auto& b) { b.clear(); }, ImageError::Foreign},
        ImageRefusalCase{"AWaveFile",
                         [](auto& b) {
                             const std::string riff = "RIFF\x24\0\0\0WAVEfmt ";
                             std::copy(riff.begin(), riff.end(), b.begin());
                         },
                         ImageError::Foreign},
        ImageRefusalCase{"LaterVersion", [](auto& b) { b[8] = 2; }, ImageError::Version},
        ImageRefusalCase{"LastByteMissing", [](auto& b) { b.pop_back(); }, ImageError::Truncated},
        ImageRefusalCase{"CutInTheHeader", [](auto& b) { b.resize(20); }, ImageError::Truncated},
        ImageRefusalCase{"CutInTheData", [](auto& b) { b.resize(A1 + 26); }, ImageError::Truncated},
        ImageRefusalCase{"ASampleByteChanged", [](auto& b) { b[A1 + 25] ^= 0x40; },
                         ImageError::Damaged},
        ImageRefusalCase{"ChecksumChanged", [](auto& b) { b.back() ^= 1; }, ImageError::Damaged},
        ImageRefusalCase{"BytesBehindTheEnd", [](auto& b) { b.push_back(0); }, ImageError::Damaged},
        ImageRefusalCase{"TotalLenPastTheData",
                         [](auto& b) {
                             PutU32(b, A1 + 16, 8);
                             Reseal(b);
                         },
                         ImageError::Damaged},
        ImageRefusalCase{"DataLengthPastTheFile",
                         [](auto& b) {
                             PutU32(b, A1 + 20, 0x00FFFFFF);
                             Reseal(b);
                         },
                         ImageError::Damaged},
        ImageRefusalCase{"HugeTrack",
                         [](auto& b) {
                             PutU32(b, 20, 0xFFFFFFFF);
                             Reseal(b);
                         },
                         ImageError::Damaged},
        ImageRefusalCase{"UnknownFlag",
                         [](auto& b) {
                             b[A1] |= 0x80;
                             Reseal(b);
                         },
                         ImageError::Damaged},
        ImageRefusalCase{"UnknownOutput",
                         [](auto& b) {
                             b[16] = 2;
                             Reseal(b);
                         },
                         ImageError::Damaged},
        ImageRefusalCase{"NameLongerThanTheRest",
                         [](auto& b) {
                             b[A1 + 24 + 7 + 1] = 0x7F;
                             Reseal(b);
                         },
                         ImageError::Damaged},
        ImageRefusalCase{"GuidePointPastTheSlider",
                         [](auto& b) {
                             b[29 + 3] = 126;
                             Reseal(b);
                         },
                         ImageError::Damaged},
        ImageRefusalCase{"ThreeSlots",
                         [](auto& b) {
                             b[10] = 3;
                             Reseal(b);
                         },
                         ImageError::Damaged}),
    [](const auto& testInfo) { return std::string(testInfo.param.Name); });

// A slot described by hand: mode, lengths and bytes.
struct SlotCase {
    const char* Name;
    bool ThreePhase;
    std::int32_t P1, P2, P3, Total;
    core::ByteBuffer Data;
};

ImageSlot MakeSlot(const SlotCase& c) {
    ImageSlot slot;
    slot.Used = true;
    slot.ThreePhase = c.ThreePhase;
    slot.Phase1Len = c.P1;
    slot.Phase2Len = c.P2;
    slot.Phase3Len = c.P3;
    slot.TotalLen = c.Total;
    slot.Data = c.Data;
    return slot;
}

// The set of SampleImage with A2 replaced, sealed as the program saves it.
core::ByteBuffer SetWithA2(const SlotCase& c) {
    ModuleImage image = SampleImage();
    image.Slots[1] = MakeSlot(c);
    return EncodeImage(image);
}

// `bytes`, then zeros up to `size`: what a read leaves, one block of zeros after the data.
core::ByteBuffer ThenZeros(core::ByteBuffer bytes, std::size_t size) {
    bytes.resize(size, 0);
    return bytes;
}

// A one-separator slot as a read describes it: the module holds 3 samples, the separator,
// 2 samples and the end marker; the read's buffer is one block of data and one of zeros;
// phase 2 runs from the separator to the buffer's end (508 bytes), phase 3 is empty, and
// TotalLen = 3 + 1 + 508 + 2 = 514, to which the buffer is grown with zeros.
const core::ByteBuffer OneSeparatorRead = ThenZeros({5, 6, 7, 255, 8, 9, 0}, 514);

class ProgramSlotForm : public testing::TestWithParam<SlotCase> {};

// Every form a slot of the program takes, from loads in each mode, mode changes, clears,
// cuts and reads, opens again as it was saved.
TEST_P(ProgramSlotForm, OpensAgain) {
    const ImageReadResult read = DecodeImage(SetWithA2(GetParam()));
    ASSERT_EQ(read.Error, ImageError::None) << ImageErrorText(read);
    ModuleImage expected = SampleImage();
    expected.Slots[1] = MakeSlot(GetParam());
    ExpectSame(read.Image, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Files, ProgramSlotForm,
    testing::Values(
        SlotCase{"Fresh", false, 0, 0, 0, 0, {0, 0, 0}},
        SlotCase{"WithoutBytes", false, 0, 0, 0, 0, {}},
        SlotCase{"ClearedKeepingItsOldBytes", false, 0, 0, 0, 0, {0, 40, 255, 41, 0}},
        SlotCase{"OnePhase", false, 3, 0, 0, 4, {5, 6, 7, 0, 0, 0}},
        SlotCase{"CutWithTheRestBehindItsEnd", false, 2, 0, 0, 3, {5, 6, 0, 8, 255, 9, 0}},
        SlotCase{"OnePhaseKeepingHiddenPhases", false, 2, 2, 1, 3, {5, 6, 0, 7, 8, 255, 9, 0}},
        SlotCase{"ThreePhasesSwitchedToOne", false, 2, 1, 1, 7, {5, 6, 255, 7, 255, 8, 0}},
        SlotCase{"OnePhaseSwitchedToThree", true, 2, 0, 0, 3, {5, 6, 0, 0, 0}},
        SlotCase{"SwitchedToThreeThenPhase3Loaded", true, 2, 1, 1, 7, {5, 6, 0, 7, 255, 8, 0}},
        SlotCase{"ThreePhasesWithOnlyPhase1", true, 2, 0, 0, 5, {5, 6, 255, 0, 0}},
        SlotCase{"ThreePhasesWithOnlyPhase1AfterAClear", true, 2, 0, 0, 5, {5, 6, 255, 40, 41}},
        SlotCase{"ThreePhasesWithOnlyPhase2", true, 0, 2, 0, 5, {255, 7, 8, 255, 0}},
        SlotCase{"ThreePhasesWithOnlyPhase2AfterAClear", true, 0, 2, 0, 5, {255, 7, 8, 255, 41}},
        SlotCase{"ThreePhasesWithOnlyPhase3", true, 0, 0, 2, 5, {0, 255, 7, 8, 0}},
        SlotCase{"ThreePhases", true, 2, 1, 3, 9, {10, 11, 255, 12, 255, 13, 14, 15, 0}},
        SlotCase{"ReadBackOnePhase", false, 3, 0, 0, 4, ThenZeros({5, 6, 7, 0}, 512)},
        SlotCase{"ReadBackThreePhaseHeaderWithoutSeparator", true, 3, 0, 0, 6,
                 ThenZeros({5, 6, 7, 0}, 512)},
        SlotCase{"ReadBackThreePhases", true, 1, 2, 1, 7,
                 ThenZeros({5, 255, 6, 7, 255, 8, 0}, 512)},
        SlotCase{"ReadBackOneSeparator", true, 3, 508, 0, 514, OneSeparatorRead},
        // A write that stopped inside phase 2 left the end marker after 2 of its values.
        SlotCase{"ReadBackStoppedInsidePhase2", true, 1, 2, 0, 6,
                 ThenZeros({5, 255, 6, 7, 0}, 512)},
        SlotCase{"ReadBackEmpty", false, 0, 0, 0, 0, core::ByteBuffer(256, 0)}),
    [](const auto& testInfo) { return std::string(testInfo.param.Name); });

class InconsistentSlot : public testing::TestWithParam<SlotCase> {};

// A slot whose lengths its bytes do not bear out, or with a marker inside a phase, sealed
// with a good checksum: refused as damaged, naming the slot.
TEST_P(InconsistentSlot, IsRefusedNamingTheSlot) {
    const ImageReadResult read = DecodeImage(SetWithA2(GetParam()));
    EXPECT_EQ(read.Error, ImageError::Damaged);
    const std::string text = ImageErrorText(read);
    EXPECT_EQ(text.rfind("Soubor sady je poškozený: slot A2 – ", 0), 0u) << text;
}

INSTANTIATE_TEST_SUITE_P(
    Files, InconsistentSlot,
    testing::Values(
        SlotCase{"TotalLenOfNeitherMode", false, 3, 0, 0, 5, {5, 6, 7, 0, 0}},
        SlotCase{"TotalLenPastTheBytes", false, 3, 0, 0, 4, {5, 6, 7}},
        SlotCase{"ZeroInPhase1", false, 3, 0, 0, 4, {5, 0, 7, 0}},
        SlotCase{"SeparatorInPhase1", false, 3, 0, 0, 4, {5, 255, 7, 0}},
        SlotCase{"OnePhaseWithoutItsEnd", false, 3, 0, 0, 4, {5, 6, 7, 8}},
        SlotCase{"OnePhaseEndingInASeparator", false, 3, 0, 0, 4, {5, 6, 7, 255}},
        SlotCase{"ThreePhasesWithoutTheMarkerAfterPhase1", true, 2, 0, 0, 5, {5, 6, 7, 0, 0}},
        SlotCase{"HiddenPhasesPastTheBytes", false, 1, 5, 0, 2, {5, 0, 7, 8}},
        SlotCase{"ThreePhasesPastTheBytes", true, 1, 2, 3, 9, {5, 255, 6, 7, 255, 8, 9, 10}},
        SlotCase{"ZeroInsidePhase2", true, 1, 3, 1, 8, {5, 255, 7, 0, 8, 255, 9, 0}},
        SlotCase{"SeparatorInsidePhase2", true, 1, 3, 1, 8, {5, 255, 7, 255, 8, 255, 9, 0}},
        SlotCase{"NoSeparatorBetweenPhases2And3", true, 1, 1, 1, 6, {5, 255, 7, 8, 9, 0}},
        SlotCase{"HiddenPhasesWithoutTheirSeparator", false, 1, 1, 1, 2, {5, 0, 7, 0, 9, 0}},
        SlotCase{"SeparatorInsidePhase3", true, 1, 1, 2, 7, {5, 255, 7, 255, 9, 255, 0}},
        SlotCase{"Phase3WithoutItsEnd", true, 1, 1, 1, 6, {5, 255, 7, 255, 9, 9}},
        SlotCase{"EmptySlotWithAPhaseLength", false, 3, 0, 0, 0, {5, 6, 7, 0}},
        SlotCase{"EmptySlotNotStartingWithAnEnd", false, 0, 0, 0, 0, {5, 0}}),
    [](const auto& testInfo) { return std::string(testInfo.param.Name); });

// A one-phase slot of n samples (value 100) and its end marker.
ImageSlot Samples(std::int32_t n) {
    SlotCase c{"", false, n, 0, 0, n + 1, core::ByteBuffer(static_cast<std::size_t>(n), 100)};
    c.Data.push_back(0);
    return MakeSlot(c);
}

struct FitCase {
    const char* Name;
    std::array<std::int32_t, 4> Samples;  // 0: an empty slot
    core::ModuleGeometry Module;
    const char* Refusal;  // empty: the set fits
};

class SetFit : public testing::TestWithParam<FitCase> {};

TEST_P(SetFit, IsTheMemoryPlansVerdict) {
    ModuleImage image;
    for (std::size_t i = 0; i < 4; ++i)
        image.Slots[i] = GetParam().Samples[i] > 0 ? Samples(GetParam().Samples[i]) : ImageSlot{};
    EXPECT_EQ(ImageDoesNotFit(image, GetParam().Module), GetParam().Refusal);
}

INSTANTIATE_TEST_SUITE_P(
    Files, SetFit,
    testing::Values(
        // Slots at 0, 20224 and 40448, B2's end marker at 60672; 768 + 3 * 20001 counted.
        FitCase{"ThreeSlotsInSmallPages", {20000, 20000, 20000, 0}, {65536, 256}, ""},
        // A1 takes 0..32767; A2, B1 and B2 would then start at 32768, 49152 and 65536, and
        // B2's end marker would lie past the memory, so A1 already cannot go whole.
        FitCase{"TheSameInLargePages",
                {20000, 20000, 20000, 0},
                {65536, 16384},
                "Sada se do modulu nevejde: slot A1 se nevejde do paměti 65536 B se stránkou "
                "16384 B!"},
        // The pages hold every slot (B2 ends at 6144 + 2000 = 8144): the set fits, though
        // loads of these slots would count 768 + 4 * 2000 = 8768, past 8192. A module of
        // these sizes can hold such slots (a write that cut B2 leaves them), and a set read
        // from it goes back.
        FitCase{"PastTheLoadsCountButPlaced", {1999, 1999, 1999, 1999}, {8192, 256}, ""},
        // A1 to 1001, A2 and B1 empty at 1024 and 2048, B2 at 3072 with its end marker on
        // the memory's last byte (3072 + 5120 = 8192); counted 768 + 1001 + 5120.
        FitCase{"EndMarkerOnTheLastByte", {1000, 0, 0, 5119}, {8192, 1024}, ""},
        FitCase{"OneByteMore",
                {1000, 0, 0, 5120},
                {8192, 1024},
                "Sada se do modulu nevejde: slot B2 se nevejde do paměti 8192 B se stránkou "
                "1024 B!"}),
    [](const auto& testInfo) { return std::string(testInfo.param.Name); });

TEST(ModuleImage, EveryShorterPieceOfASetIsRefused) {
    const core::ByteBuffer whole = EncodeImage(SampleImage());
    for (std::size_t n = 0; n < whole.size(); ++n) {
        const ImageReadResult read = DecodeImage(std::span(whole.data(), n));
        EXPECT_NE(read.Error, ImageError::None) << n;
    }
}

}  // namespace
}  // namespace files
