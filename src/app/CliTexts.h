#pragma once
// The command line's own words in Czech: the labels of its help, its validators, and the
// one line it prints for arguments it cannot take. CLI11 speaks English by itself.

#include <CLI/CLI.hpp>
#include <initializer_list>
#include <string>

namespace app {

// Czech labels, help flag and option group for an application and what it adds later;
// call before options and subcommands are added.
void UseCzechTexts(CLI::App& app);
// The same for a subcommand, once it exists.
void UseCzechTexts(CLI::App& app, CLI::App& subcommand);

// One line, without the program's name: what is wrong with the arguments.
std::string CzechParseError(const CLI::ParseError& error);

// A file that exists and is a regular file (a pipe or a device would block the command or
// feed it without end).
CLI::Validator ExistingRegularFile();
// One of the given words (compared without regard to case when ignoreCase).
CLI::Validator OneOf(std::initializer_list<std::string> words, bool ignoreCase = false);
CLI::Validator Between(double min, double max);

}  // namespace app
