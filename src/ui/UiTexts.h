#pragma once
// Every text of the window model: the captions of the main window's controls and menus (the
// form's own resource; TMainForm's constructor and its Build... functions, which are the form
// definition, name them here, each at its control's place, index and tag as before, so that
// no Czech literal is left in the logic around them), the hints of its items, the slot group
// captions it composes, the Info box, the question before it closes during a write, and the texts
// of the phases-of-one-recording dialog. The texts of the hidden text menu PopupMenu1 and the
// dialog captions and buttons are core::texts; the subsystems' menu items come from their layers'
// catalogs. A text with parts filled in is a function that builds it, so that the word order is
// here and not in the code. Blanks belong to the texts.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/MessageTexts.h"
#include "platform/PlatformTexts.h"

namespace ui::messages {

// --- the main window's form: captions by control ---

inline constexpr const char* FormCaption1 = "Brio+Prog - CZECH pro KOLIBRI    ";
inline constexpr char AGroup1[] = "Kanál A     ";
inline constexpr char BGroup1[] = "Kanál B     ";
inline constexpr char ProgGroup1[] = "Využití paměti:      ";
inline constexpr char DownLoad1[] = "Nahrát do paměti Brio+      ";
inline constexpr char Rate16k1[] = "16kHz";
inline constexpr char Rate8k1[] = "8kHz";
// AMomentary and BMomentary.
inline constexpr char Momentary1[] = "Funkce tlačítka       ";
inline constexpr char AUpload1[] = "Stáhni kanál A          ";
inline constexpr char BUpload1[] = "Stáhni kanál B          ";
inline constexpr char OutA1Group1[] = "  Servo  ";
inline constexpr char A1Servo1[] = "Servo";
inline constexpr char A1Schalt1[] = "Spínač";
inline constexpr char A1SetToZero1[] = "   Vynulovat výchylky        ";
// The label under each servo slider before the first change.
inline constexpr char A1SrvPrm1[] = "0%";

// Each slot's group (A1, A2, B1, B2) and its controls; the test button's caption is
// core::texts::Test1.
inline constexpr std::array<const char*, 4> SlotGroupCaptions = {"Vzorek A1  ", "Vzorek A2 +",
                                                                 "Vzorek B1 -", "Vzorek B2 -"};
inline constexpr char SlotSize1[] = "Vel.: ";
inline constexpr char SlotTime1[] = "Čas: ";
inline constexpr char SlotMode1[] = "Mód      ";
// The mode group's items, by index.
inline constexpr std::array<const char*, 3> ModeItems = {"BEZsmyčky", "Smyčka 1 fáze",
                                                         "Smyčka 3 fází"};
inline constexpr char A1Hilf1[] = "Vodící linka   ";
// A slot's pop-up items, by index in the menu.
inline constexpr std::array<const char*, 7> PopupItemCaptions = {
    "Fáze1 ", "Fáze2 ", "Fáze3 ", "-----------", "Vymazat", "Stáhnout", "Ulož na  "};

// The main menu.
inline constexpr char MFile1[] = "Data ";
inline constexpr char MIUploadall1[] = "Nahrát vše        ";
inline constexpr char MIDownload1[] = "Stáhnout    ";
inline constexpr char MIQuit1[] = "Ukončit    ";
inline constexpr char MIVerify1[] = "Ověřit zápis";
inline constexpr char MCOM1[] = "COM";
inline constexpr char Neusuchen1[] = "Hledat COM    ";
inline constexpr char MQuest1[] = "Info";
inline constexpr char MIInfo1[] = "Info    ";

// --- hints ---

inline constexpr char TestHint1[] = "Přehraje vzorek v modulu";
// What each pop-up item does, and when it is off, why: a screen reader reads it for the
// item whether it is on or off. The line between the groups has none.
inline constexpr std::array<const char*, 7> PopupItemHints = {
    "Načte fázi 1 vzorku ze souboru WAV, RAW nebo PCM",
    "Načte fázi 2 vzorku ze souboru; jen v módu „Smyčka 3 fází“",
    "Načte fázi 3 vzorku ze souboru; jen v módu „Smyčka 3 fází“",
    "",
    "Vyprázdní vzorek; jen když vzorek něco obsahuje",
    "Stáhne vzorek z modulu; jen po připojení k Brio+",
    "Uloží fáze vzorku do souborů; jen když vzorek něco obsahuje"};
inline constexpr char SplitHint1[] =
    "Rozdělí jednu nahrávku na fáze 1, 2 a 3 se smyčkou, která necvaká";

// --- texts composed at run time ---

// The channels' letters in the slot group captions.
inline constexpr std::array<const char*, 2> ChannelLetters = {"A", "B"};
// A slot group's caption: Samp1, the slot (channel letter and 1 or 2), the button function
// text (Tast1 ... Tast4) and the name of its phase 1 file.
inline std::string SlotGroupCaption(std::string_view channel, int second, std::string_view press,
                                    const std::string& fileName) {
    return std::string(core::texts::Samp1) + " " + std::string(channel) +
           (second == 2 ? "2 " : "1 ") + std::string(press) + " " + fileName;
}

// The Info box: its caption, button and text; `local` is the text menu's Local1, `homepage`
// the build's web address, left out when empty.
inline constexpr char InfoCaption1[] = "Informace";
inline constexpr char InfoOk1[] = "OK";
inline std::string InfoText(const std::string& local, const std::string& homepage) {
    std::string text = std::string(8, ' ') + "Brio+Prog (1.10" + local + ")\r" +
                       std::string(4, ' ') + "© 2026 Vývojáři Brio+Prog pro Linux";
    if (!homepage.empty()) text += "\r" + std::string(8, ' ') + homepage;
    return text;
}

// Asked before the window closes while a write runs.
inline constexpr std::string_view CloseDuringWriteText =
    "Probíhá nahrávání do Brio+. Zavřením okna se zápis přeruší a modul zůstane nahraný jen "
    "zčásti. Přesto zavřít?";

// --- the phases of one recording (LoopEditor, PhaseSplit) ---

inline constexpr std::string_view SplitItem1 = "Rozdělit na fáze…";
inline constexpr std::string_view SplitTitle1 = "Fáze z jedné nahrávky";
inline constexpr std::string_view SplitSnap1 = "Přichytit k průchodu nulou";
inline constexpr std::string_view SplitFind1 = "Najít smyčku";
inline constexpr std::string_view SplitCrossfade1 = "Prolnutí švu:";
inline constexpr std::string_view SplitPlay1 = "Přehrát";
inline constexpr std::string_view SplitStop1 = "Zastavit";
inline constexpr std::string_view SplitApply1 = core::texts::Apply1;
inline constexpr std::string_view SplitCancel1 = platform::messages::FormCancel;
inline constexpr std::string_view SplitStart1 = "Začátek smyčky:";
inline constexpr std::string_view SplitEnd1 = "Konec smyčky:";

inline constexpr std::string_view SplitSource1 =
    "Rozdělit na fáze zvuk ze souboru, nebo zvuk, který už je ve slotu?";
inline constexpr std::string_view SplitFromFile1 = "Ze souboru…";
inline constexpr std::string_view SplitFromSlot1 = "Zvuk ve slotu";
inline constexpr std::string_view SplitNoView1 = "Dialog pro rozdělení na fáze není k dispozici.";

// The lines under the recording: the three phases' lengths (Ms texts), the bytes with the
// room the load leaves, and the jump at the loop's seam.
inline std::string SplitMs(const std::string& number) {
    return number + std::string(core::texts::MsSuffix1);
}
inline std::string SplitLengths(const std::string& phase1, const std::string& loop,
                                const std::string& phase3) {
    return "Fáze 1: " + phase1 + ", fáze 2 (smyčka): " + loop + ", fáze 3: " + phase3;
}
inline std::string SplitBytes(std::int64_t bytes, const std::string& room) {
    return "Bajtů: " + std::to_string(bytes) + "; " + room;
}
inline std::string SplitSeam(int jump) {
    return "Skok ve švu: " + std::to_string(jump);
}
inline constexpr char SplitNoAudio1[] = "Poslech v PC není k dispozici: chybí zvukový výstup.";

}  // namespace ui::messages
