#pragma once
// Every Czech text the command lines print: brioprog-cli's help, option descriptions, failure
// lines, progress words, listings and reports, its parser's words, and the window program's
// own start-up lines (its --help, a missing display, the files it leaves out). Texts shown by
// the window as well come from core::texts or the layer that owns them, not from here. A text
// with parts filled in is a function that builds the sentence, so that the word order is
// here and not in the code that prints it. Blanks belong to the texts.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "files/FileTexts.h"

namespace app::messages {

// --- brioprog-cli: the program, its subcommands and their options ---

inline constexpr char ProgramDescription[] =
    "Brio+Prog z příkazové řádky: zápis, čtení, ověření a test zvukového modulu Brio+.";
inline constexpr char ExitCodes[] =
    "Návratové kódy: 0 v pořádku, 1 modul neodpověděl nebo přenos či soubor selhal, "
    "2 chybné argumenty, 3 ověření našlo v modulu jiná data, 130 přerušeno (Ctrl+C nebo "
    "SIGTERM).";
inline constexpr char HelpHelp[] = "vypíše tuto nápovědu a skončí";
inline constexpr char VersionHelp[] = "vypíše verzi programu a skončí";
inline constexpr char PortHelp[] =
    "port: číslo nebo COM a číslo jako v menu COM, nebo cesta k zařízení (i odkaz, např. "
    "/dev/serial/by-id/...); bez něj se použije jediný modul, který odpoví";

inline constexpr char PortsDescription[] = "očíslované porty jako v menu COM";
inline constexpr char PortsJsonHelp[] = "výpis ve formátu JSON pro skripty";
inline constexpr char InfoDescription[] = "připojí se k modulu; velikost paměti a stránky";
inline constexpr char WriteDescription[] =
    "nahraje soubory do slotů a zapíše je do modulu (Nahrát do paměti Brio+)";
inline constexpr char WriteVerifyHelp[] = "po zápisu vše přečte zpět a porovná";
inline constexpr char WriteImageHelp[] =
    "zapíše sadu (.brio) uloženou oknem nebo read --image, místo souborů slotů";
inline constexpr char EraseHelp[] =
    "zapíše čtyři prázdné sloty: vyprázdní modul (bez souborů slotů a bez --image se write "
    "jinak odmítne)";
inline constexpr char ReadDescription[] =
    "přečte všechny sloty a uloží je jako WAV (A1 se souborem serva)";
inline constexpr char ReadOutHelp[] = "složka pro soubory WAV";
inline constexpr char ReadImageHelp[] = "uloží celý modul do jednoho souboru sady (.brio)";
inline constexpr char VerifyDescription[] =
    "přečte modul a porovná s tím, co by zapsal write se stejnými argumenty";
inline constexpr char TestDescription[] = "modul přehraje slot: start, čekání, stop";
inline constexpr char TestSlotHelp[] = "slot A1, A2, B1 nebo B2";
inline constexpr char TestSecondsHelp[] = "jak dlouho hraje (s)";

// The slot options of write and verify. `name` is the slot ("A1"), `lower` its option's
// name without dashes ("a1").
inline std::string SlotFilesHelp(const std::string& name, const std::string& lower) {
    return "soubory vzorku " + name +
           ": fáze 1[,fáze 2,fáze 3], nebo volba pro každou fázi znovu (--" + lower + " a.wav --" +
           lower +
           " b.wav); čárku v názvu souboru zapište jako \\,; jakýkoli zvuk (WAV, FLAC, Ogg, "
           "Opus, MP3, AIFF, RAW, PCM), převedený na frekvenci kanálu";
}
inline std::string SlotModeHelp(const std::string& name) {
    return "mód " + name +
           ": none (bez smyčky), loop (smyčka 1 fáze), loop3 (smyčka 3 fází; výchozí se třemi "
           "soubory)";
}
// `shortName`: the option has the short name --split too (A1's).
inline std::string SlotSplitHelp(const std::string& name, bool shortName) {
    return "rozdělí jediný soubor " + name +
           " na tři fáze se smyčkou od ZAČÁTKU do KONCE (ms), mód loop3" +
           (shortName ? " (--split je totéž pro A1)" : "");
}
inline constexpr char FindLoopHelp[] =
    "kolem značek najde smyčku s nejhladším švem (jako Najít smyčku v okně)";
inline constexpr char CrossfadeHelp[] = "prolnutí švu smyčky v ms, 0–200 (výchozí 0)";
inline constexpr char A8kHelp[] = "kanál A 8 kHz (jinak 16 kHz)";
inline constexpr char B8kHelp[] = "kanál B 8 kHz (jinak 16 kHz)";
inline constexpr char AButtonHelp[] = "kanál A s funkcí tlačítka (bez A2)";
inline constexpr char BButtonHelp[] = "kanál B s funkcí tlačítka (bez B2)";
inline constexpr char A1OutputHelp[] = "výstup A1: servo nebo switch (spínač)";
inline constexpr char ServoHelp[] =
    "soubor serva pro A1 (jinak se vezme ten vedle souboru fáze 1 A1, jako v okně)";
inline constexpr char TrimSilenceHelp[] =
    "ořízne ticho na začátku a na konci každého zvuku (ponechá 10 ms)";
inline constexpr char TrimThresholdHelp[] =
    "ticho je o tolik dB tišší než nejhlasitější místo (výchozí 40)";
inline constexpr char NormaliseHelp[] = "zesílí nejhlasitější místo každého zvuku na plný rozsah";
inline constexpr char ServoFromSoundHelp[] =
    "stopa serva A1 podle hlasitosti zvuku A1 (u spínače sepnuto, když je hlasitý)";
inline constexpr char ServoRestHelp[] = "hodnota serva bez zvuku, 1–254 (výchozí 127)";
inline constexpr char ServoFullHelp[] =
    "hodnota serva při plné hlasitosti, 1–254 (výchozí 252; menší než klid obrátí směr)";
inline constexpr char ServoAttackHelp[] =
    "náběh v ms: za jak dlouho servo dojede na plnou hodnotu (výchozí 20)";
inline constexpr char ServoReleaseHelp[] =
    "doběh v ms: za jak dlouho se servo vrátí do klidu (výchozí 120)";
inline constexpr char ServoSensitivityHelp[] =
    "citlivost v %: 100 = plnou hodnotu dá nejhlasitější místo (výchozí 100)";
inline constexpr char ServoThresholdHelp[] = "u spínače: práh sepnutí v % cesty (výchozí 50)";

// The names the help gives the values of options.
inline constexpr char FileValue[] = "SOUBOR";
inline constexpr char SplitValue[] = "ZAČÁTEK:KONEC";
inline constexpr char MillisecondsValue[] = "MS";

// --- brioprog-cli: arguments it refuses, before any port is opened ---

// `line`, and the command whose help tells more ("brioprog-cli write --help").
inline std::string Usage(const std::string& line, const std::string& help) {
    return line + " (nápověda: " + help + ")";
}
inline constexpr char UnknownOption[] = "neznámá volba";
inline constexpr char UnknownSubcommand[] = "neznámý podpříkaz";
// An option of a subcommand given in front of it.
inline std::string OptionAfterSubcommand(const std::string& option, const std::string& command) {
    return "volba " + option + " patří za podpříkaz (brioprog-cli " + command + " " + option +
           " …)";
}
inline constexpr char EmptyPort[] =
    "--port je prázdný; zadejte číslo portu, COM a číslo, nebo cestu k zařízení (porty vypíše: "
    "brioprog-cli ports)";
inline constexpr char ReadNeedsTarget[] = "read potřebuje --out SLOŽKA nebo --image SOUBOR";
inline constexpr char WriteWouldErase[] =
    "write bez souborů slotů a bez --image by modul vyprázdnil; zadejte soubory (--a1 … --b2) "
    "nebo sadu (--image), nebo modul vyprázdněte volbou --erase";

// The values of a slot option.
inline std::string EmptyFileName(const std::string& option, const std::string& value) {
    return option + ": prázdný název souboru v „" + value + "“";
}
inline std::string TooManyPhases(const std::string& option, std::size_t most) {
    return option + ": nejvýše " + std::to_string(most) + " soubory (fáze 1, 2 a 3)";
}
// A file not found whose value had a comma without the escape: how to give one in a name.
inline std::string WithCommaHint(const std::string& problem) {
    return problem + " (čárka odděluje fáze; čárku v názvu souboru zapište jako \\,)";
}
inline std::string NotLoopMarks(const std::string& text) {
    return "„" + text + "“ nejsou značky ZAČÁTEK:KONEC v milisekundách (např. 500:1500)";
}
inline std::string SplitNeedsOneFile(const std::string& option, const std::string& filesOption) {
    return option + ": rozdělí právě jeden soubor (" + filesOption + " SOUBOR)";
}
inline constexpr char NoSoundForServo[] =
    "--servo-from-sound: ve slotu A1 není žádný zvuk (--a1 SOUBOR)";

// Two options that contradict each other, and why.
inline std::string OptionsContradict(const std::string& first, const std::string& second,
                                     const std::string& why) {
    return "volby " + first + " a " + second + " nelze spojit (" + why + ")";
}
inline constexpr char ImageHoldsSlots[] = "sada obsahuje sloty i jejich nastavení";
inline constexpr char EraseWritesEmpty[] = "--erase zapíše prázdné sloty";
inline std::string ButtonHasNoSecond(const std::string& slot) {
    return "s funkcí tlačítka kanál nemá druhý vzorek " + slot;
}
inline std::string ButtonLoops(const std::string& slot) {
    return "funkce tlačítka hraje " + slot + " ve smyčce";
}
inline constexpr char PhasesNeedLoop3[] = "fáze 2 a 3 hraje jen mód loop3";
inline constexpr char SplitNeedsLoop3[] = "tři fáze hraje jen mód loop3";

// --- brioprog-cli: the port and the module ---

inline std::string PortBusy(const std::string& port) {
    return "port " + port + " používá jiný program (fuser -v ukáže který)";
}
inline std::string PortDenied(const std::string& port) {
    return "port " + port +
           ": přístup odepřen; přidejte se do skupiny dialout (sudo adduser $USER dialout) a "
           "přihlaste se znovu";
}
inline std::string PortMissing(const std::string& port) {
    return "port " + port + " neexistuje";
}
inline std::string PortNotOpened(const std::string& port, const std::string& why) {
    return "port " + port + " nelze otevřít: " + why;
}
inline std::string PortNotFound(const std::string& port) {
    return "port " + port + " nenalezen (porty vypíše: brioprog-cli ports)";
}
// A line about the module, and the port it was on.
inline std::string OnPort(const std::string& line, const std::string& port) {
    return line + " (port " + port + ")";
}
inline constexpr char NoModuleAnswered[] =
    "na žádném portu neodpověděl modul Brio+ (port lze zadat volbou --port)";
// Followed by the ports that answered, one a line.
inline constexpr char SeveralModules[] = "odpovědělo více modulů, vyberte jeden volbou --port:";
inline constexpr char NoPorts[] = "žádný sériový port nenalezen";

// The `ports` listing: a port that cannot be used, and what sysfs tells of an adapter.
inline std::string PortRefusedLine(const std::string& refused) {
    return "nelze otevřít: " + refused;
}
inline std::string PortByIdLine(const std::string& path) {
    return "    stálá cesta: " + path;
}
inline std::string PortSerialLine(const std::string& serial) {
    return "    sériové číslo: " + serial;
}

// `info`.
inline std::string MemoryLine(std::int32_t bytes) {
    return "Paměť: " + std::to_string(bytes) + " B";
}
inline std::string PageLine(std::int32_t bytes) {
    return "Stránka: " + std::to_string(bytes) + " B";
}

// --- brioprog-cli: slots, files and transfers ---

// What a step concerns, named in its failure line.
inline std::string SoundFileWhat(const std::string& file, const std::string& slot,
                                 std::size_t phase) {
    return "soubor " + file + " (" + slot + ", fáze " + std::to_string(phase) + ")";
}
inline std::string SplitFileWhat(const std::string& file, const std::string& slot,
                                 const std::string& option) {
    return "soubor " + file + " (" + slot + ", " + option + ")";
}
inline std::string SetWhat(const std::string& path) {
    return "sada " + path;
}
inline std::string SaveWhat(const std::string& slot) {
    return "uložení " + slot;
}
inline std::string TestWhat(const std::string& slot) {
    return "test " + slot;
}
inline constexpr char WriteWhat[] = "zápis";
inline constexpr char VerifyWhat[] = "ověření";
inline constexpr char ReadWhat[] = "čtení";
// What a step that gave no reason did not do.
inline constexpr char NothingLoaded[] = "nic nenačteno";
inline constexpr char NothingSaved[] = "nic neuloženo";
inline constexpr char SetNotOpened[] = "nebyla otevřena";
inline constexpr char SetNotSaved[] = "nebyla uložena";
// An exchange with the module that ended without a reason of its own.
inline std::string StepFailed(const std::string& what) {
    return what + " selhal";
}

inline std::string ServoFileFailed(const std::string& path, const std::string& why) {
    return "soubor serva " + path + ": " + why;
}
inline constexpr const char* NotRegularFile = files::messages::NotRegular1;

// read --out.
inline std::string FolderLinkToNowhere(const std::string& folder) {
    return "složka " + folder + " je odkaz, který nikam nevede";
}
inline std::string FolderNotFolder(const std::string& folder) {
    return "složka " + folder + ": není složka";
}
inline std::string FolderFailed(const std::string& folder, const std::string& why) {
    return "složka " + folder + ": " + why;
}
inline std::string LinkNotReplaced(const std::string& path) {
    return path + " je symbolický odkaz; nepřepíšu ho (smažte ho nebo zvolte jinou složku)";
}
inline std::string SlotEmptyLine(const std::string& slot) {
    return slot + ": prázdný, nic neuloženo";
}
// read --image: where the set went.
inline std::string SetSavedLine(const std::string& path) {
    return "sada: " + path;
}

// test.
inline std::string SlotNotPlayable(const std::string& slot) {
    return "slot " + slot + " nelze přehrát (kanál s funkcí tlačítka)";
}
// The module answered neither, or only one of start and stop; `why` is the timeout's text.
inline std::string TestNotAnswered(const std::string& what, bool startAnswered, bool stopAnswered,
                                   const std::string& why) {
    return what + ": modul neodpověděl na " +
           (!startAnswered && !stopAnswered ? "spuštění ani na zastavení"
            : startAnswered                 ? "zastavení"
                                            : "spuštění") +
           " (" + why + ")";
}

// Ctrl+C or SIGTERM: `signal` names it. A write says which slots the module holds whole
// (`written`, listed; empty when none).
inline std::string Interrupted(const std::string& signal) {
    return "přerušeno (" + signal + ")";
}
inline std::string InterruptedWrite(const std::string& signal, const std::string& written) {
    return Interrupted(signal) +
           (written.empty() ? "; do modulu nebyl celý zapsán žádný slot"
                            : "; do modulu zapsány celé sloty " + written) +
           "; modul drží jen část zápisu";
}

// The progress line of a slot the transfer left unfinished.
inline constexpr char Unfinished[] = "nedokončeno";

// --- brioprog-cli's parser: the labels of its help and the lines for arguments it cannot take ---

// CLI11's own labels, and the Czech ones the help shows in their place.
inline constexpr std::array<std::pair<const char*, const char*>, 12> HelpLabels{{
    {"Usage", "Použití"},
    {"OPTIONS", "VOLBY"},
    {"SUBCOMMAND", "PODPŘÍKAZ"},
    {"SUBCOMMANDS", "PODPŘÍKAZY"},
    {"Positionals", "Argumenty"},
    {"REQUIRED", "POVINNÁ"},
    {"Needs", "Vyžaduje"},
    {"Excludes", "Vylučuje"},
    {"TEXT", "TEXT"},
    {"INT", "ČÍSLO"},
    {"UINT", "ČÍSLO"},
    {"FLOAT", "ČÍSLO"},
}};
inline constexpr char OptionsGroup[] = "Volby";
inline constexpr char SubcommandsGroup[] = "Podpříkazy";
inline constexpr char NumberValue[] = "ČÍSLO";

inline std::string MissingRequired(const std::string& option) {
    return "chybí povinný údaj " + option;
}
inline constexpr char MissingRequiredValue[] = "chybí povinný údaj";
// `commands`: the subcommands, listed.
inline std::string MissingSubcommand(const std::string& commands) {
    return "chybí podpříkaz (" + commands + ")";
}
// `words`: the arguments, listed; `several`: more than one.
inline std::string UnexpectedArguments(bool several, const std::string& words) {
    return (several ? "nečekané argumenty: " : "nečekaný argument: ") + words;
}
inline std::string InvalidValue(const std::string& parserMessage) {
    return "neplatná hodnota: " + parserMessage;
}
inline std::string InvalidOptionValue(const std::string& option, const std::string& values) {
    return "neplatná hodnota: " + option + " = " + values;
}
inline std::string WrongValueCount(const std::string& option) {
    return "chybný počet hodnot u " + option;
}
inline std::string WrongValueCountMessage(const std::string& parserMessage) {
    return "chybný počet hodnot: " + parserMessage;
}
inline std::string OptionNeeds(const std::string& option, const std::string& needed) {
    return "volba " + option + " vyžaduje " + needed;
}
inline std::string OptionsContradict(const std::string& first, const std::string& second) {
    return "volby " + first + " a " + second + " nelze spojit";
}
inline std::string BadArguments(const std::string& parserMessage) {
    return "chybné argumenty: " + parserMessage;
}

// A mistyped word: `what` names its kind (UnknownOption, UnknownSubcommand).
inline std::string UnknownWordNear(const std::string& what, const std::string& word,
                                   const std::string& near) {
    return what + " „" + word + "“ (nejspíš " + near + ")";
}
// `choices`: the valid words, listed.
inline std::string UnknownWordChoices(const std::string& what, const std::string& word,
                                      const std::string& choices) {
    return what + " „" + word + "“ (možnosti: " + choices + ")";
}

// Files named in options.
inline std::string LinkToMissingFile(const std::string& path) {
    return "odkaz vede na soubor, který neexistuje: " + path;
}
inline std::string FileMissing(const std::string& path) {
    return "soubor neexistuje: " + path;
}
inline std::string FileFailed(const std::string& path, const std::string& why) {
    return "soubor " + path + ": " + why;
}
inline std::string NotRegularFileNamed(const std::string& path) {
    return std::string(NotRegularFile) + ": " + path;
}

// Validators; `choices` listed, `min` and `max` as the help writes them.
inline std::string NotOneOf(const std::string& value, const std::string& choices) {
    return "„" + value + "“ není jedna z možností " + choices;
}
inline std::string NotNumberBetween(const std::string& value, const std::string& min,
                                    const std::string& max) {
    return "„" + value + "“ není číslo od " + min + " do " + max;
}

// --- brioprog, the window program: its own options and the files it starts with ---

inline constexpr char WindowHelp[] =
    "Použití: brioprog [--help] [--version] [SOUBOR...]\n"
    "Brio+Prog: připraví zvuky pro čtyři sloty modulu Brio+, zapíše je do modulu po sériové\n"
    "lince, přečte je zpět a nechá modul slot přehrát. Otevře okno; potřebuje grafické\n"
    "prostředí (DISPLAY nebo WAYLAND_DISPLAY). Bez okna pracuje brioprog-cli.\n"
    "Zvukový soubor (WAV, RAW, PCM, AIFF, FLAC, Ogg, Opus, MP3) se načte do fáze 1 slotu A1\n"
    "jako po přetažení. Sada modulu (.brio) se otevře jako přes \"Otevřít sadu…\".\n"
    "\n"
    "  -h, --help   vypíše tuto nápovědu a skončí\n"
    "  --version    vypíše verzi programu a skončí\n";
inline constexpr char NoDisplaySet[] =
    "žádný displej (není nastaveno DISPLAY ani WAYLAND_DISPLAY); spusťte program v grafickém "
    "sezení.";
inline std::string NoDisplayReached(const std::string& display) {
    return "žádný displej (nelze se připojit k \"" + display +
           "\"); spusťte program v grafickém sezení.";
}
inline constexpr char NoDisplayOpened[] =
    "žádný displej se nepodařilo otevřít; spusťte program v grafickém sezení.";

// The arguments the window leaves out; the window shows them with a capital first letter.
inline std::string UnknownStartSwitch(const std::string& arg) {
    return "neznámý přepínač \"" + arg + "\" se nepoužije (nápověda: brioprog --help)";
}
inline std::string SecondStartSet(const std::string& arg) {
    return "sada \"" + arg + "\" se neotevře: okno otevře při spuštění jen jednu sadu";
}
inline std::string SecondStartSound(const std::string& arg) {
    return "soubor \"" + arg +
           "\" se nenačte: při spuštění se načítá jen jeden zvuk, do fáze 1 slotu A1";
}
inline std::string StartSoundRefused(const std::string& arg) {
    return "soubor \"" + arg + "\" se nenačte: slot A1 teď nepřijímá zvuk";
}

}  // namespace app::messages
