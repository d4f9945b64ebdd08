/*
 * Plays the module's side of the serial conversation, one received byte at a time. Feed applies
 * the lost-byte and hang-up faults, then Dispatch either continues the command that state_ says is
 * in progress or, when idle, starts a new one from the byte. Reads go ReadIndex, then ReadHeader,
 * then ReadOpen, with NextBlock answering each '*'. Writes gather ten header bytes, then
 * HeaderDone, then WriteData, with DataByte storing each byte. Every answer passes through Reply,
 * which applies the answer faults, and every understood command passes through Command, which
 * counts and logs it.
 */
#include "sim/Module.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace sim {

namespace {

// Only the low byte is printed, so flags 0x1234 appear as "0x34"; the 8-char buffer fits "0xFF"
// and its terminator.
std::string Hex(unsigned value) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%02X", value & 0xFFu);
    return text;
}

}  // namespace

// An index outside 0..3 yields "?" instead of reading past the table.
const char* SlotName(int index) {
    static constexpr const char* names[SlotCount] = {"A1", "A2", "B1", "B2"};
    return index >= 0 && index < SlotCount ? names[index] : "?";
}

Module::Module(ModuleConfig config) : config_(config), flash_(config.MemorySize, 0xFF) {}

// The byte is counted even when lost, so LoseByte and HangUpAfterBytes both number bytes 1-based
// as they arrive on the line.
void Module::Feed(uint8_t byte, Output& out) {
    ++bytesReceived_;
    // Marks where this byte's answer starts, so a hang-up discards only that answer and keeps
    // answers to earlier bytes already in out.
    const size_t before = out.Bytes.size();
    if (bytesReceived_ != config_.Faults.LoseByte) Dispatch(byte, out);
    const long hangUpAt = config_.Faults.HangUpAfterBytes;
    if (!hungUp_ && hangUpAt > 0 && bytesReceived_ >= hangUpAt) {
        // Drops the line instead of answering this byte; once per module, so that the
        // fresh line the runner offers afterwards works. The module itself goes on where
        // it was: a write stays open until a 0 ends it.
        hungUp_ = true;
        out.Bytes.resize(before);
        out.HangUp = true;
    }
}

void Module::Feed(std::span<const uint8_t> bytes, Output& out) {
    const FaultOptions& faults = config_.Faults;
    size_t i = 0;
    while (i < bytes.size()) {
        // A write's data go in runs unless a lost byte or a hang-up is still to come.
        const bool plain = state_ == State::WriteData && faults.LoseByte <= bytesReceived_ &&
                           (hungUp_ || faults.HangUpAfterBytes <= 0);
        if (plain)
            i += DataRun(bytes.subspan(i), out);
        else
            Feed(bytes[i++], out);
    }
}

void Module::Command(const std::string& line, Output& out) {
    // Counted before the handler calls Reply, so with SilentFromCommand 1 the very first command
    // already gets no answer.
    ++commands_;
    out.Log.push_back(line);
}

void Module::Reply(const uint8_t* bytes, size_t count, Output& out) const {
    const FaultOptions& faults = config_.Faults;
    if (faults.Mute) return;
    if (faults.SilentFromCommand > 0 && commands_ >= faults.SilentFromCommand) return;
    // Stray bytes precede every answer, including each check byte and each flood frame; a negative
    // count is clamped to 0.
    out.Bytes.insert(out.Bytes.end(), static_cast<size_t>(std::max(faults.StrayBytes, 0)),
                     faults.StrayValue);
    out.Bytes.insert(out.Bytes.end(), bytes, bytes + count);
}

