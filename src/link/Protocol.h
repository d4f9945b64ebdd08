#pragma once
// The module's command protocol as plain byte rules: every command the program sends and
// every reply it decodes, with no port and no control behind them. The exchanges that use
// them (ModuleLink, the port scan, the transfers) add the waits.
//
// Every multi-byte field on the wire is big-endian. Slots travel as index 0..3 (A1, A2,
// B1, B2), the program's slot number minus 1.

#include <array>
#include <cstdint>
#include <span>

#include "core/SampleDesc.h"

namespace linklayer {

// Command bytes.
inline constexpr std::uint8_t CmdIdentify = 0x53;    // 'S'
inline constexpr std::uint8_t CmdReadHeader = 0x52;  // 'R', then the slot index
inline constexpr std::uint8_t CmdNextBlock = 0x2A;   // '*'
inline constexpr std::uint8_t CmdEndRead = 0x21;     // '!'
inline constexpr std::uint8_t CmdWrite = 0x50;       // 'P'
// Terminators of the write header: the ordinary one, and the one that shortens a slot
// after a write that ran out of memory.
inline constexpr std::uint8_t HeaderOrdinary = 0x2A;    // '*'
inline constexpr std::uint8_t HeaderTruncating = 0x21;  // '!'

// Reply lengths of the counted replies, and the time limits of the waits.
inline constexpr int IdentifyReplyLength = 6;
inline constexpr int SlotHeaderReplyLength = 7;
inline constexpr int WriteHeaderLength = 10;
inline constexpr int CountedReplyTimeoutMs = 500;
inline constexpr int ReplyTimeoutMs = 3000;
// After the 0 that ends a slot a module was left in: the line counts as quiet when nothing
// came for this long, and the wait for quiet ends after this many rounds at the most.
inline constexpr int PendingSlotQuietMs = 1000;
inline constexpr int PendingSlotQuietRounds = 3;
// A framed block: 0xFF, 0x00, then this many data bytes; the last is the continuation mark.
inline constexpr int BlockDataLength = 256;
// The whole frame of a block as the framing delivers it: the start and end characters and
// the data.
inline constexpr std::size_t BlockFrameLength = 2 + BlockDataLength;
// The module answers every this many data bytes of a write with its check byte.
inline constexpr int CheckInterval = 256;

// Bits of the flags low byte.
namespace flag {
inline constexpr std::uint8_t Loop = 0x01;
inline constexpr std::uint8_t ThreePhase = 0x02;
inline constexpr std::uint8_t Rate8k = 0x04;
inline constexpr std::uint8_t Momentary = 0x08;
inline constexpr std::uint8_t A1Switch = 0x10;
}  // namespace flag

constexpr std::uint8_t SlotIndex(int slot) {
    return static_cast<std::uint8_t>(slot - 1);
}

struct IdentifyReply {
    std::int32_t MemorySize = 0;
    std::int32_t PageSize = 0;
    // The memory size as it came, also when it does not fit MemorySize.
    std::uint32_t ReportedMemory = 0;
};
IdentifyReply DecodeIdentifyReply(std::span<const std::uint8_t, IdentifyReplyLength> b);
// A reply the program can work with: sizes the memory plan can place four slots in (a page
// of whole 256-byte blocks, a memory the 16-bit start block reaches, with a page for each
// slot). Anything else (a stray byte before the reply, a module that is not one) would
// make every read allocate gigabytes or place slots where the wire cannot reach.
bool IdentifyReplyUsable(const IdentifyReply& reply);

struct SlotHeaderReply {
    std::int32_t StartBlock = 0;
    std::int32_t Length = 0;  // L, as the module stored it
    std::uint8_t Flags = 0;   // the low byte; the high byte is ignored
};
SlotHeaderReply DecodeSlotHeaderReply(std::span<const std::uint8_t, SlotHeaderReplyLength> b);
// e: the bytes the read expects from a header, L + 1, and 2 more for a three-phase slot.
std::int32_t ExpectedBytes(const SlotHeaderReply& header);
// A header of length 0 is an empty slot: the read fetches no block and ends with
// CmdEndRead. Any other length is fetched, however short.
constexpr bool HeaderHasBytes(const SlotHeaderReply& header) {
    return header.Length > 0;
}

// The flags low byte of a slot's ordinary write header. a1Switch is the state of the A1
// output pair ("Spínač" selected) and goes into every slot's header.
std::uint8_t FlagsByte(const core::SampleDesc_T& slot, bool a1Switch);
// The flags of the truncating header: loop, 8 kHz and button function only.
std::uint8_t TruncatingFlagsByte(const core::SampleDesc_T& slot);

using WriteHeader = std::array<std::uint8_t, WriteHeaderLength>;
// 'P', slot index, StartBlock (16 bits), length (24 bits), flags high (0) and low, and the
// terminator.
WriteHeader EncodeWriteHeader(int slot, std::int32_t startBlock, std::int32_t length,
                              std::uint8_t flags, bool truncating);

// The module's check byte over the data of one slot: the sum of every data byte sent since
// the slot's write header, modulo 256, never restarted at a block boundary.
class CheckSum {
public:
    void Add(std::uint8_t b) { sum_ = static_cast<std::uint8_t>(sum_ + b); }
    std::uint8_t Value() const { return sum_; }

private:
    std::uint8_t sum_ = 0;
};

// After each data byte: true when the module now answers with a check byte.
constexpr bool CheckPointAfter(std::int64_t dataBytesSent) {
    return dataBytesSent > 0 && dataBytesSent % CheckInterval == 0;
}

// A block's last data byte: non-zero while more blocks follow.
constexpr bool BlockContinues(std::uint8_t lastDataByte) {
    return lastDataByte != 0;
}
// After blocksReceived blocks of a read that expects e bytes: the module sends more than the
// header announced, so the sample is damaged.
constexpr bool ReadRunsPast(std::int64_t blocksReceived, std::int32_t expected,
                            std::uint8_t lastDataByte) {
    return blocksReceived * BlockDataLength > expected && BlockContinues(lastDataByte);
}

// Test playback codes of slots 1..4. B1's stop code is 0xA7, not 0x23.
std::uint8_t TestStartCode(int slot);
std::uint8_t TestStopCode(int slot);
// Sent back to back when the window closes with the port open; no reply is awaited.
inline constexpr std::array<std::uint8_t, 4> AllStopCodes = {0x21, 0x22, 0xA7, 0x24};

}  // namespace linklayer
