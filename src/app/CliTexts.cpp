#include "app/CliTexts.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <string_view>
#include <vector>

#include "app/CliMessages.h"
#include "core/SystemErrors.h"

namespace app {

namespace {

void Labels(CLI::App& app) {
    const auto formatter = app.get_formatter();
    for (const auto& [label, text] : messages::HelpLabels)
        formatter->label(label, text);
    app.set_help_flag("-h,--help", messages::HelpHelp);
    app.option_defaults()->group(messages::OptionsGroup);
}

std::string Lower(std::string text) {
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

bool StartsWith(const std::string& text, std::string_view prefix) {
    return text.compare(0, prefix.size(), prefix) == 0;
}

// The options of the program and of its subcommand, in the order the parser goes through
// them (the program's own first).
void ParsedOptions(const CLI::App& app, std::vector<const CLI::Option*>& options) {
    for (const CLI::Option* o : app.get_options())
        options.push_back(o);
    for (const CLI::App* sub : app.get_subcommands())
        ParsedOptions(*sub, options);
}

bool Given(const CLI::Option* option) {
    return option->count() > 0;
}

// The option whose count of values does not fit, for a wrong count of values: one given with
// more values than it takes (the parser keeps them), else one that takes a value and is the
// last word of the line (the parser takes any word after an option as its value, so only
// the end of the line leaves it without one, and then it keeps none).
const CLI::Option* MismatchedOption(const std::vector<const CLI::Option*>& options,
                                    const std::vector<std::string>& words) {
    for (const CLI::Option* o : options) {
        const auto given = static_cast<int>(o->results().size());
        if (o->get_items_expected_max() > 0 && given > o->get_items_expected_max()) return o;
    }
    if (words.empty() || words.back().size() < 2 || words.back()[0] != '-') return nullptr;
    for (const CLI::Option* o : options)
        if (o->get_items_expected_min() > 0 && o->check_name(words.back())) return o;
    return nullptr;
}

}  // namespace

void UseCzechTexts(CLI::App& app) {
    Labels(app);
}

void UseCzechTexts(CLI::App& app, CLI::App& subcommand) {
    subcommand.group(messages::SubcommandsGroup);
    subcommand.formatter(app.get_formatter());
    subcommand.set_help_flag("-h,--help", messages::HelpHelp);
    subcommand.option_defaults()->group(messages::OptionsGroup);
}

std::vector<std::string> ExtraArguments(const CLI::App& app) {
    if (app.remaining_size() > 0) return app.remaining();
    for (const CLI::App* sub : app.get_subcommands())
        if (std::vector<std::string> extras = ExtraArguments(*sub); !extras.empty()) return extras;
    return {};
}

std::string CzechParseError(const CLI::ParseError& error, const CLI::App& app,
                            const std::vector<std::string>& words) {
    std::vector<const CLI::Option*> options;
    ParsedOptions(app, options);
    if (dynamic_cast<const CLI::RequiredError*>(&error) != nullptr) {
        for (const CLI::Option* o : options)
            if (o->get_required() && !Given(o)) return messages::MissingRequired(o->get_name());
        if (app.get_subcommands().empty()) {
            std::string names;
            for (const CLI::App* sub : app.get_subcommands({}))
                names += (names.empty() ? "" : ", ") + sub->get_name();
            return messages::MissingSubcommand(names);
        }
        return messages::MissingRequiredValue;
    }
    if (dynamic_cast<const CLI::ExtrasError*>(&error) != nullptr) {
        const std::vector<std::string> extras = ExtraArguments(app);
        // Last first: so CLI11 2.1 listed them, and so the line has always named them.
        std::string listed;
        for (auto word = extras.rbegin(); word != extras.rend(); ++word)
            listed += (listed.empty() ? "" : " ") + *word;
        return messages::UnexpectedArguments(extras.size() > 1, listed);
    }
    // The program's own validators word these in Czech, after the option's name.
    if (dynamic_cast<const CLI::ValidationError*>(&error) != nullptr) return error.what();
    if (dynamic_cast<const CLI::ConversionError*>(&error) != nullptr) {
        // The parser takes the options' values in order and stops at the one it cannot
        // convert: the last one it has taken.
        const CLI::Option* failed = nullptr;
        for (const CLI::Option* o : options)
            if (Given(o) && o->get_callback_run()) failed = o;
        if (failed == nullptr) return messages::InvalidValue(error.what());
        std::string values;
        for (const std::string& value : failed->results())
            values += (values.empty() ? "" : ",") + value;
        return messages::InvalidOptionValue(failed->get_name(), values);
    }
    if (dynamic_cast<const CLI::ArgumentMismatch*>(&error) != nullptr) {
        if (const CLI::Option* option = MismatchedOption(options, words))
            return messages::WrongValueCount(option->get_name());
        return messages::WrongValueCountMessage(error.what());
    }
    // "A requires B", "A excludes B": the first option given that needs one not given or
    // excludes one given, as the parser checks them.
    if (dynamic_cast<const CLI::RequiresError*>(&error) != nullptr) {
        for (const CLI::Option* o : options)
            if (Given(o))
                for (const CLI::Option* needed : o->get_needs())
                    if (!Given(needed))
                        return messages::OptionNeeds(o->get_name(), needed->get_name());
    }
    if (dynamic_cast<const CLI::ExcludesError*>(&error) != nullptr) {
        for (const CLI::Option* o : options)
            if (Given(o))
                for (const CLI::Option* other : o->get_excludes())
                    if (Given(other))
                        return messages::OptionsContradict(o->get_name(), other->get_name());
    }
    return messages::BadArguments(error.what());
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
    if (const auto near = NearestWord(word, valid))
        return messages::UnknownWordNear(what, word, *near);
    std::string list;
    for (const std::string& v : valid)
        list += (list.empty() ? "" : ", ") + v;
    return messages::UnknownWordChoices(what, word, list);
}

std::string RegularFileProblem(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        const int err = errno;
        struct stat link {};
        if (err == ENOENT && ::lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode))
            return messages::LinkToMissingFile(path);
        if (err == ENOENT) return messages::FileMissing(path);
        return messages::FileFailed(path, core::SystemErrorText(err));
    }
    if (!S_ISREG(info.st_mode)) return messages::NotRegularFileNamed(path);
    return {};
}

CLI::Validator ExistingRegularFile() {
    return CLI::Validator([](std::string& path) { return RegularFileProblem(path); },
                          messages::FileValue);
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
            return messages::NotOneOf(value, shown);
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
            return messages::NotNumberBetween(value, CLI::detail::to_string(min),
                                              CLI::detail::to_string(max));
        },
        messages::NumberValue);
}

}  // namespace app
