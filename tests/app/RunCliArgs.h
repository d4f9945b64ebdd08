#pragma once
// brioprog-cli run in the test's own process, as a shell would start it with these words.

#include <sstream>
#include <string>
#include <vector>

#include "app/Cli.h"

namespace app::test {

// Clears out and err, runs the command on the given ports and returns its exit status.
inline int RunCliArgs(std::vector<std::string> args, std::ostringstream& out,
                      std::ostringstream& err, serial::PortDirectory& ports) {
    args.insert(args.begin(), "brioprog-cli");
    std::vector<const char*> argv;
    for (const std::string& a : args)
        argv.push_back(a.c_str());
    out.str("");
    err.str("");
    CliEnvironment environment;
    environment.Ports = &ports;
    return RunCli(static_cast<int>(argv.size()), argv.data(), out, err, environment);
}

}  // namespace app::test