void Module::Dispatch(uint8_t byte, Output& out) {
    switch (state_) {
        case State::ReadIndex:
            // Going idle first means an out-of-range index leaves the module idle with no answer.
            state_ = State::Idle;
            ReadHeader(byte, out);
            return;
        case State::ReadOpen:
            if (byte == '*') {
                NextBlock(out);
                return;
            }
            state_ = State::Idle;
            if (byte == '!') {
                Command("end of read " + std::string(SlotName(readSlot_)) + " after " +
                            std::to_string(readBlocks_) + " blocks",
                        out);
                return;
            }
            // Anything else means the program has moved on: take it as a new command.
            break;
        case State::WriteHeader:
            // header_ holds 'P', the slot index, seven header bytes and the terminator; the tenth
            // byte is handed to HeaderDone.
            header_[headerCount_++] = byte;
            if (headerCount_ == static_cast<int>(header_.size())) {
                state_ = State::Idle;
                HeaderDone(byte, out);
            }
            return;
        case State::WriteData:
            DataByte(byte, out);
            return;
        case State::Idle:
            break;
    }

    switch (byte) {
        case 'S': {
            Command("identify: memory " + std::to_string(config_.MemorySize) + ", page " +
                        std::to_string(config_.PageSize),
                    out);
            if (config_.Faults.ReplaceIdentify) {
                const auto& reply = config_.Faults.IdentifyReply;
                Reply(reply.data(), reply.size(), out);
                return;
            }
            const uint32_t m = config_.MemorySize;
            const uint16_t p = config_.PageSize;
            // Memory size in four bytes then page size in two, big-endian: 1048576 and 4096 give
            // 00 10 00 00 10 00.
            const uint8_t reply[6] = {uint8_t(m >> 24), uint8_t(m >> 16), uint8_t(m >> 8),
                                      uint8_t(m),       uint8_t(p >> 8),  uint8_t(p)};
            Reply(reply, sizeof reply, out);
            return;
        }
        case 'R':
            state_ = State::ReadIndex;
            return;
        case 'P':
            // Storing 'P' puts the slot index at header_[1], where HeaderDone looks for it.
            header_[0] = byte;
            headerCount_ = 1;
            state_ = State::WriteHeader;
            return;
        case '1':
        case '2':
        case '3':
        case '4':
            Command("test start " + std::string(SlotName(byte - '1')), out);
            Reply(byte, out);
            return;
        case 0x21:
        case 0x22:
        case 0xA7:
        case 0x24: {
            // Maps the four stop codes to slots 0..3, in the same order as '1'..'4'.
            const int slot = byte == 0x21 ? 0 : byte == 0x22 ? 1 : byte == 0xA7 ? 2 : 3;
            Command("test stop " + std::string(SlotName(slot)), out);
            Reply(byte, out);
            return;
        }
        default:
            return;
    }
}

void Module::ReadHeader(uint8_t index, Output& out) {
    if (index >= SlotCount) return;
    const SlotEntry& e = directory_[index];
    Command("read header " + std::string(SlotName(index)) + ": start block " +
                std::to_string(e.StartBlock) + ", length " + std::to_string(e.Length) + ", flags " +
                Hex(e.Flags),
            out);
    const auto reply = e.HeaderBytes();
    Reply(reply.data(), reply.size(), out);
    state_ = State::ReadOpen;
    readSlot_ = index;
    readBlocks_ = 0;
    // 32 bits suffice: the highest start block, 65535, times 256 is below 2^24.
    readPos_ = uint32_t(e.StartBlock) * BlockSize;
    readEndSent_ = false;
}

void Module::NextBlock(Output& out) {
    if (config_.Faults.FloodBlocks > 0) {
        uint8_t frame[2 + BlockSize] = {0xFF, 0x00};
        // Frames of 0x5A never end in 0, so the read stays open and readBlocks_ rises by
        // FloodBlocks per request.
        std::fill(frame + 2, frame + sizeof frame, uint8_t{0x5A});
        for (int i = 0; i < config_.Faults.FloodBlocks; ++i)
            Reply(frame, sizeof frame, out);
        readBlocks_ += config_.Faults.FloodBlocks;
        return;
    }
    // The slot's bytes up to its end marker, 0 after it and past the memory.
    uint8_t frame[2 + BlockSize] = {0xFF, 0x00};
    uint8_t* data = frame + 2;
    if (!readEndSent_ && readPos_ < flash_.size()) {
        const uint8_t* from = flash_.data() + readPos_;
        size_t n = std::min<size_t>(BlockSize, flash_.size() - readPos_);
        // With the 0 at offset 9, n becomes 10; bytes 10..255 stay 0, so data[255] is 0 and this
        // block closes the read.
        if (const void* marker = std::memchr(from, 0, n)) {
            n = size_t(static_cast<const uint8_t*>(marker) - from) + 1;
            readEndSent_ = true;
        }
        std::copy_n(from, n, data);
        readPos_ += uint32_t(n);
    }
    // Only a closing 0 is replaced, so the read never ends by itself and later '*' requests go on
    // yielding zero blocks.
    if (config_.Faults.DamagedReadBack && data[BlockSize - 1] == 0) data[BlockSize - 1] = 0x01;
    ++readBlocks_;
    // Decided from the byte actually sent, so a damaged block does not close the read.
    const bool last = data[BlockSize - 1] == 0;
    Command("block " + std::to_string(readBlocks_) + " of " + SlotName(readSlot_) +
                (last ? " (last)" : ""),
            out);
    Reply(frame, sizeof frame, out);
    if (last) state_ = State::Idle;
}

