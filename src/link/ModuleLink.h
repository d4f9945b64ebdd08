#pragma once
// The program's side of the serial link: the receive handlers, the receive buffer and the
// reply flags they fill, the two timed waits every exchange with the module uses, and the
// error handler that ends an operation when the port fails. The receive state is the
// link's alone: the exchanges return what came (a reply, a header, a block, or nothing in
// time) and nothing outside the link sets or clears it.
//
// Everything here runs on the UI thread. Received bytes arrive only through the serial
// component's events, which run inside the waits' event processing; the waits block on the
// event loop one event at a time, so the CPU idles while the module thinks.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>

#include "link/Protocol.h"
#include "platform/Application.h"
#include "platform/Timer.h"
#include "serial/TSerial.h"

namespace linklayer {

// What the link needs of a port: bytes out, bytes in, and the receive mode. The program's
// port is Serial1; a scripted one stands in where the module's side is played without a
// line (the fuzz target of the link).
class LinkPort {
public:
    virtual ~LinkPort() = default;
    virtual void WriteByte(std::uint8_t b) = 0;
    // Hands the bytes over in order, counting in taken each one the port has taken: a port
    // that fails part way (its failure ends the call) has taken that many.
    virtual void WriteBytes(std::span<const std::uint8_t> bytes, std::size_t& taken) {
        for (std::uint8_t b : bytes) {
            WriteByte(b);
            ++taken;
        }
    }
    // False when no byte is waiting.
    virtual bool ReadByte(std::uint8_t& b) = 0;
    // Message mode: the bytes come as framed blocks (OnMessage), else one by one (OnRxData).
    virtual void SetMessageMode(bool on) = 0;
    // Sends what the port still queues (it may send in runs).
    virtual void Flush() = 0;
    // Bytes the port's framing has taken in message mode so far, framed or not: a running
    // count the link holds the blocks it takes against.
    virtual std::uint64_t FramedBytes() const = 0;
};

class ModuleLink {
public:
    // The waits never run shorter than this.
    static constexpr int MinWaitMs = 100;

    // The receive buffer's size: a counted reply is collected in it from its start.
    static constexpr std::size_t RxBufferSize = 256;

    ModuleLink(platform::Application& app, platform::Timer& timer1);

    // Hands the port's receive events to this link: OnRxData and OnMessage. OnError is
    // attached by the port scan, once its silent probes are over.
    void Attach(serial::TSerial& serial);
    serial::TSerial* Serial() const { return serial_; }
    // Talks through another port instead (its receive events call TakeBytes and TakeFrame).
    void AttachPort(LinkPort& port) { port_ = &port; }
    void SetMessageMode(bool on) {
        if (port_) port_->SetMessageMode(on);
    }
    void Flush() {
        if (port_) port_->Flush();
    }

    void Serial1RxData(serial::TSerial& sender);
    void Serial1Message(serial::TSerial& sender, const serial::ByteString& rxMessage);
    // What the two handlers do, for any port: every byte waiting, and one framed block.
    void TakeBytes(LinkPort& port);
    void TakeFrame(const serial::ByteString& rxMessage);
    // Every port failure reported while the program talks to the module ends the user
    // operation in progress, silently: the port has already said what went wrong.
    [[noreturn]] void Serial1Error(serial::TSerial& sender);
    // The same for any port: the line failed under the operation in progress.
    [[noreturn]] void PortFailed();

    // Port failures reported so far: one more after an operation means the line dropped.
    long PortFailures() const { return portFailures_; }
    // Whether bytes received in normal mode are captured for a counted reply: on from an
    // identify or a read's header on, off from a write's start and a read's end.
    bool CaptureOn() const { return rx_.CaptureOn; }
    // Bytes captured since the last counted command went out (at most RxBufferSize).
    std::int32_t RxCount() const { return rx_.RxCount; }

    // Takes and drops every byte still queued at the port.
    void DiscardQueued();
    void Send(std::span<const std::uint8_t> bytes);
    void Send(std::uint8_t b) { Send(std::span<const std::uint8_t>(&b, 1)); }
    // The bytes of the last Send the port took: all of them, or those before the port
    // failed.
    std::size_t SendTaken() const { return sendTaken_; }

    // What came back for a command that expects an answer: its first byte, and how many
    // bytes came with it in the same batch (a check byte and the end's acknowledgement can
    // arrive together).
    struct ByteReply {
        std::uint8_t First = 0;
        int Count = 0;
    };
    // Waits for the module's answer to what was sent since the last one was taken; empty
    // when none came in time. The answer is taken: the next wait waits for a new one.
    std::optional<ByteReply> AwaitReply();
    // Sends a command and waits for its answer: a write header, an end marker, a test
    // code. An answer still pending from before does not count.
    std::optional<ByteReply> Exchange(std::span<const std::uint8_t> bytes);
    std::optional<ByteReply> Exchange(std::uint8_t b) {
        return Exchange(std::span<const std::uint8_t>(&b, 1));
    }
    // Sends a code whose answer only paces the sender (a test code) and waits for it; the
    // answer is left for a wait that runs around this one (a stop sent while the start's
    // answer is awaited ends both waits). False when nothing answered in time.
    bool Signal(std::uint8_t code);
    // A write's bytes are not captured: only their answers count.
    void BeginWrite() { rx_.CaptureOn = false; }

    using Block = std::array<std::uint8_t, BlockDataLength>;
    // Every way out of a read: normal mode, capturing off.
    void EndRead();

