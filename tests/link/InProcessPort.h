#pragma once
// The program's port with the module's answers handed over in process: what the module
// sends is queued and reaches the link as an event, the way the event thread hands it
// over, cut into framed blocks while the link is in message mode. The module itself (and
// whatever stands between it and the program) is the subclass's.

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "link/ModuleLink.h"
#include "platform/Application.h"
#include "serial/MessageFramer.h"

namespace linklayer::test {

class InProcessPort : public LinkPort {
public:
    InProcessPort(platform::Application& app, ModuleLink& link) : app_(app), link_(link) {}

    bool ReadByte(std::uint8_t& b) override {
        if (rxAt_ == rx_.size()) return false;
        b = rx_[rxAt_++];
        return true;
    }
    void SetMessageMode(bool on) override { messageMode_ = on; }
    void Flush() override {}
    std::uint64_t FramedBytes() const override { return framer_.BytesTaken; }
    bool MessageMode() const { return messageMode_; }

protected:
    // Bytes from the module: they reach the program as one event.
    void Receive(std::span<const std::uint8_t> bytes) {
        if (bytes.empty()) return;
        Queue(bytes);
        app_.Post([this] { Deliver(); });
    }
    // Bytes that are still on their way: they reach the port's queue, and the program as
    // an event of their own, after what is queued now and delayMs later (0: at once).
    void ReceiveLater(std::span<const std::uint8_t> bytes, int delayMs) {
        if (bytes.empty()) return;
        auto arrive = [this, later = std::vector<std::uint8_t>(bytes.begin(), bytes.end())] {
            Queue(later);
            Deliver();
        };
        if (delayMs <= 0) {
            app_.Post(arrive);
            return;
        }
        auto id = std::make_shared<int>(0);
        *id = app_.StartTimer(delayMs, [this, id, arrive] {
            app_.StopTimer(*id);
            arrive();
        });
    }
    ModuleLink& Link() { return link_; }
    platform::Application& App() { return app_; }

private:
    // Queued bytes are kept from the first not yet taken; the taken ones go when more come.
    void Queue(std::span<const std::uint8_t> bytes) {
        rx_.erase(rx_.begin(), rx_.begin() + static_cast<std::ptrdiff_t>(rxAt_));
        rxAt_ = 0;
        rx_.insert(rx_.end(), bytes.begin(), bytes.end());
    }
    void Deliver() {
        // The mode is asked before every byte, as the event thread does; only a frame's
        // delivery can change it.
        while (rxAt_ < rx_.size()) {
            if (!messageMode_) {
                link_.TakeBytes(*this);
                return;
            }
            bool framed = false;
            rxAt_ += framer_.Take(rx_.data() + rxAt_, rx_.size() - rxAt_, 0xFF, 0x00, 256, framed);
            if (framed) link_.TakeFrame(framer_.FrameText);
        }
    }

    platform::Application& app_;
    ModuleLink& link_;
    std::vector<std::uint8_t> rx_;
    std::size_t rxAt_ = 0;
    serial::MessageFramer framer_;
    bool messageMode_ = false;
};

}  // namespace linklayer::test
