#pragma once
// Every Czech text the files layer shows: the set (.brio) menu items, dialog texts and status
// lines, why a set file or a slot of it is refused, why a set does not fit the module, the
// room a load needs or leaves, and the names the save dialog proposes. The sample files'
// texts that are items of the window's text menu (Filt1, Wave1, Datei2, Fehler1, ...) stay in
// core::texts with the others of that menu. A text with parts filled in is a function that
// builds the sentence, so that the word order is here and not in the code. Blanks belong to
// the texts.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/MessageTexts.h"

namespace files::messages {

// --- sets of the whole module (.brio) ---

inline constexpr std::string_view SetSave1 = "Uložit sadu…";
inline constexpr std::string_view SetOpen1 = "Otevřít sadu…";
inline constexpr std::string_view SetFilt1 = "Sady Brio+";
inline constexpr std::string_view SetFilterPatterns = " (*.brio)|*.brio";
// The name the save dialog proposes.
inline constexpr char SetFileName1[] = "sada.brio";
// Why a chosen name cannot be read or replaced when it is no regular file.
inline constexpr char NotRegular1[] = "není obyčejný soubor";

inline std::string SetNotSaved(const std::string& path, const std::string& why) {
    return "Sadu nelze uložit do " + path + ": " + why;
}
inline std::string SetSaved(const std::string& path) {
    return "Sada uložena: " + path;
}
inline std::string SetNotOpened(const std::string& path, const std::string& why) {
    return "Sadu " + path + " nelze otevřít: " + why;
}
inline std::string SetOpened(const std::string& path) {
    return "Sada otevřena: " + path;
}
// A refusal of the set file at `path`.
inline std::string InSetFile(const std::string& text, const std::string& path) {
    return text + " (" + path + ")";
}

// Why a set file is refused (ImageErrorText).
inline constexpr char SetForeign1[] = "Soubor není sada Brio+ (.brio)!";
inline std::string SetVersion(std::uint32_t version) {
    return "Sadu uložila novější verze programu (verze sady " + std::to_string(version) + ")!";
}
inline constexpr char SetTruncated1[] = "Soubor sady je zkrácený!";
inline std::string SetSlotDamaged(std::string_view slot, const std::string& reason) {
    return "Soubor sady je poškozený: slot " + std::string(slot) + " – " + reason + "!";
}
inline constexpr char SetDamaged1[] = "Soubor sady je poškozený!";

// Why the data of a slot do not agree with its lengths (SlotInconsistency).
inline constexpr char SlotNegative1[] = "záporná délka";
inline constexpr char SlotEmptyWithPhases1[] = "prázdný slot s délkami fází";
inline constexpr char SlotEmptyWithoutEnd1[] = "prázdný slot bez značky konce";
inline constexpr char SlotTotalWrong1[] = "celková délka neodpovídá délkám fází";
inline constexpr char SlotDataShort1[] = "data jsou kratší než délky fází";
inline constexpr char SlotPhase1Marker1[] = "ve fázi 1 je bajt 0 nebo 255";
inline constexpr char SlotPhase1Unended1[] = "fáze 1 nekončí značkou";
inline constexpr char SlotPhase1NoEnd1[] = "za fází 1 chybí značka konce";
inline constexpr char SlotPhase2Separator1[] = "ve fázi 2 je bajt 255";
inline constexpr char SlotPhase2Zero1[] = "ve fázi 2 je bajt 0";
inline constexpr char SlotNoSeparator1[] = "mezi fázemi 2 a 3 chybí oddělovač";
inline constexpr char SlotPhase3Marker1[] = "ve fázi 3 je bajt 0 nebo 255";
inline constexpr char SlotPhase3NoEnd1[] = "za fází 3 chybí značka konce";

// A set and a module that do not go together (ImageDoesNotFit); `sizes` is ModuleSizes.
inline std::string ModuleSizes(std::int64_t memory, std::int64_t page) {
    return std::to_string(memory) + " B se stránkou " + std::to_string(page) + " B";
}
inline std::string ModuleUnusable(const std::string& sizes) {
    return "S modulem s pamětí " + sizes + " nelze pracovat!";
}
inline std::string SetDoesNotFit(std::string_view slot, const std::string& sizes) {
    return "Sada se do modulu nevejde: slot " + std::string(slot) + " se nevejde do paměti " +
           sizes + "!";
}

// --- sample files ---

// A load the memory has no room for (NoRoomText): the sound or the phases need `needed`
// bytes, `room` are free.
inline std::string NoRoom(bool sound, std::int64_t needed, std::int64_t room) {
    return std::string("Flash paměť vyčerpána! ") +
           (sound ? "Zvuk potřebuje " : "Fáze potřebují ") + std::to_string(needed) +
           " B, volných je " + std::to_string(room) + " B.";
}
// The room a load leaves, or that it does not fit (RoomAfterLoadText).
inline std::string RoomAfterLoad(std::int64_t left) {
    return "volná paměť po načtení: " + std::to_string(left) + " B";
}
inline std::string NoRoomAfterLoad(std::int64_t room) {
    return "nevejde se, volných je jen " + std::to_string(room) + " B";
}

// A failed read or write: Fehler1, the error number, the path where there is one, and the
// error in words.
inline std::string IoError(int err, const std::string& words) {
    return std::string(core::texts::Fehler1) + " " + std::to_string(err) + " (" + words + ")";
}
inline std::string IoErrorAt(int err, const std::string& path, const std::string& words) {
    return std::string(core::texts::Fehler1) + " " + std::to_string(err) + " " + path + " (" +
           words + ")";
}
// A chosen name that leads to no regular file (Datei2 and the path).
inline std::string NotRegularPath(const std::string& path) {
    return std::string(core::texts::Datei2) + " " + path;
}
// A WAV file's rate that the module cannot play (Rate1, the rate, RateUnit1).
inline std::string WrongRate(std::int64_t rate) {
    return std::string(core::texts::Rate1) + " " + std::to_string(rate) +
           std::string(core::texts::RateUnit1);
}

// The names the save dialog proposes for a slot's phases that came from no file.
inline constexpr std::array<const char*, 3> ProposedPhaseNames = {"Phase_1", "Phase_2", "Phase_3"};

}  // namespace files::messages