    // The identify exchange: what is still coming on the line taken and dropped until it is
    // quiet, RxCount 0, CaptureOn on (left on), 'S', a wait for the six bytes, and a moment
    // in which nothing more may come. Empty when no Brio+ answered: nothing came in time,
    // the line never went quiet, or the answer was not six bytes alone (another device).
    std::optional<IdentifyReply> Identify();
    // How many quiet waits the identify gives a line that still brings bytes (the rest of a
    // block a module was sending when an earlier run ended) before it gives up.
    static constexpr int IdentifyDrainRounds = 20;
    // A module left in the middle of a slot's data (the program that wrote it ended, or the
    // line dropped) takes every byte as more of that slot, an identify included, and
    // answers none until a 0 ends the slot, as the slot's own end marker does. Sends that
    // 0 and takes whatever comes for it until the line is quiet. True when something
    // answered: a module is there, now out of the slot.
    bool EndPendingSlot();

    // How an answer of a read came. Damaged: bytes came, but not the answer alone (a byte
    // outside a block, a block too many, a block cut short or lengthened, a header with
    // more than its seven bytes). TimedOut: nothing came in time.
    enum class ReadAnswer { Ok, TimedOut, Damaged };
    struct HeaderReply {
        ReadAnswer Result = ReadAnswer::TimedOut;
        SlotHeaderReply Header;
    };
    // The read-header exchange: the same, with 'R' and the slot's index, for seven bytes.
    // Capturing stays on; the read that follows switches it off at its end.
    HeaderReply ReadSlotHeader(int slot);

    // A read's blocks. Every byte the read receives from here on must come inside a block
    // that answers a request, one block to a request, in order; anything else makes the
    // read damaged. BeginBlocks switches to message mode and starts the count.
    void BeginBlocks();
    struct BlockReply {
        ReadAnswer Result = ReadAnswer::TimedOut;
        Block Data{};
    };
    // Asks for the next block and waits for it.
    BlockReply NextBlock();
    // After a read's last answer (the last block, the header of a slot with nothing to
    // fetch, or the end of the read sent): the line must stay quiet for a moment. False
    // when anything came that no request asked for, now or before.
    bool ReadEndsQuietly();
    // How long the line must stay quiet after a read: a block that a module sends beyond
    // the last is on the line well within this.
    static constexpr int QuietMs = 100;

private:
    // Waits QuietMs (taking what comes as events do); true when no byte came meanwhile.
    bool StaysQuiet();
    // Runs the event loop until done() holds or the time runs out (never less than
    // MinWaitMs), whichever comes first. A port failure reported meanwhile ends the
    // operation (SilentAbort).
    template <typename Done>
    void Wait(std::int32_t timeoutMs, Done done);
    // Waits until RxCount reaches count. The bytes captured when the wait ended: count or
    // more when the reply came, fewer when the time ran out first.
    std::int32_t WaitForBytes(std::int32_t timeoutMs, std::int32_t count);
    // Waits for a byte received since ReplyArrived was last cleared: the reply, or empty
    // when none came in time. The reply is left pending (ReplyArrived stays set): the
    // caller takes it by clearing the flag.
    std::optional<ByteReply> WaitForReply(std::int32_t timeoutMs);
    void Timer1Timer(platform::Control& sender);
    // A command answered by a counted reply: RxCount 0, capturing on, queued bytes
    // dropped, the command, the wait. The bytes captured for it, fewer than replyLength
    // when the reply did not come whole in time.
    std::span<const std::uint8_t> CountedExchange(std::span<const std::uint8_t> command,
                                                  int replyLength);

    platform::Application& app_;
    platform::Timer& timer1_;
    serial::TSerial* serial_ = nullptr;
    // Serial1 as a LinkPort, and the port the link talks through.
    std::unique_ptr<LinkPort> serialPort_;
    LinkPort* port_ = nullptr;
    // Port failures reported so far.
    long portFailures_ = 0;
    std::size_t sendTaken_ = 0;
    // What has arrived. RxBuffer holds a counted reply from its start while CaptureOn (a
    // byte received with capturing off sets RxCount to 0). ReplyArrived is set by every
    // byte in normal mode and every block in message mode, and cleared only by the
    // exchanges before they wait for a new answer; FirstReplyByte and ReplyBytes are the
    // first byte since it was cleared and how many came. LastByte is the latest byte.
    // TimedOut is set when Timer1 fires, cleared when a wait starts.
    struct ReceiveState {
        std::array<std::uint8_t, RxBufferSize> RxBuffer{};
        std::int32_t RxCount = 0;
        bool CaptureOn = false;
        bool ReplyArrived = false;
        std::uint8_t FirstReplyByte = 0;
        int ReplyBytes = 0;
        std::uint8_t LastByte = 0;
        bool TimedOut = false;
    } rx_;

    // Bytes taken one by one (normal mode), a running count.
    std::uint64_t bytesTaken_ = 0;
    // The blocks of a read under way (BeginBlocks to EndRead): the port's framed bytes
    // accounted for by the blocks taken so far, a request waiting for its block, the block
    // that answered it, and whether anything came that no request asked for.
    bool blocksOpen_ = false;
    std::uint64_t framedAccounted_ = 0;
    bool blockRequested_ = false;
    std::optional<Block> block_;
    bool lineFault_ = false;
    std::uint64_t BytesSeen() const;
};

}  // namespace linklayer
