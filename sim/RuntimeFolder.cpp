/*
 * Chooses the per-user folder for published ports and vets it: creation is tried first, then
 * whatever stands at the name is examined with lstat, so a link counts as no folder, and only a
 * folder owned by the effective user without group or other write bits passes.
 */
#include "sim/RuntimeFolder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace sim {

std::string DefaultRuntimeFolder() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime != nullptr && *runtime != '\0') return std::string(runtime) + "/brioprog";
    return "/tmp/brioprog-" + std::to_string(::getuid());
}

bool PrepareRuntimeFolder(const std::string& folder, std::string& error) {
    // EEXIST falls through to the checks below, which decide whether the entry already there may
    // be used.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        error = "cannot create " + folder + ": " + std::strerror(errno);
        return false;
    }
    struct stat info {};
    if (::lstat(folder.c_str(), &info) != 0) {
        error = "cannot examine " + folder + ": " + std::strerror(errno);
        return false;
    }
    if (!S_ISDIR(info.st_mode)) {
        error = folder + " is not a folder";
        return false;
    }
    if (info.st_uid != ::geteuid()) {
        error = folder + " belongs to another user";
        return false;
    }
    if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        error = folder + " is writable by others";
        return false;
    }
    return true;
}

}  // namespace sim
