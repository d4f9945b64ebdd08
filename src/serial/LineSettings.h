#pragma once
// The line-settings record the component fills at every open (the classic port-settings
// record, kept field for field so that what the owner asked for can be read back), and the
// port events of the event wait.

#include <cstdint>

namespace serial {

struct LineSettings {
    std::uint32_t RecordLength = 0;
    std::uint32_t BaudRate = 0;
    std::uint32_t Flags = 0;
    std::uint16_t XonLim = 0;
    std::uint16_t XoffLim = 0;
    std::uint8_t ByteSize = 0;
    std::uint8_t Parity = 0;    // 0 none, 1 odd, 2 even, 3 mark, 4 space
    std::uint8_t StopBits = 0;  // 0 one, 2 two
    std::uint8_t XonChar = 0;
    std::uint8_t XoffChar = 0;
    std::uint8_t ErrorChar = 0;
    std::uint8_t EofChar = 0;
    std::uint8_t EvtChar = 0;
};

// Bits of LineSettings::Flags.
namespace LineFlag {
inline constexpr std::uint32_t Binary = 0x1;
inline constexpr std::uint32_t Parity = 0x2;
inline constexpr std::uint32_t OutxCtsFlow = 0x4;
inline constexpr std::uint32_t OutxDsrFlow = 0x8;
inline constexpr std::uint32_t DtrHandshake = 0x20;
inline constexpr std::uint32_t OutX = 0x100;
inline constexpr std::uint32_t InX = 0x200;
inline constexpr std::uint32_t RtsHandshake = 0x2000;
}  // namespace LineFlag

// Port events, as bits of the event mask and of what one wake-up of the event wait found.
namespace PortEvent {
inline constexpr unsigned RxChar = 0x1;
inline constexpr unsigned TxEmpty = 0x4;
inline constexpr unsigned Cts = 0x8;
inline constexpr unsigned Dsr = 0x10;
inline constexpr unsigned Rlsd = 0x20;
inline constexpr unsigned Break = 0x40;
inline constexpr unsigned Ring = 0x100;
inline constexpr unsigned All = 0x17D;
}  // namespace PortEvent

// Modem status bits as the component reports them.
namespace ModemBit {
inline constexpr unsigned Cts = 0x10;
inline constexpr unsigned Dsr = 0x20;
inline constexpr unsigned Ring = 0x40;
inline constexpr unsigned Rlsd = 0x80;
}  // namespace ModemBit

// Line functions of SetSignal.
namespace LineFunction {
inline constexpr int SetRts = 3;
inline constexpr int ClrRts = 4;
inline constexpr int SetDtr = 5;
inline constexpr int ClrDtr = 6;
}  // namespace LineFunction

}  // namespace serial
