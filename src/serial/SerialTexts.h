#pragma once
// Every text the serial layer shows: why a port cannot be used (ProbeReasonText, in Czech,
// the same in the window's COM menu and on the command line) and the port's own error
// messages (TSerial's, in the English of the serial component the program was made with, as
// it showed them). A text with parts filled in is a function that builds it. Blanks belong to
// the texts.

#include <string>
#include <string_view>

namespace serial::messages {

// Why a port cannot be used.
inline constexpr std::string_view HeldByOther1 = "používá jiný program";
inline constexpr std::string_view NoAccess1 = "přístup odepřen (skupina dialout)";
inline constexpr std::string_view NotSerial1 = "není sériový port";
// Any other refusal, with the system's error in words.
inline std::string NotOpened(const std::string& words) {
    return "nelze otevřít (" + words + ")";
}

// TSerial's own messages.
inline constexpr char BaudrateInvalid[] = "Baudrate is not valid";
inline constexpr char PortNotActive[] = "The port is not active";
inline constexpr char TxTooLong[] = "String too long for Tx buffer";

}  // namespace serial::messages
