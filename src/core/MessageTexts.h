#pragma once
// The core layer's catalog of texts: the items of the window's hidden text menu (PopupMenu1:
// status, progress and message texts) and its dialog captions and buttons, which the window
// builds from the constants here; the texts core shows itself (the system's errors in words,
// the question before unsaved slots are replaced, the memory, time and size texts with their
// units); and the texts that several layers or both front ends show (the transfers' failure
// words, the sound texts, Apply1, the ms and % suffixes). Each other layer keeps its own
// texts in its own catalog: platform/PlatformTexts.h, files/FileTexts.h, servo/ServoTexts.h,
// serial/SerialTexts.h, link/LinkTexts.h, transfer/TransferTexts.h, sound/SoundTexts.h,
// ui/UiTexts.h (with the captions of the window's form), qt/QtTexts.h, and the command line
// app/CliMessages.h; scripts/texts-check.sh holds the rest of src/ and sim/ to it. A text is
// defined once, in the lowest layer that shows it. Blanks belong to the texts.

#include <array>
#include <string_view>
#include <utility>

namespace core::texts {

inline constexpr std::string_view Filt1 = "Soubory vzorků      ";
inline constexpr std::string_view Stop1 = "     Stop     ";
inline constexpr std::string_view Test1 = "     Test      ";
inline constexpr std::string_view Mem1 = "Využití paměti   ";
inline constexpr std::string_view Mem2 = "Paměť vyčerpána!                  ";
inline constexpr std::string_view Tast1 = "(krátký stisk)     ";
inline constexpr std::string_view Tast2 = "dlouhý stisk       ";
inline constexpr std::string_view Tast3 = " (Funkce tlačítka)";
inline constexpr std::string_view Tast4 = "       (N/A)       ";
inline constexpr std::string_view Samp1 = "   Vzorek   ";
inline constexpr std::string_view Zeit1 = "Čas ";
inline constexpr std::string_view Groe1 = "Vel. ";
inline constexpr std::string_view Local1 = ".cz";
inline constexpr std::string_view Fort1 = "     Průběh       ";
inline constexpr std::string_view Zeit2 = "Časový limit vypršel!    ";
inline constexpr std::string_view Samp2 = "Data vzorku poškozena!        ";
inline constexpr std::string_view Daten1 = "Zpracovávám data. Prosím, čekejte ...   ";
inline constexpr std::string_view PCM1 = "PCM soubor nenalezen! ";
inline constexpr std::string_view Mono1 = "Jsou podporovány pouze nahrávky MONO.        ";
inline constexpr std::string_view Rate1 = "Špatná vzork. frekvence:";
inline constexpr std::string_view Bit1 = "Jsou podporovány pouze 8bitové vzorky!        ";
inline constexpr std::string_view Wave1 = "Není Wave soubor!      ";
inline constexpr std::string_view Suche1 = "Hledám Brio+ ...     ";
inline constexpr std::string_view Modul1 = "Brio+  nenalezen!          ";
inline constexpr std::string_view Modul2 = "Brio+  připojen!     ";
inline constexpr std::string_view LeseA1 = "Stahuji vzorek A1. Prosím čekejte...    ";
inline constexpr std::string_view LeseA2 = "Stahuji vzorek A2. Prosím čekejte...    ";
inline constexpr std::string_view LeseB1 = "Stahuji vzorek B1. Prosím čekejte...    ";
inline constexpr std::string_view LeseB2 = "Stahuji vzorek B2. Prosím čekejte...    ";
inline constexpr std::string_view Ok1 = "Ok.     ";
inline constexpr std::string_view Phase1 = "Vyberte fázi 1        ";
inline constexpr std::string_view Phase2 = "Vyberte fázi 2            ";
inline constexpr std::string_view Phase3 = "Vyberte fázi 3        ";
inline constexpr std::string_view Datei1 = "Nepodporovaná přípona!    ";
inline constexpr std::string_view Flash1 = "Flash paměť vyčerpána!         ";
inline constexpr std::string_view Fehler1 = "     I/O chyba:";
inline constexpr std::string_view Speicher1 = "Nahrávám vzorek         ";
inline constexpr std::string_view Speicher2 = "Ukládám fázi 1        ";
inline constexpr std::string_view Speicher3 = "Ukládám fázi 2        ";
inline constexpr std::string_view SpeicherePhase31 = "Ukládám fázi 3        ";
inline constexpr std::string_view SchreibeA1 = "Nahrávám vzorek A1. Prosím čekejte.     ";
inline constexpr std::string_view SchreibeA2 = "Nahrávám vzorek A2. Prosím čekejte.     ";
inline constexpr std::string_view SchreibeB1 = "Nahrávám vzorek B1. Prosím čekejte.     ";
inline constexpr std::string_view SchreibeB2 = "Nahrávám vzorek B2. Prosím čekejte.     ";
inline constexpr std::string_view CRC1 = "      Chyba CRC!";
inline constexpr std::string_view Suche2 = "Hledám COM porty...         ";
inline constexpr std::string_view N3 = "----";

// Not an item of the text menu below: shown, followed by the path, for a chosen name that
// leads to a pipe, a device, a directory or a socket, which the program neither reads nor
// replaces.
inline constexpr std::string_view Datei2 = "Soubor není obyčejný soubor:";

// What a transfer that failed leaves in the status bar, so that the last word of a failed
// write, read or verify is never "Ok."; not items of the text menu below. The slot and the
// cause follow the first three.
inline constexpr std::string_view WriteFail1 = "Zápis selhal:";
inline constexpr std::string_view ReadFail1 = "Čtení selhalo:";
inline constexpr std::string_view VerifyFail1 = "Ověření selhalo:";
inline constexpr std::string_view CauseTimeout1 = "časový limit vypršel";
inline constexpr std::string_view CauseCrc1 = "chyba CRC v bloku";
inline constexpr std::string_view CauseDamaged1 = "data vzorku poškozena";
inline constexpr std::string_view CauseMemory1 = "nevešel se do paměti";
inline constexpr std::string_view CauseLost1 = "spojení přerušeno";
// Slots a read of several left unasked after one that failed.
inline constexpr std::string_view CauseNotRead1 = "nečteno";
inline constexpr std::string_view CauseWritten1 = "zapsáno";
// Asked before slots with changes that are only in the program are replaced
// (UnsavedQuestion): the first word, the slot names, the verb, the changes, the object and
// what would replace them; one slot and several agree in number.
inline constexpr std::string_view UnsavedOne1 = "Vzorek ";
inline constexpr std::string_view UnsavedSeveral1 = "Vzorky ";
inline constexpr std::string_view UnsavedNameSeparator1 = ", ";
inline constexpr std::string_view UnsavedHasOne1 = " obsahuje";
inline constexpr std::string_view UnsavedHasSeveral1 = " obsahují";
inline constexpr std::string_view UnsavedChanges1 = " změny, které nejsou v modulu. Přesto ";
inline constexpr std::string_view UnsavedItOne1 = "ho";
inline constexpr std::string_view UnsavedItSeveral1 = "je";
inline constexpr std::string_view UnsavedRead1 = " přepsat daty z modulu?";
inline constexpr std::string_view UnsavedOpenSet1 = " nahradit sadou?";
// After the quit question's "Přesto " comes no object.
inline constexpr std::string_view UnsavedQuit1 = "ukončit?";

// The units of the memory, time and size texts, written straight after the number.
inline constexpr std::string_view KiloBytes1 = "kB";
inline constexpr std::string_view Bytes1 = "B";
inline constexpr std::string_view Milliseconds1 = "ms";
// Between the memory text and its figure, and between the time or size text and its figure.
inline constexpr std::string_view MemoryFigure1 = " :";
inline constexpr std::string_view SlotFigure1 = ": ";
// Written after a number of milliseconds or percent in the layers' texts and form fields.
inline constexpr std::string_view MsSuffix1 = " ms";
inline constexpr std::string_view PercentSuffix1 = " %";
// The button that takes what a form or dialog shows (the servo from the loudness, the phases
// of one recording).
inline constexpr std::string_view Apply1 = "Použít";
// After the sampling rate a refused sound or file has (Rate1 and SoundRate1, a blank, the
// number).
inline constexpr std::string_view RateUnit1 = "Sps!";

// The system's error numbers in words (SystemErrorText), the same in the window and on the
// command line; an uncommon one is named by its number after SystemErrorOther1.
inline constexpr std::string_view SystemNoEntry1 = "soubor nebo složka neexistuje";
inline constexpr std::string_view SystemAccess1 = "přístup odepřen";
inline constexpr std::string_view SystemNotPermitted1 = "operace není povolena";
inline constexpr std::string_view SystemIsFolder1 = "je to složka, ne soubor";
inline constexpr std::string_view SystemNotFolder1 = "část cesty není složka";
inline constexpr std::string_view SystemExists1 = "soubor nebo složka už existuje";
inline constexpr std::string_view SystemLinkLoop1 =
    "symbolické odkazy tvoří smyčku (nebo jsou příliš hluboko vnořené)";
inline constexpr std::string_view SystemNameTooLong1 = "název je příliš dlouhý";
inline constexpr std::string_view SystemNoSpace1 = "na disku není místo";
inline constexpr std::string_view SystemQuota1 = "překročena disková kvóta";
inline constexpr std::string_view SystemReadOnly1 = "systém souborů je jen pro čtení";
inline constexpr std::string_view SystemTooBig1 = "soubor je příliš velký";
inline constexpr std::string_view SystemIo1 = "chyba čtení nebo zápisu";
inline constexpr std::string_view SystemBusy1 = "zařízení používá jiný program";
inline constexpr std::string_view SystemTextBusy1 = "soubor je právě používán";
inline constexpr std::string_view SystemNotTty1 = "není to sériový port (terminál)";
inline constexpr std::string_view SystemNoDeviceAddress1 = "zařízení není připojeno";
inline constexpr std::string_view SystemNoDevice1 = "zařízení neexistuje";
inline constexpr std::string_view SystemTooManyFiles1 = "příliš mnoho otevřených souborů";
inline constexpr std::string_view SystemNoMemory1 = "nedostatek paměti";
inline constexpr std::string_view SystemInvalid1 = "neplatný argument";
inline constexpr std::string_view SystemAgain1 = "prostředek je dočasně nedostupný";
inline constexpr std::string_view SystemInterrupted1 = "přerušeno signálem";
inline constexpr std::string_view SystemNotEmpty1 = "složka není prázdná";
inline constexpr std::string_view SystemCrossDevice1 = "přes hranici systému souborů nelze";
inline constexpr std::string_view SystemPipe1 = "spojení na druhé straně je uzavřené";
inline constexpr std::string_view SystemTimedOut1 = "vypršel čas";
inline constexpr std::string_view SystemStale1 = "zastaralý odkaz na síťový soubor";
inline constexpr std::string_view SystemErrorOther1 = "systémová chyba ";
// A connect whose module reported sizes the wire cannot address; the sizes follow.
inline constexpr std::string_view ModulSize1 = "Brio+ ohlásil nepoužitelné velikosti:";
inline constexpr std::string_view ModulSize2 = "paměť";
inline constexpr std::string_view ModulSize3 = "stránka";

// The sound conversion and the listening on the PC; not items of the text menu below. A
// number follows the channel and rate texts.
inline constexpr std::string_view SoundFilt1 = "Zvukové soubory";
inline constexpr std::string_view SoundOpen1 = "Vyberte zvuk pro fázi 1";
// The read and damage texts end with the reason in brackets and a full stop.
inline constexpr std::string_view SoundRead1 = "Soubor nelze přečíst jako zvuk";
inline constexpr std::string_view SoundEmpty1 = "Zvukový soubor neobsahuje žádná data!";
inline constexpr std::string_view SoundDamaged1 = "Zvukový soubor je poškozený nebo zkrácený";
inline constexpr std::string_view SoundChannels1 = "Nepodporovaný počet kanálů:";
inline constexpr std::string_view SoundRate1 = "Nepodporovaná vzork. frekvence zvuku:";
inline constexpr std::string_view Convert1 = "Převést a načíst…";
inline constexpr std::string_view ConvertHint1 =
    "Převede zvuk (WAV, AIFF, FLAC, Ogg, Opus, MP3) do formátu modulu a načte ho do fáze 1";
inline constexpr std::string_view Write1 = "Zapsat do modulu";
inline constexpr std::string_view WriteHint1 = "Nahraje všechny čtyři vzorky do paměti Brio+";
inline constexpr std::string_view Listen1 = "Poslech v PC";
inline constexpr std::string_view Listen2 = "Zastavit poslech";
inline constexpr std::string_view ListenHint1 = "Přehraje vzorek na zvukovém výstupu PC";
inline constexpr std::string_view ListenNone1 = "Poslech v PC: žádné zvukové zařízení nenalezeno";
inline constexpr std::string_view ListenNone2 =
    "Poslech v PC: zvukové zařízení nepřehraje vzorkovací frekvenci modulu";
inline constexpr std::string_view ListenNone3 = "Poslech v PC: program běží bez zvukového výstupu";

// The main window's text menu, item names and texts in menu order.
inline constexpr std::array<std::pair<std::string_view, std::string_view>, 47> PopupMenu1Items{{
    {"Filt1", Filt1},
    {"Stop1", Stop1},
    {"Test1", Test1},
    {"Mem1", Mem1},
    {"Mem2", Mem2},
    {"Tast1", Tast1},
    {"Tast2", Tast2},
    {"Tast3", Tast3},
    {"Tast4", Tast4},
    {"Samp1", Samp1},
    {"Zeit1", Zeit1},
    {"Groe1", Groe1},
    {"Local1", Local1},
    {"Fort1", Fort1},
    {"Zeit2", Zeit2},
    {"Samp2", Samp2},
    {"Daten1", Daten1},
    {"PCM1", PCM1},
    {"Mono1", Mono1},
    {"Rate1", Rate1},
    {"Bit1", Bit1},
    {"Wave1", Wave1},
    {"Suche1", Suche1},
    {"Modul1", Modul1},
    {"Modul2", Modul2},
    {"LeseA1", LeseA1},
    {"LeseA2", LeseA2},
    {"LeseB1", LeseB1},
    {"LeseB2", LeseB2},
    {"Ok1", Ok1},
    {"Phase1", Phase1},
    {"Phase2", Phase2},
    {"Phase3", Phase3},
    {"Datei1", Datei1},
    {"Flash1", Flash1},
    {"Fehler1", Fehler1},
    {"Speicher1", Speicher1},
    {"Speicher2", Speicher2},
    {"Speicher3", Speicher3},
    {"SpeicherePhase31", SpeicherePhase31},
    {"SchreibeA1", SchreibeA1},
    {"SchreibeA2", SchreibeA2},
    {"SchreibeB1", SchreibeB1},
    {"SchreibeB2", SchreibeB2},
    {"CRC1", CRC1},
    {"Suche2", Suche2},
    {"N3", N3},
}};

// Dialog captions by dialog type (warning, error, information, confirmation).
inline constexpr std::array<std::pair<std::string_view, std::string_view>, 4> PopupTypesItems{{
    {"Warning", "Varování   "},
    {"Fehler1", "Chyba       "},
    {"Information1", "Informace      "},
    {"Besttigung1", "Potvrzení      "},
}};
// Button texts by button kind, in the platform's order of kinds.
inline constexpr std::array<std::pair<std::string_view, std::string_view>, 11> PopupButtonsItems{{
    {"Ja1", "  Ano   "},
    {"Nein1", "   Ne     "},
    {"OK1", "   OK   "},
    {"Abbrechen1", "   Zrušit    "},
    {"Abbruch1", "Přerušit   "},
    {"Wiederholen1", "Opakovat     "},
    {"Ignorieren1", "Ignorovat   "},
    {"Alles1", "   Vše   "},
    {"Neinzuallen1", "Ne pro všechny   "},
    {"Jazuallen1", "Ano pro všechny"},
    {"Hilfe1", "Nápověda   "},
}};

// Name and patterns of the sample files in the open and save dialogs.
inline constexpr std::string_view FilterPatterns = " (*.wav;*.raw;*.pcm)|*.wav;*.raw;*.pcm";

}  // namespace core::texts
