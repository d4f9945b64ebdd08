#pragma once
// Every text the sound layer composes: the sound files' filter, the form that shapes a sound
// before it is loaded (title, captions, the line under it), why a sound cannot be converted
// (libsndfile's reasons in words and the sentences around them), and why the loop marks of
// one recording cannot make three phases. The sound texts that sit with the window's other
// messages (SoundFilt1, SoundRead1, SoundRate1, ...) stay in core::texts. A text with parts
// filled in is a function that builds it, so that the word order is here and not in the code.
// Blanks belong to the texts.

#include <cstdint>
#include <string>
#include <string_view>

#include "core/MessageTexts.h"

namespace sound::messages {

// The open dialog's filter: the formats the conversion reads, after SoundFilt1.
inline constexpr char SoundPatterns[] = "*.wav;*.aif;*.aiff;*.flac;*.ogg;*.oga;*.opus;*.mp3";
inline std::string SoundFilter(std::string_view name, const std::string& patterns) {
    return std::string(name) + " (" + patterns + ")|" + patterns;
}

// --- the form before a load ---

inline constexpr std::string_view ShapeTitle1 = "Převést a načíst";
inline constexpr std::string_view ShapeTrim1 = "Oříznout ticho na začátku a na konci";
inline constexpr std::string_view ShapeNormalize1 =
    "Normalizovat hlasitost (nejhlasitější místo na plný rozsah)";
inline constexpr std::string_view ShapeThreshold1 = "Práh ticha:";
inline constexpr char ShapeThresholdSuffix1[] = " dB pod nejhlasitějším místem";
inline constexpr char ShapeLoad1[] = "Načíst";
// The line under the form, before the room the load leaves: the length in seconds (a number
// text) and in bytes (grouped digits).
inline std::string ShapeSound(const std::string& seconds, const std::string& bytes) {
    return "Zvuk: " + seconds + " s, " + bytes + " B; ";
}

// --- a sound that cannot be converted ---

// libsndfile's reason, in brackets when there is one, and the full stop of the sentence.
inline std::string ReasonEnd(const std::string& reason) {
    return (reason.empty() ? "" : " (" + reason + ")") + ".";
}
inline std::string WrongChannels(int channels) {
    return std::string(core::texts::SoundChannels1) + " " + std::to_string(channels);
}
inline std::string WrongRate(std::int64_t rate) {
    return std::string(core::texts::SoundRate1) + " " + std::to_string(rate) +
           std::string(core::texts::RateUnit1);
}
// libsndfile's error codes in words (SoundReason); its finer codes, of single formats, by
// number.
inline constexpr char UnknownFormat1[] = "neznámý formát";
inline constexpr char SystemFault1[] = "chyba systému";
inline constexpr char MalformedFile1[] = "chybná hlavička";
inline constexpr char UnsupportedEncoding1[] = "nepodporované kódování";
inline std::string LibraryError(int code) {
    return "chyba knihovny libsndfile " + std::to_string(code);
}

// --- the phases of one recording ---

// A length, a number text in milliseconds.
inline std::string Ms(const std::string& number) {
    return number + std::string(core::texts::MsSuffix1);
}
inline constexpr char LoopTooShort1[] = "Nahrávka je příliš krátká na tři fáze.";
inline constexpr char LoopStartNotBeforeEnd1[] = "Začátek smyčky musí ležet před jejím koncem.";
// The first and last place a mark may take, as Ms texts.
inline std::string LoopOutside(const std::string& first, const std::string& last) {
    return "Značky smyčky musí ležet uvnitř nahrávky, mezi " + first + " a " + last + ".";
}
inline std::string CrossfadeInvalid(int maxMs) {
    return "Prolnutí švu musí být 0 až " + std::to_string(maxMs) + " ms.";
}
inline std::string CrossfadeTooLong(int maxMs) {
    return "Prolnutí švu může trvat nejvýše " + std::to_string(maxMs) + " ms.";
}
// The loop's length, or the sound's before the loop, as an Ms text.
inline std::string CrossfadeOverLoop(const std::string& loop) {
    return "Prolnutí švu je delší než smyčka (" + loop + ").";
}
inline std::string CrossfadeOverLead(const std::string& lead) {
    return "Prolnutí švu je delší než zvuk před začátkem smyčky (" + lead + ").";
}

}  // namespace sound::messages
