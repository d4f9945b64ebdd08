/*
 * Decoders that assemble the module's big-endian reply fields into integers, encoders that pack a
 * write header and flags byte, and the test playback codes; none keeps state, so each result
 * follows from its arguments alone.
 */
#include "link/Protocol.h"

#include "core/MemoryPlan.h"

namespace linklayer {

IdentifyReply DecodeIdentifyReply(std::span<const std::uint8_t, IdentifyReplyLength> b) {
    const std::uint32_t memory = (std::uint32_t{b[0]} << 24) | (std::uint32_t{b[1]} << 16) |
                                 (std::uint32_t{b[2]} << 8) | b[3];
    // A module that reports 2 GiB or more does not fit the program's 32-bit figure; such
    // a reply is taken as the largest size that does, never as a negative one.
    const std::int32_t memorySize =
        memory > 0x7FFFFFFFu ? 0x7FFFFFFF : static_cast<std::int32_t>(memory);
    // The page size is bytes 4 and 5, so the bytes 00 01 00 00 02 00 give a memory of 65536 and a
    // page of 512.
    return {memorySize, (std::int32_t{b[4]} << 8) | b[5], memory};
}

bool IdentifyReplyUsable(const IdentifyReply& reply) {
    // Judges ReportedMemory, not MemorySize, so a reply clamped to 0x7FFFFFFF is still checked
    // against the size the module actually sent.
    return core::CheckGeometry({std::int64_t{reply.ReportedMemory}, reply.PageSize}) ==
           core::GeometryProblem::None;
}

SlotHeaderReply DecodeSlotHeaderReply(std::span<const std::uint8_t, SlotHeaderReplyLength> b) {
    SlotHeaderReply h;
    h.StartBlock = (std::int32_t{b[0]} << 8) | b[1];
    // Byte 5, the flags high byte, is skipped.
    h.Length = (std::int32_t{b[2]} << 16) | (std::int32_t{b[3]} << 8) | b[4];
    h.Flags = b[6];
    return h;
}

std::int32_t ExpectedBytes(const SlotHeaderReply& header) {
    // Length 1000 gives 1001, or 1003 for a three-phase slot.
    return header.Length + 1 + ((header.Flags & flag::ThreePhase) ? 2 : 0);
}

std::uint8_t FlagsByte(const core::SampleDesc_T& slot, bool a1Switch) {
    std::uint8_t f = 0;
    if (slot.Loop) f |= flag::Loop;
    if (slot.ThreePhase) f |= flag::ThreePhase;
    if (slot.Rate8k) f |= flag::Rate8k;
    if (slot.Momentary) f |= flag::Momentary;
    if (a1Switch) f |= flag::A1Switch;
    return f;
}

std::uint8_t TruncatingFlagsByte(const core::SampleDesc_T& slot) {
    // A slot with loop and three-phase, and the A1 switch on, gives 0x13 from FlagsByte, which
    // this mask cuts to 0x01.
    return FlagsByte(slot, false) & (flag::Loop | flag::Rate8k | flag::Momentary);
}

WriteHeader EncodeWriteHeader(int slot, std::int32_t startBlock, std::int32_t length,
                              std::uint8_t flags, bool truncating) {
    // Each cast keeps only the low byte, so length 0x012345 goes out as 01 23 45; the eighth byte
    // is the flags high byte, always 0.
    return {CmdWrite,
            SlotIndex(slot),
            static_cast<std::uint8_t>(startBlock >> 8),
            static_cast<std::uint8_t>(startBlock),
            static_cast<std::uint8_t>(length >> 16),
            static_cast<std::uint8_t>(length >> 8),
            static_cast<std::uint8_t>(length),
            0,
            flags,
            truncating ? HeaderTruncating : HeaderOrdinary};
}

std::uint8_t TestStartCode(int slot) {
    // Slot 2 gives 0x32.
    return static_cast<std::uint8_t>(0x30 + slot);
}

std::uint8_t TestStopCode(int slot) {
    // Slot must be 1..4; slot 3 reads index 2 of the table.
    return AllStopCodes[static_cast<std::size_t>(slot - 1)];
}

}  // namespace linklayer
