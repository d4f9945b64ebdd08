#include "link/ModuleLink.h"

#include <algorithm>
#include <array>

#include "platform/SilentAbort.h"

namespace linklayer {

ModuleLink::ModuleLink(platform::Application& app, platform::Timer& timer1)
    : app_(app), timer1_(timer1) {
    timer1_.OnTimer = [this](platform::Control& sender) { Timer1Timer(sender); };
}

namespace {

class SerialLinkPort : public LinkPort {
public:
    explicit SerialLinkPort(serial::TSerial& serial) : serial_(serial) {}
    void WriteByte(std::uint8_t b) override { serial_.WriteByte(b); }
    bool ReadByte(std::uint8_t& b) override { return serial_.ReadByte(b) != 0; }
    void SetMessageMode(bool on) override {
        serial_.SetRxEventMode(on ? serial::rxMessage : serial::rxNormal);
    }
    void Flush() override {
        if (serial_.Active()) serial_.Flush();
    }
    std::uint64_t FramedBytes() const override { return serial_.Framing().BytesTaken; }

private:
    serial::TSerial& serial_;
};

}  // namespace

void ModuleLink::Attach(serial::TSerial& serial) {
    serial_ = &serial;
    serialPort_ = std::make_unique<SerialLinkPort>(serial);
    port_ = serialPort_.get();
    serial.OnRxData = [this](serial::TSerial& sender) { Serial1RxData(sender); };
    serial.OnMessage = [this](serial::TSerial& sender, const serial::ByteString& message) {
        Serial1Message(sender, message);
    };
}

void ModuleLink::Serial1RxData(serial::TSerial& sender) {
    SerialLinkPort port(sender);
    TakeBytes(port);
}

void ModuleLink::TakeBytes(LinkPort& port) {
    std::uint8_t b = 0;
    while (port.ReadByte(b)) {
        // The first byte since the caller cleared the flag is the reply it waits for;
        // what came with it in the same batch is counted, not lost.
        if (!rx_.ReplyArrived) {
            rx_.FirstReplyByte = b;
            rx_.ReplyBytes = 0;
        }
        ++rx_.ReplyBytes;
        ++bytesTaken_;
        // While a read takes blocks, a byte that comes on its own is none of them.
        if (blocksOpen_) lineFault_ = true;
        rx_.ReplyArrived = true;
        if (rx_.CaptureOn) {
            // Bytes past the buffer's end are dropped: a counted reply is at most 7 bytes
            // from RxCount 0, and those always stay as they came.
            if (rx_.RxCount < static_cast<std::int32_t>(rx_.RxBuffer.size()))
                rx_.RxBuffer[static_cast<std::size_t>(rx_.RxCount++)] = b;
        } else {
            rx_.RxCount = 0;
        }
        rx_.LastByte = b;
    }
}

void ModuleLink::Serial1Message(serial::TSerial&, const serial::ByteString& rxMessage) {
    TakeFrame(rxMessage);
}

void ModuleLink::TakeFrame(const serial::ByteString& rxMessage) {
    rx_.ReplyArrived = true;
    if (!blocksOpen_) return;
    // A block counts only as the answer to a request, whole, and made of the bytes that
    // came since the last block: a byte before it, a frame cut short or lengthened, a
    // frame that finishes one left over from an earlier read, or a second block for one
    // request is damage.
    const std::uint64_t since = port_ ? port_->FramedBytes() - framedAccounted_ : 0;
    if (!blockRequested_ || rxMessage.size() != BlockFrameLength || since != BlockFrameLength) {
        lineFault_ = true;
        return;
    }
    // The frame is the start and end characters followed by the block's data bytes.
    Block block;
    std::copy_n(rxMessage.begin() + 2, BlockDataLength, block.begin());
    block_ = block;
    blockRequested_ = false;
    framedAccounted_ += BlockFrameLength;
}

void ModuleLink::Serial1Error(serial::TSerial&) {
    PortFailed();
}

void ModuleLink::PortFailed() {
    ++portFailures_;
    throw platform::SilentAbort();
}

void ModuleLink::Timer1Timer(platform::Control&) {
    timer1_.SetTimerEnabled(false);
    rx_.TimedOut = true;
}

template <typename Done>
void ModuleLink::Wait(std::int32_t timeoutMs, Done done) {
    // The module answers only what it has received: what the serial component still
    // queues goes out before the time starts.
    Flush();
    rx_.TimedOut = false;
    // The time counts from here, also when a wait that ended by an abort left the timer on.
    timer1_.SetTimerEnabled(false);
    timer1_.SetInterval(std::max<std::int32_t>(timeoutMs, MinWaitMs));
    timer1_.SetTimerEnabled(true);
    // Whichever way the wait ends (an abort included), the timer does not fire into the
    // next one.
    struct StopTimer {
        platform::Timer& timer;
        ~StopTimer() { timer.SetTimerEnabled(false); }
    } stop{timer1_};
    // A failure the event thread reports runs as an event of this wait, whose dispatch
    // ends that event only; the operation that waits ends here, as it would had its own
    // call found the failure.
    const long failuresBefore = portFailures_;
    while (!done() && !rx_.TimedOut) {
        platform::WaitStep(app_);
        if (portFailures_ != failuresBefore) throw platform::SilentAbort();
    }
}

// Both waits return what has come when they end, also when the timer fired in the pass of
// the event loop that brought it: an answer that is here is not lost to the time-out.
std::int32_t ModuleLink::WaitForBytes(std::int32_t timeoutMs, std::int32_t count) {
    Wait(timeoutMs, [this, count] { return rx_.RxCount >= count; });
    return rx_.RxCount;
}

std::optional<ModuleLink::ByteReply> ModuleLink::WaitForReply(std::int32_t timeoutMs) {
    Wait(timeoutMs, [this] { return rx_.ReplyArrived; });
    if (!rx_.ReplyArrived) return std::nullopt;
    return ByteReply{rx_.FirstReplyByte, rx_.ReplyBytes};
}

void ModuleLink::DiscardQueued() {
    std::uint8_t b = 0;
    while (port_ && port_->ReadByte(b)) {
    }
}

void ModuleLink::Send(std::span<const std::uint8_t> bytes) {
    sendTaken_ = 0;
    port_->WriteBytes(bytes, sendTaken_);
}

std::optional<ModuleLink::ByteReply> ModuleLink::AwaitReply() {
    const std::optional<ByteReply> reply = WaitForReply(ReplyTimeoutMs);
    // Taken: the next wait waits for a new answer.
    rx_.ReplyArrived = false;
    return reply;
}

std::optional<ModuleLink::ByteReply> ModuleLink::Exchange(std::span<const std::uint8_t> bytes) {
    rx_.ReplyArrived = false;
    Send(bytes);
    // Sending may run events (a full queue waits on the event loop): an answer that came
    // meanwhile is not the answer to this command.
    rx_.ReplyArrived = false;
    return AwaitReply();
}

bool ModuleLink::Signal(std::uint8_t code) {
    rx_.ReplyArrived = false;
    Send(code);
    return WaitForReply(ReplyTimeoutMs).has_value();
}

std::uint64_t ModuleLink::BytesSeen() const {
    return bytesTaken_ + (port_ ? port_->FramedBytes() : 0);
}

void ModuleLink::BeginBlocks() {
    SetMessageMode(true);
    blocksOpen_ = true;
    framedAccounted_ = port_ ? port_->FramedBytes() : 0;
    blockRequested_ = false;
    block_.reset();
    lineFault_ = false;
}

ModuleLink::BlockReply ModuleLink::NextBlock() {
    BlockReply reply;
    // Anything that came since the last block answers no request.
    if (lineFault_ || (port_ && port_->FramedBytes() != framedAccounted_)) {
        reply.Result = ReadAnswer::Damaged;
        return reply;
    }
    block_.reset();
    blockRequested_ = true;
    rx_.ReplyArrived = false;
    const std::uint64_t seenBefore = BytesSeen();
    Send(CmdNextBlock);
    Wait(ReplyTimeoutMs, [this] { return block_.has_value() || lineFault_; });
    if (block_ && !lineFault_ && port_->FramedBytes() == framedAccounted_) {
        // Also when the timer fired in the same pass: the block is here, whole.
        reply.Result = ReadAnswer::Ok;
        reply.Data = *block_;
        return reply;
    }
    // Bytes that came without making the block are a damaged answer, not a silent module:
    // the answer timed out only when nothing at all came.
    reply.Result =
        !lineFault_ && BytesSeen() == seenBefore ? ReadAnswer::TimedOut : ReadAnswer::Damaged;
    return reply;
}

bool ModuleLink::ReadEndsQuietly() {
    auto unasked = [this] {
        return lineFault_ || blockRequested_ ||
               (blocksOpen_ && port_ && port_->FramedBytes() != framedAccounted_);
    };
    if (unasked()) return false;
    return StaysQuiet() && !unasked();
}

void ModuleLink::EndRead() {
    SetMessageMode(false);
    rx_.CaptureOn = false;
    // What this read found wrong is its own: the next one starts clean.
    blocksOpen_ = false;
    blockRequested_ = false;
    block_.reset();
    lineFault_ = false;
}

std::span<const std::uint8_t> ModuleLink::CountedExchange(std::span<const std::uint8_t> command,
                                                          int replyLength) {
    rx_.RxCount = 0;
    rx_.CaptureOn = true;
    DiscardQueued();
    Send(command);
    const std::int32_t captured = WaitForBytes(CountedReplyTimeoutMs, replyLength);
    return std::span<const std::uint8_t>(rx_.RxBuffer).first(static_cast<std::size_t>(captured));
}

bool ModuleLink::StaysQuiet() {
    const std::uint64_t seen = BytesSeen();
    // The wait ends early at the first byte.
    Wait(QuietMs, [this, seen] { return BytesSeen() != seen; });
    return BytesSeen() == seen;
}

std::optional<IdentifyReply> ModuleLink::Identify() {
    // Bytes that came before the request are no answer to it: what an earlier run left
    // coming (the rest of a block a module was still sending) is dropped until the line is
    // quiet. A line that never goes quiet has no idle module on it.
    bool quiet = false;
    for (int round = 0; round < IdentifyDrainRounds && !quiet; ++round) {
        DiscardQueued();
        quiet = StaysQuiet();
    }
    if (!quiet) return std::nullopt;
    const std::span<const std::uint8_t> reply =
        CountedExchange(std::array<std::uint8_t, 1>{CmdIdentify}, IdentifyReplyLength);
    // The answer is six bytes and nothing after them: a device that says more (a GPS
    // receiver's sentence) is not a Brio+.
    if (reply.size() != IdentifyReplyLength) return std::nullopt;
    const IdentifyReply decoded = DecodeIdentifyReply(reply.first<IdentifyReplyLength>());
    if (!StaysQuiet()) return std::nullopt;
    return decoded;
}

bool ModuleLink::EndPendingSlot() {
    rx_.ReplyArrived = false;
    Send(core::EndMarker);
    if (!WaitForReply(CountedReplyTimeoutMs)) return false;
    // The end's acknowledgement may come a moment after a check byte (the 0, or the byte
    // before it, may be the slot's 256th): what comes until the line is quiet belongs to
    // the end, not to the identify that follows. A line that never goes quiet is left
    // after a bounded number of rounds.
    for (int round = 0; round < PendingSlotQuietRounds; ++round) {
        rx_.ReplyArrived = false;
        if (!WaitForReply(PendingSlotQuietMs)) break;
    }
    return true;
}

ModuleLink::HeaderReply ModuleLink::ReadSlotHeader(int slot) {
    HeaderReply reply;
    const std::span<const std::uint8_t> header = CountedExchange(
        std::array<std::uint8_t, 2>{CmdReadHeader, SlotIndex(slot)}, SlotHeaderReplyLength);
    if (header.size() < SlotHeaderReplyLength) {
        // Fewer bytes than a header are a damaged answer, not a silent module.
        reply.Result = header.empty() ? ReadAnswer::TimedOut : ReadAnswer::Damaged;
        return reply;
    }
    // The header is seven bytes; more in the same batch are bytes nobody asked for.
    reply.Result = header.size() == SlotHeaderReplyLength ? ReadAnswer::Ok : ReadAnswer::Damaged;
    reply.Header = DecodeSlotHeaderReply(header.first<SlotHeaderReplyLength>());
    return reply;
}

}  // namespace linklayer
