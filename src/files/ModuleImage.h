#pragma once
// The module image ("sada", a .brio file): the four slots in one self-contained file, exactly
// as a write sends them and a read returns them (each slot's bytes with their phase markers,
// lengths, mode, rate and button function), with A1's output, the servo track and the file
// names the captions show.
//
// Layout, all numbers little-endian (the README has the same table):
//
//   offset  size  field
//   0       8     magic "BRIOSADA"
//   8       2     version (1)
//   10      2     slot count (4)
//   12      4     length of the whole file in bytes
//   16      1     A1 output: 0 servo, 1 switch
//   17      3     zero
//   20      4     servo track length T
//   24      T     servo track (one byte per 256-byte block of A1)
//   24+T    19    the servo curve's guide points as the sliders show them, signed, -125..125
//   then for A1, A2, B1, B2:
//           1     flags: bit 0 loop, 1 three phases, 2 8 kHz, 3 button function, 4 in use,
//                 5 servo track from a file
//           3     zero
//           4×4   Phase1Len, Phase2Len, Phase3Len, TotalLen
//           4     data length D
//           D     the slot's bytes (samples 1..254, 255 between phases, 0 at the end)
//           3×    phase 1, 2, 3 file name: 2-byte length N, N bytes of UTF-8
//   end-4   4     CRC-32 (as zlib and PNG compute it) of every byte before it
//
// The reader trusts nothing: every length is checked against what is left and against the
// bounds below before anything is allocated, so a damaged, truncated or foreign file is
// refused with a reason and costs no more memory than its own size.

#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "core/MemoryPlan.h"
#include "core/ProgramState.h"

namespace files {

inline constexpr std::array<char, 8> ImageMagic = {'B', 'R', 'I', 'O', 'S', 'A', 'D', 'A'};
inline constexpr std::uint16_t ImageVersion = 1;
// A slot longer than the largest module's memory (core::MaxMemoryBytes) is no slot of a
// module, and a track longer than core::MaxServoTrackEntries no module's track.
inline constexpr std::uint16_t MaxImageName = 4096;
// The largest file a reader takes: four full slots, the track and the names.
inline constexpr std::int64_t MaxImageSize =
    4 * (core::MaxMemoryBytes + 64 + 3 * (2 + MaxImageName)) +
    static_cast<std::int64_t>(core::MaxServoTrackEntries) + 64;

struct ImageSlot {
    std::string Phase1File, Phase2File, Phase3File;
    bool Used = false;
    bool Loop = false;
    bool ThreePhase = false;
    bool Rate8k = false;
    bool Momentary = false;
    bool TrackFromFile = false;
    std::int32_t Phase1Len = 0;
    std::int32_t Phase2Len = 0;
    std::int32_t Phase3Len = 0;
    std::int32_t TotalLen = 0;
    core::ByteBuffer Data;
};

struct ModuleImage {
    std::array<ImageSlot, core::SlotCount> Slots;
    bool A1Switch = false;
    core::ByteBuffer ServoTrack;
    std::array<std::int8_t, core::ServoPointCount> ServoPoints{};
};

// Why a file was refused; each has its own Czech text (ImageErrorText).
enum class ImageError {
    None,
    Foreign,    // no magic: not a set at all
    Version,    // a set of a later version
    Truncated,  // shorter than its own length field says, or than its fields need
    Damaged,    // the checksum does not match, or a field holds what no set holds
};

struct ImageReadResult {
    ImageError Error = ImageError::None;
    // Version: the file's version.
    std::uint16_t Version = 0;
    // Damaged by a slot whose lengths and bytes disagree: the slot (1..4) and why.
    int Slot = 0;
    std::string Reason;
    ModuleImage Image;
};

inline constexpr int MaxServoPoint = 125;

// The image of what the program holds now (the slots, A1's output, the track; the guide
// points are the caller's to add).
ModuleImage ImageOfState(const core::ProgramState& state, bool a1Switch);
core::ByteBuffer EncodeImage(const ModuleImage& image);
ImageReadResult DecodeImage(std::span<const std::uint8_t> bytes);
std::string ImageErrorText(const ImageReadResult& result);

// Why a slot's lengths and bytes could not have come from this program, empty when they
// could. The set holds what the slot table holds, and the write, the export and the
// playback trust that: every phase holds sample values only, markers stand where the
// phases end, and TotalLen is what a load or a read gives.
std::string SlotInconsistency(const ImageSlot& slot);

// Why the set cannot be written whole into a module of these sizes, empty when it can: the
// write's memory plan places every slot whole.
std::string ImageDoesNotFit(const ModuleImage& image, core::ModuleGeometry geometry);

}  // namespace files
