#pragma once
// Every text the transfer layer composes: what a failed write, read or verify names for each
// slot, the status line after a transfer, the line after a lost connection, and the verify's
// verdicts per slot (the same in the window and on the command line). The status words that
// are items of the window's text menu, and the failure prefixes and causes (WriteFail1,
// CauseTimeout1, ...), stay in core::texts. A text with parts filled in is a function that
// builds it, so that the word order is here and not in the code. Blanks belong to the texts.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/MessageTexts.h"

namespace transfer::messages {

// Shown when the port failed in the middle of a transfer (the adapter was pulled),
// followed by where the transfer was.
inline constexpr std::string_view PortLostText = "Spojení s Brio+ přerušeno!     ";
// After PortLostText and the slot: the bytes written (from the slot's header on) or read.
inline std::string LostAfterWritten(std::int64_t bytes) {
    return ", " + std::string(core::texts::CauseWritten1) + " " + std::to_string(bytes) + " B";
}
inline std::string LostAfterRead(std::int64_t bytes) {
    return ", " + std::to_string(bytes) + " B";
}

// A slot (or a list of slots) that failed, with the cause.
inline std::string SlotFailure(std::string_view slots, std::string_view cause) {
    return std::string(slots) + " – " + std::string(cause);
}
// Between the slots of such a list.
inline constexpr std::string_view SlotListSeparator = ", ";
// The cause of a block whose check byte was wrong, with the block.
inline std::string CrcAt(std::int64_t block) {
    return std::string(core::texts::CauseCrc1) + " " + std::to_string(block);
}
// The status line of a transfer that failed: the operation's failure prefix and the
// failures.
inline std::string FailureStatus(std::string_view prefix,
                                 const std::vector<std::string>& failures) {
    std::string text(prefix);
    for (std::size_t i = 0; i < failures.size(); ++i)
        text += (i == 0 ? " " : "; ") + failures[i];
    return text;
}

// --- the verify ---

// A slot's verdict: the slot, then what the verify found.
inline std::string VerdictHead(std::string_view slot) {
    return std::string(slot) + ": ";
}
inline constexpr char VerdictMatch1[] = "souhlasí";
// A header field that differs, by its name (HeaderStart1, ...), and its two values.
inline std::string VerdictHeader(const std::string& field, std::int64_t expected,
                                 std::int64_t found) {
    return "hlavička se liší (" + field + "): zapsáno by bylo " + std::to_string(expected) +
           ", v modulu je " + std::to_string(found);
}
// A byte that differs: its address in hexadecimal and decimal, the two values in hexadecimal.
inline std::string VerdictData(const std::string& addressHex, std::int64_t address,
                               const std::string& expectedHex, const std::string& foundHex) {
    return "liší se na adrese " + addressHex + " (" + std::to_string(address) +
           "): zapsáno by bylo " + expectedHex + ", v modulu je " + foundHex;
}
inline constexpr char VerdictNotWritten1[] = "zápis by sem nedošel (paměť vyčerpána)";
inline constexpr char VerdictDoesNotFit1[] =
    "vzorek se nevejde do paměti modulu (zápis by ho zkrátil)";
inline constexpr char VerdictNeverEnds1[] = "čtení z modulu nekončí (data vzorku poškozena)";
inline constexpr char VerdictNotChecked1[] = "neověřeno";
// The header fields by name.
inline constexpr char HeaderStart1[] = "začátek bloku";
inline constexpr char HeaderLength1[] = "délka";
inline constexpr char HeaderFlags1[] = "příznaky";
// A slot that differs, in the status line after the verify.
inline std::string SlotDiffers(std::string_view slot) {
    return std::string(slot) + " – nesouhlasí";
}

}  // namespace transfer::messages
