#pragma once
// Every text the servo layer shows: the servo sliders' percent captions, the menu item,
// hints, title and field captions of the servo from the loudness of A1, and the line under its
// fields that says what the values give. A text with parts filled in is a function that builds it,
// so that the word order is here and not in the code. The Apply button and the milliseconds come
// from core::texts. Blanks belong to the texts.

#include <cstddef>
#include <string>
#include <string_view>

#include "core/MessageTexts.h"

namespace servo::messages {

inline constexpr std::string_view LoudnessItem1 = "Servo podle hlasitosti…";
inline constexpr std::string_view LoudnessTitle1 = "Servo podle hlasitosti A1";
inline constexpr std::string_view LoudnessEmpty1 = "Vzorek A1 je prázdný.";
inline constexpr std::string_view LoudnessHint1 =
    "Vytvoří průběh serva A1 podle hlasitosti jeho zvuku";
inline constexpr std::string_view LoudnessHintEmpty1 =
    "Servo podle hlasitosti: vzorek A1 je prázdný, není z čeho vycházet";

// The form's field captions, in the form's order; the threshold only in switch output.
inline constexpr char LoudnessRest1[] = "Klid (bez zvuku):";
inline constexpr char LoudnessFull1[] = "Plná hlasitost:";
inline constexpr char LoudnessAttack1[] = "Náběh:";
inline constexpr char LoudnessRelease1[] = "Doběh:";
inline constexpr char LoudnessSensitivity1[] = "Citlivost:";
inline constexpr char LoudnessThreshold1[] = "Práh sepnutí:";

// A servo slider's value under it, in percent of its way.
inline std::string SliderPercent(int value) {
    return std::to_string(value) + "%";
}

// The line under the fields: `count` blocks of `blockMs` (a number text) each, then how many
// of them switch on, or the range of the servo values.
inline std::string LoudnessBlocks(std::size_t count, const std::string& blockMs) {
    // "1 blok", "2 bloky", "5 bloků": the count with its Czech plural.
    const char* blocks = count == 1 ? " blok" : (count >= 2 && count <= 4) ? " bloky" : " bloků";
    return std::to_string(count) + blocks + " po " + blockMs + std::string(core::texts::MsSuffix1);
}
inline std::string LoudnessSwitchedOn(std::ptrdiff_t on) {
    return ", sepnuto v " + std::to_string(on) + " z nich";
}
inline std::string LoudnessRange(int low, int high) {
    return ", servo " + std::to_string(low) + "–" + std::to_string(high);
}

}  // namespace servo::messages
