// brioprog-cli-completion TEMPLATE OUTPUT: the bash completion of brioprog-cli. The
// template's line "@BRIOPROG_CLI_OPTION_TABLE@" becomes shell functions that list the
// subcommands, the options of each and the options that take a value, written from the
// program's own option table (app::CliOptionTable). The build runs it; it is not installed.

#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "app/Cli.h"

namespace {

// It must fill a template line exactly, with no surrounding spaces, to be replaced.
constexpr const char* Marker = "@BRIOPROG_CLI_OPTION_TABLE@";

// "printf '%s\n' word word ...", its words wrapped onto continued lines.
std::string PrintWords(const std::vector<std::string>& words, const std::string& indent) {
    std::string text = indent + "printf '%s\\n'";
    std::size_t lineStart = 0;
    for (const std::string& word : words) {
        // text.size() - lineStart is the length of the current line, indent included. A word that
        // would push it past 90 starts a continuation line after a backslash, indented three more
        // spaces.
        if (text.size() - lineStart + 1 + word.size() > 90) {
            text += " \\\n";
            lineStart = text.size();
            text += indent + "   ";
        }
        text += " " + word;
    }
    return text;
}

// Builds three bash functions: the list of subcommands, a case over command names that prints each
// command's option names, and the names of options that take a value, each listed once.
std::string OptionTable() {
    const std::vector<app::CliCommand> table = app::CliOptionTable();
    std::vector<std::string> subcommands, valueOptions;
    std::string cases;
    for (const app::CliCommand& command : table) {
        if (!command.Name.empty()) subcommands.push_back(command.Name);
        std::vector<std::string> names;
        for (const app::CliOption& option : command.Options)
            for (const std::string& name : option.Names) {
                names.push_back(name);
                if (!option.TakesValue) continue;
                // A name shared by several commands is listed only once among the value options.
                bool known = false;
                for (const std::string& v : valueOptions)
                    known = known || v == name;
                if (!known) valueOptions.push_back(name);
            }
        // The command with an empty name holds the options before any subcommand and becomes the
        // case pattern "".
        cases += "        " + (command.Name.empty() ? std::string("\"\"") : command.Name) + ")\n" +
                 PrintWords(names, "            ") + "\n            ;;\n";
    }
    std::string text =
        "# Generated from brioprog-cli's own option table when the program was built\n"
        "# (src/app/cli_completion_main.cpp): the subcommands, the long options of each (\"\"\n"
        "# before the subcommand) and every option that takes a value.\n";
    text += "_brioprog_cli_subcommands() {\n" + PrintWords(subcommands, "    ") + "\n}\n";
    text += "_brioprog_cli_options() {\n    case $1 in\n" + cases + "    esac\n}\n";
    text += "_brioprog_cli_value_options() {\n" + PrintWords(valueOptions, "    ") + "\n}\n";
    return text;
}

}  // namespace

int main(int argc, char** argv) {
    // Exits with 2 for wrong usage and with 1 when reading, the marker check or writing fails.
    if (argc != 3) {
        std::cerr << "usage: brioprog-cli-completion TEMPLATE OUTPUT\n";
        return 2;
    }
    std::ifstream in(argv[1]);
    if (!in) {
        std::cerr << "brioprog-cli-completion: cannot read " << argv[1] << '\n';
        return 1;
    }
    std::ostringstream script;
    int markers = 0;
    for (std::string line; std::getline(in, line);) {
        // Each line is copied with a newline after it, so a template whose last line had none
        // gains one.
        if (line == Marker) {
            script << OptionTable();
            ++markers;
        } else {
            script << line << '\n';
        }
    }
    // Zero markers or several stop here, before the output file is opened.
    if (markers != 1) {
        std::cerr << "brioprog-cli-completion: " << argv[1] << " must have the line " << Marker
                  << " once\n";
        return 1;
    }
    std::ofstream out(argv[2], std::ios::trunc);
    out << script.str();
    out.close();
    // Checked after close so that a failed open, write or flush all report here. The output was
    // truncated first, so it may be left empty or incomplete.
    if (!out) {
        std::cerr << "brioprog-cli-completion: cannot write " << argv[2] << '\n';
        return 1;
    }
    return 0;
}
