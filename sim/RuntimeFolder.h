#pragma once
// The folder where the virtual module publishes its ports for the program's port scan.

#include <string>

namespace sim {

// $XDG_RUNTIME_DIR/brioprog, or /tmp/brioprog-<uid> when that variable is unset or empty.
std::string DefaultRuntimeFolder();

// Creates the folder with mode 0700 when missing. An existing folder must be a real folder
// (not a link), owned by us and not writable by group or others: in /tmp another user could
// otherwise prepare it and point our links, or the program, somewhere else.
bool PrepareRuntimeFolder(const std::string& folder, std::string& error);

}  // namespace sim
