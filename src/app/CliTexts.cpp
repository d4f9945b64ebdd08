#include "app/CliTexts.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <string_view>
#include <vector>

#include "core/SystemErrors.h"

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
        if (StartsWith(what, "Could not convert: "))
            return "neplatná hodnota: " + After(what, ": ");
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

std::optional<std::string> NearestWord(const std::string& word,
                                       const std::vector<std::string>& valid) {
    // Edit distance with swaps of neighbours, over bytes: the words compared are ASCII.
    auto distance = [](const std::string& a, const std::string& b) {
        const std::size_t n = a.size(), m = b.size();
        std::vector<std::vector<std::size_t>> d(n + 1, std::vector<std::size_t>(m + 1));
        for (std::size_t i = 0; i <= n; ++i)
            d[i][0] = i;
        for (std::size_t j = 0; j <= m; ++j)
            d[0][j] = j;
        for (std::size_t i = 1; i <= n; ++i)
            for (std::size_t j = 1; j <= m; ++j) {
                const std::size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
                d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + cost});
                if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                    d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
            }
        return d[n][m];
    };
    // Words far longer than any valid one are no slips; the bound keeps the table small.
    if (word.size() > 64) return std::nullopt;
    const std::string lower = Lower(word);
    std::optional<std::string> best;
    std::size_t bestDistance = 0;
    for (const std::string& v : valid) {
        const std::size_t d = distance(lower, Lower(v));
        if (!best || d < bestDistance) {
            best = v;
            bestDistance = d;
        }
    }
    // A slip changes a few letters; more than a third of the word is another word.
    const std::size_t core = word.size() - (StartsWith(word, "--") ? 2 : 0);
    if (!best || bestDistance > std::max<std::size_t>(2, core / 3)) return std::nullopt;
    return best;
}

std::string UnknownWordText(const std::string& what, const std::string& word,
                            const std::vector<std::string>& valid) {
    std::string text = what + " „" + word + "“";
    if (const auto near = NearestWord(word, valid)) return text + " (nejspíš " + *near + ")";
    std::string list;
    for (const std::string& v : valid)
        list += (list.empty() ? "" : ", ") + v;
    return text + " (možnosti: " + list + ")";
}

std::string RegularFileProblem(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        const int err = errno;
        struct stat link {};
        if (err == ENOENT && ::lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode))
            return "odkaz vede na soubor, který neexistuje: " + path;
        if (err == ENOENT) return "soubor neexistuje: " + path;
        return "soubor " + path + ": " + core::SystemErrorText(err);
    }
    if (!S_ISREG(info.st_mode)) return "není obyčejný soubor: " + path;
    return {};
}

CLI::Validator ExistingRegularFile() {
    return CLI::Validator([](std::string& path) { return RegularFileProblem(path); }, "SOUBOR");
}

CLI::Validator OneOf(std::vector<std::string> words, bool ignoreCase) {
    std::vector<std::string> list(std::move(words));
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