void Module::HeaderDone(uint8_t terminator, Output& out) {
    const uint8_t index = header_[1];
    // A bad index or terminator gives no acknowledgement and leaves the directory unchanged; the
    // state is already Idle.
    if (index >= SlotCount || (terminator != '*' && terminator != '!')) return;
    SlotEntry entry;
    // Header bytes 00 03 00 01 00 00 05 give start block 3, length 256 and flags 5.
    entry.StartBlock = uint16_t((header_[2] << 8) | header_[3]);
    entry.Length = (uint32_t(header_[4]) << 16) | (uint32_t(header_[5]) << 8) | header_[6];
    entry.Flags = uint16_t((header_[7] << 8) | header_[8]);
    directory_[index] = entry;
    const bool truncating = terminator == '!';
    Command(std::string(truncating ? "truncating header " : "write header ") + SlotName(index) +
                ": start block " + std::to_string(entry.StartBlock) + ", length " +
                std::to_string(entry.Length) + ", flags " + Hex(entry.Flags),
            out);
    Reply(HeaderAck, out);
    // A truncating header only rewrites the directory entry; no data phase follows.
    if (truncating) return;
    state_ = State::WriteData;
    writeSlot_ = index;
    writeStart_ = uint32_t(entry.StartBlock) * BlockSize;
    // Check points and WrongCheckAtBlock count from this slot's first data byte.
    writeCount_ = 0;
    writeSum_ = 0;
}

size_t Module::DataRun(std::span<const uint8_t> bytes, Output& out) {
    // Stops at the next check point: with 300 bytes written, at most 256 - 44 = 212 bytes are
    // taken.
    size_t n = std::min<size_t>(bytes.size(), BlockSize - writeCount_ % BlockSize);
    if (const void* marker = std::memchr(bytes.data(), 0, n))
        n = size_t(static_cast<const uint8_t*>(marker) - bytes.data()) + 1;
    // Before the last byte: no check point, no end marker, no answer.
    const size_t before = n - 1;
    const uint64_t address = uint64_t(writeStart_) + writeCount_;
    if (address < flash_.size())
        std::copy_n(bytes.data(), std::min<uint64_t>(before, flash_.size() - address),
                    flash_.begin() + std::ptrdiff_t(address));
    for (size_t i = 0; i < before; ++i)
        writeSum_ = uint8_t(writeSum_ + bytes[i]);
    writeCount_ += uint32_t(before);
    // Advanced by the bulk count so that Feed's own increment for the last byte leaves the same
    // count as byte-by-byte feeding.
    bytesReceived_ += long(before);
    Feed(bytes[before], out);
    return n;
}

void Module::DataByte(uint8_t byte, Output& out) {
    const uint64_t address = uint64_t(writeStart_) + writeCount_;
    if (address < flash_.size()) flash_[address] = byte;
    ++writeCount_;
    // The sum wraps modulo 256; the closing 0 adds nothing to it.
    writeSum_ = uint8_t(writeSum_ + byte);
    const bool checkPoint = writeCount_ % BlockSize == 0;
    if (checkPoint) {
        const int wrongAt = config_.Faults.WrongCheckAtBlock;
        const bool wrong = wrongAt > 0 && writeCount_ / BlockSize == uint32_t(wrongAt);
        Reply(uint8_t(wrong ? writeSum_ + 1 : writeSum_), out);
    }
    if (byte != 0) return;
    state_ = State::Idle;
    Command("end marker " + std::string(SlotName(writeSlot_)) + ": " +
                std::to_string(writeCount_ - 1) + " data bytes, sum " + Hex(writeSum_),
            out);
    if (checkPoint && config_.Faults.AckDelayMs > 0) {
        // PauseAt is set before the final Reply, so the pause starts with that answer's stray
        // bytes and falls after the check byte.
        out.PauseAt = out.Bytes.size();
        out.Pause = std::chrono::milliseconds(config_.Faults.AckDelayMs);
    }
    Reply(writeSum_, out);
}

}  // namespace sim
