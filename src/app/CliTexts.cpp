#include "app/CliTexts.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <string_view>
#include <vector>

namespace app {

namespace {

constexpr const char* OptionsGroup = "Volby";
constexpr const char* SubcommandsGroup = "Podpříkazy";
constexpr const char* HelpText = "vypíše tuto nápovědu a skončí";

void Labels(CLI::App& app) {
    const auto formatter = app.get_formatter();
    formatter->label("Usage", "Použití");
    formatter->label("OPTIONS", "VOLBY");
    formatter->label("SUBCOMMAND", "PODPŘÍKAZ");
    formatter->label("SUBCOMMANDS", "PODPŘÍKAZY");
    formatter->label("Positionals", "Argumenty");
    formatter->label("REQUIRED", "POVINNÁ");
    formatter->label("Needs", "Vyžaduje");
    formatter->label("Excludes", "Vylučuje");
    formatter->label("TEXT", "TEXT");
    formatter->label("INT", "ČÍSLO");
    formatter->label("UINT", "ČÍSLO");
    formatter->label("FLOAT", "ČÍSLO");
    app.set_help_flag("-h,--help", HelpText);
    app.option_defaults()->group(OptionsGroup);
}

std::string Lower(std::string text) {
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// What follows the last ": " of an English message: the argument it speaks of.
std::string After(const std::string& text, std::string_view mark) {
    const auto at = text.rfind(mark);
    return at == std::string::npos ? text : text.substr(at + mark.size());
}

bool StartsWith(const std::string& text, std::string_view prefix) {
    return text.compare(0, prefix.size(), prefix) == 0;
}

}  // namespace

void UseCzechTexts(CLI::App& app) {
    Labels(app);
}

void UseCzechTexts(CLI::App& app, CLI::App& subcommand) {
    subcommand.group(SubcommandsGroup);
    subcommand.formatter(app.get_formatter());
    subcommand.set_help_flag("-h,--help", HelpText);
    subcommand.option_defaults()->group(OptionsGroup);
}

std::string CzechParseError(const CLI::ParseError& error) {
    const std::string name = error.get_name();
    const std::string what = error.what();
    if (name == "RequiredError") {
        const auto at = what.find(" is required");
        if (StartsWith(what, "A subcommand") || StartsWith(what, "Requires at least"))
            return "chybí podpříkaz (ports, info, write, read, verify, test)";
        if (at != std::string::npos) return "chybí povinný údaj " + what.substr(0, at);
        return "chybí povinný údaj";
    }
    // A subcommand's extras carry the subcommand's name instead of the error's.
    if (name == "ExtrasError" || StartsWith(what, "The following argument"))
        return (what.find("arguments were") != std::string::npos ? "nečekané argumenty: "
                                                                  : "nečekaný argument: ") +
               After(what, ": ");
    if (name == "ValidationError") return what;
    if (name == "ConversionError") {
        if (StartsWith(what, "Could not convert: ")) return "neplatná hodnota: " + After(what, ": ");
        return "neplatná hodnota: " + what;
    }
    if (name == "ArgumentMismatch") {
        const auto colon = what.find(':');
        const std::string option = colon == std::string::npos ? what : what.substr(0, colon);
        if (StartsWith(what, "Expected"))
            return "chybný počet hodnot: " + After(what, " arguments to ");
        return "chybný počet hodnot u " + option;
    }
    // "A requires B", "A excludes B": the two options, in Czech words.
    auto pair = [&what](const std::string& verb) {
        const auto at = what.find(" " + verb + " ");
        return at == std::string::npos
                   ? std::pair<std::string, std::string>{what.substr(0, what.find(' ')), ""}
                   : std::pair<std::string, std::string>{what.substr(0, at),
                                                         what.substr(at + verb.size() + 2)};
    };
    if (name == "RequiresError") {
        const auto [option, needed] = pair("requires");
        return "volba " + option + " vyžaduje " + (needed.empty() ? "další" : needed);
    }
    if (name == "ExcludesError") {
        const auto [option, other] = pair("excludes");
        return other.empty() ? "volby se vylučují: " + what
                             : "volby " + option + " a " + other + " nelze spojit";
    }
    if (name == "OptionNotFound") return "neznámá volba " + what.substr(0, what.find(' '));
    return "chybné argumenty: " + what;
}

CLI::Validator ExistingRegularFile() {
    return CLI::Validator(
        [](std::string& path) -> std::string {
            struct stat info {};
            if (::stat(path.c_str(), &info) != 0) return "soubor neexistuje: " + path;
            if (!S_ISREG(info.st_mode)) return "není obyčejný soubor: " + path;
            return {};
        },
        "SOUBOR");
}

CLI::Validator OneOf(std::initializer_list<std::string> words, bool ignoreCase) {
    std::vector<std::string> list(words);
    std::string shown;
    for (const std::string& w : list)
        shown += (shown.empty() ? "" : ", ") + w;
    return CLI::Validator(
        [list, ignoreCase, shown](std::string& value) -> std::string {
            for (const std::string& w : list)
                if (value == w || (ignoreCase && Lower(value) == Lower(w))) {
                    value = w;
                    return {};
                }
            return "„" + value + "“ není jedna z možností " + shown;
        },
        "{" + shown + "}");
}

CLI::Validator Between(double min, double max) {
    return CLI::Validator(
        [min, max](std::string& value) -> std::string {
            try {
                std::size_t used = 0;
                const double v = std::stod(value, &used);
                if (used == value.size() && v >= min && v <= max) return {};
            } catch (const std::exception&) {
            }
            return "„" + value + "“ není číslo od " + CLI::detail::to_string(min) + " do " +
                   CLI::detail::to_string(max);
        },
        "ČÍSLO");
}

}  // namespace app
