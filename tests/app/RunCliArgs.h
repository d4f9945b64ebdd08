#pragma once
// brioprog-cli run in the test's own process, as a shell would start it with these words.

#include <sstream>
#include <string>
#include <vector>

#include "app/Cli.h"

namespace app::test {

// Clears out and err, runs the command in the environment and returns its exit status.
inline int RunCliArgs(std::vector<std::string> args, std::ostringstream& out,
                      std::ostringstream& err, const CliEnvironment& environment) {
    args.insert(args.begin(), "brioprog-cli");
    std::vector<const char*> argv;
    for (const std::string& a : args)
        argv.push_back(a.c_str());
    out.str("");
    err.str("");
    return RunCli(static_cast<int>(argv.size()), argv.data(), out, err, environment);
}

// The same on the given ports, their devices and the real clock.
inline int RunCliArgs(std::vector<std::string> args, std::ostringstream& out,
                      std::ostringstream& err, serial::PortDirectory& ports) {
    CliEnvironment environment;
    environment.Ports = &ports;
    return RunCliArgs(std::move(args), out, err, environment);
}

}  // namespace app::test
