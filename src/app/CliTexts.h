#pragma once
// The command line's parser in Czech: the labels of its help, its validators, and the one
// line it prints for arguments it cannot take. CLI11 speaks English by itself; the words come
// from the command line's catalog (CliMessages.h).

#include <CLI/CLI.hpp>
#include <optional>
#include <string>
#include <vector>

namespace app {

// Czech labels, help flag and option group for an application and what it adds later;
// call before options and subcommands are added.
void UseCzechTexts(CLI::App& app);
// The same for a subcommand, once it exists.
void UseCzechTexts(CLI::App& app, CLI::App& subcommand);

// One line, without the program's name: what is wrong with the arguments. `app` is the parser
// that threw `error`, as the failed parse left it, and `words` the arguments it was given
// (without the program's name). The kind of mistake is the error's type; the options and
// words it concerns are taken from the parser wherever it keeps them, else from the words,
// never read out of CLI11's English message.
std::string CzechParseError(const CLI::ParseError& error, const CLI::App& app,
                            const std::vector<std::string>& words);

// After a CLI::ExtrasError: the words the parser found no place for, in the order of the
// command line, of the first command that has any (the program, then its subcommand), as the
// parser looks for them.
std::vector<std::string> ExtraArguments(const CLI::App& app);

// The valid word a mistyped one most likely meant: the nearest by edits (a letter left out,
// added, changed, or two letters swapped), when it is near enough to be a slip.
std::optional<std::string> NearestWord(const std::string& word,
                                       const std::vector<std::string>& valid);
// "neznámý podpříkaz „wirte“ (nejspíš write)", or the valid ones listed when none is near.
// `what` names the kind of word ("neznámý podpříkaz", "neznámá volba").
std::string UnknownWordText(const std::string& what, const std::string& word,
                            const std::vector<std::string>& valid);

// Why `path` cannot be taken as a file to read, in Czech; empty when it is a regular file.
// A pipe or a device would block the command or feed it without end.
std::string RegularFileProblem(const std::string& path);
// The same as a validator.
CLI::Validator ExistingRegularFile();
// One of the given words (compared without regard to case when ignoreCase).
CLI::Validator OneOf(std::vector<std::string> words, bool ignoreCase = false);
CLI::Validator Between(double min, double max);

}  // namespace app
