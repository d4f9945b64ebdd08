#pragma once
// The Brio+ module's side of the serial conversation, as a state machine fed one received
// byte at a time. It knows nothing of the program: it keeps a flash image and a slot
// directory and answers the way the module does. Not thread-safe; the runner serialises
// access.
//
// What the wire leaves to the module, and what this one does:
// - The slot directory (start block, 24-bit length, 16-bit flags of each of the four slots)
//   is kept apart from the sample memory, as in a separate header area of the module: the
//   program writes the first slot at address 0, so no page of the MemorySize bytes is free
//   for it. An image file stores it as a 36-byte trailer after the flash bytes (see
//   FlashImage.h). A fresh module has every entry at 0 (start 0, length 0, flags 0), which
//   reads back as an empty slot, and its flash erased to 0xFF.
// - A slot's bytes in flash end at its first 0 byte (the end marker). A read sends the
//   bytes from StartBlock x 256 up to and including that 0 and zeros after it, so the
//   block holding the end marker ends in 0 and closes the read. With no 0 before the end of
//   the memory, the block that reaches the end is padded with zeros.
// - A write header is acknowledged with 0x06. Data bytes are stored at StartBlock x 256
//   onwards (bytes past the end of the memory are dropped); every data byte, the end marker
//   included, counts towards the 256-byte check points. A 0 data byte ends the slot and is
//   answered, after the check byte when it was a 256th byte, with the slot's sum.
// - Test start and stop codes are answered by echoing the code.
// - Bytes that start no command in the idle state are ignored without an answer.
// - A write stays open until a 0 byte arrives: a program that goes away in the middle of a
//   slot, or a line that drops there, leaves the module taking every later byte as data of
//   that slot (a new line changes nothing; only power does).
// - 0x21 and 0x2A are told apart by the state: 0x21 ends a read while one is open and is the
//   A1 stop code otherwise; it terminates a truncating header only as a header's tenth byte.
//   0x2A asks for the next block only while a read is open; as a header's tenth byte it opens
//   the data of an ordinary write.

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace sim {

inline constexpr int BlockSize = 256;
inline constexpr int SlotCount = 4;

struct SlotEntry {
    uint16_t StartBlock = 0;
    uint32_t Length = 0;  // 24 bits on the wire
    uint16_t Flags = 0;
    bool operator==(const SlotEntry&) const = default;
    // The seven bytes of the slot header reply, as the module sends them and as an image
    // file keeps them: start block, 24-bit length, 16-bit flags, big-endian.
    std::array<uint8_t, 7> HeaderBytes() const {
        return {uint8_t(StartBlock >> 8),
                uint8_t(StartBlock),
                uint8_t(Length >> 16),
                uint8_t(Length >> 8),
                uint8_t(Length),
                uint8_t(Flags >> 8),
                uint8_t(Flags)};
    }
};

// Misbehaviour on request, for tests of the program's error paths.
struct FaultOptions {
    bool Mute = false;             // never answers anything
    int SilentFromCommand = 0;     // 1-based: this command and all later ones get no answer
    int WrongCheckAtBlock = 0;     // 1-based check point within each slot written
    bool DamagedReadBack = false;  // the last byte of a read block is never 0
    int StrayBytes = 0;            // sent before every answer
    uint8_t StrayValue = 0x55;
    long HangUpAfterBytes = 0;  // the Nth received byte is not answered and the line drops
    long LoseByte = 0;          // the Nth received byte is lost on the line: never seen
    // An end marker that is a 256th byte is answered with the check byte and, this much
    // later, the end's acknowledgement (a real module needs a moment to finish the slot).
    int AckDelayMs = 0;
    // Sent instead of the identify reply, as it stands (any length).
    std::vector<uint8_t> IdentifyReply;
    bool ReplaceIdentify = false;
    // Each request for a block of a read is answered with this many blocks, none of them
    // the last: a module that floods the line.
    int FloodBlocks = 0;
};

struct ModuleConfig {
    uint32_t MemorySize = 1048576;
    uint16_t PageSize = 4096;
    FaultOptions Faults;
};

// What one received byte caused.
struct Output {
    std::vector<uint8_t> Bytes;    // to send, in order
    std::vector<std::string> Log;  // one line per command understood
    bool HangUp = false;           // the line is to be dropped now
    // Bytes from index PauseAt on go out Pause later than the ones before.
    size_t PauseAt = SIZE_MAX;
    std::chrono::microseconds Pause{0};
    void Clear() {
        Bytes.clear();
        Log.clear();
        HangUp = false;
        PauseAt = SIZE_MAX;
        Pause = {};
    }
};

class Module {
public:
    static constexpr uint8_t HeaderAck = 0x06;

    explicit Module(ModuleConfig config = {});

    void Feed(uint8_t byte, Output& out);
    // Bytes one after another, as that many calls of Feed would take them; what they
    // caused is added to out in order.
    void Feed(std::span<const uint8_t> bytes, Output& out);

    const ModuleConfig& Config() const { return config_; }
    void SetFaults(const FaultOptions& faults) { config_.Faults = faults; }

    std::vector<uint8_t>& Flash() { return flash_; }
    const std::vector<uint8_t>& Flash() const { return flash_; }
    std::array<SlotEntry, SlotCount>& Directory() { return directory_; }
    const std::array<SlotEntry, SlotCount>& Directory() const { return directory_; }

    long BytesReceived() const { return bytesReceived_; }
    int CommandsUnderstood() const { return commands_; }

private:
    enum class State { Idle, ReadIndex, ReadOpen, WriteHeader, WriteData };

    void Dispatch(uint8_t byte, Output& out);
    void Command(const std::string& line, Output& out);
    void Reply(const uint8_t* bytes, size_t count, Output& out) const;
    void Reply(uint8_t byte, Output& out) const { Reply(&byte, 1, out); }
    void ReadHeader(uint8_t index, Output& out);
    void NextBlock(Output& out);
    void HeaderDone(uint8_t terminator, Output& out);
    void DataByte(uint8_t byte, Output& out);
    // Data bytes of a write up to its next check point or end marker: those before it
    // at once, that one as DataByte takes it. How many it took.
    size_t DataRun(std::span<const uint8_t> bytes, Output& out);

    ModuleConfig config_;
    std::vector<uint8_t> flash_;
    std::array<SlotEntry, SlotCount> directory_{};
    State state_ = State::Idle;

    // Read in progress.
    int readSlot_ = 0;
    int readBlocks_ = 0;
    uint32_t readPos_ = 0;
    bool readEndSent_ = false;

    // Write in progress.
    std::array<uint8_t, 10> header_{};
    int headerCount_ = 0;
    int writeSlot_ = 0;
    uint32_t writeStart_ = 0;
    uint32_t writeCount_ = 0;
    uint8_t writeSum_ = 0;

    long bytesReceived_ = 0;
    int commands_ = 0;
    bool hungUp_ = false;
};

const char* SlotName(int index);

}  // namespace sim
