// The command-line program entry.

#include <unistd.h>

#include <iostream>

#include "app/Cli.h"

int main(int argc, char** argv) {
    app::CliEnvironment environment;
    // Terminal is set only when standard error is a terminal, where isatty returns 1.
    environment.Terminal = isatty(STDERR_FILENO) == 1;
    environment.HandleInterrupts = true;
    return app::RunCli(argc, argv, std::cout, std::cerr, environment);
}
