#pragma once
// brioprog-cli: the module's functions without the window. Every subcommand drives the
// window model on the headless application, with the real serial component and the same
// link, transfer and file code as the window; only the dialogs and the progress are its own.

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "serial/PortDirectory.h"

namespace platform {
class Application;
class Clock;
}  // namespace platform
namespace linklayer {
class LinkPort;
class ModuleLink;
}  // namespace linklayer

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
    // The clock of the command's application: its timers and the link's time-outs. nullptr:
    // the real one.
    std::shared_ptr<platform::Clock> Clock;
    // The far end of the line in the command's own process (a module the tests keep): made
    // for a port the command connects to, with the port's device path, instead of opening
    // that device; the link talks through it. Set, it stands for every port's device; the
    // ports are numbered and listed as ever. Unset: the devices themselves.
    using LineFactory = std::function<std::unique_ptr<linklayer::LinkPort>(
        platform::Application& app, linklayer::ModuleLink& link, const std::string& device)>;
    LineFactory Line;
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
