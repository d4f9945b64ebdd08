#pragma once
// brioprog-cli: the module's functions without the window. Every subcommand drives the
// window model on the headless application, with the real serial component and the same
// link, transfer and file code as the window; only the dialogs and the progress are its own.

#include <ostream>
#include <string>
#include <vector>

#include "serial/PortDirectory.h"

namespace app {

// Exit statuses; --help and the README list them.
enum ExitCode : int {
    ExitOk = 0,
    // The module did not answer, a transfer or a file failed.
    ExitFailure = 1,
    // The arguments could not be parsed.
    ExitUsage = 2,
    // verify (or write --verify) found the module holding other bytes.
    ExitMismatch = 3,
    // Ctrl+C or SIGTERM ended the command (128 + SIGINT, as shells count it).
    ExitInterrupted = 130,
};

struct CliEnvironment {
    // The ports to number; nullptr = the machine's own.
    serial::PortDirectory* Ports = nullptr;
    // Progress with a redrawn bar (a terminal) or plain lines.
    bool Terminal = false;
    // Ctrl+C and SIGTERM end the command with a report of what the module now holds. Only
    // for the program itself: it blocks those signals in the calling thread.
    bool HandleInterrupts = false;
};

// Results go to out, messages and progress to err.
int RunCli(int argc, const char* const* argv, std::ostream& out, std::ostream& err,
           const CliEnvironment& environment = {});

// The option table of RunCli, read from the parser it reads the arguments with: for the bash
// completion (brioprog-cli-completion writes its lists at build time) and the tests that
// hold the manual pages to it.
struct CliOption {
    // The long names with their dashes, the first as the help shows it ("--a1-split",
    // "--split").
    std::vector<std::string> Names;
    // Takes a value ("--port 1"); a flag does not ("--verify").
    bool TakesValue = false;
};
struct CliCommand {
    // The subcommand; empty for the program itself, before any subcommand.
    std::string Name;
    // Its options with a long name, in the order of its help.
    std::vector<CliOption> Options;
};
// The program first, then the subcommands in the order of the help.
std::vector<CliCommand> CliOptionTable();

}  // namespace app
