/*
 * Judges whether a port can be had without opening it. Probe stats the node, then (for ports that
 * are not virtual) reads the sysfs UART type and scans /proc/<pid>/fd for another holder, then
 * looks in /proc/locks, and last compares the mode with the credentials. The first test that fails
 * decides the ProbeResult, and ProbeReasonText turns that result into menu text. The directories
 * and the credentials are fixed at construction, so a test can point them at fake trees.
 */
#include "serial/PortProbe.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string_view>

#include "core/SystemErrors.h"
#include "serial/SerialTexts.h"

namespace serial {

namespace {

// Returns false on an empty string, so a bare "ttyS" and /proc entries such as "self", "." and
// ".." are skipped.
bool AllDigits(const char* text) {
    if (*text == '\0') return false;
    for (; *text != '\0'; ++text)
        if (*text < '0' || *text > '9') return false;
    return true;
}

// Closes a directory stream on every way out.
struct DirCloser {
    // unique_ptr calls its deleter only for a non-null pointer, so an opendir that failed is never
    // passed to closedir.
    void operator()(DIR* dir) const { ::closedir(dir); }
};
using DirHandle = std::unique_ptr<DIR, DirCloser>;

}  // namespace

Credentials Credentials::OfProcess() {
    Credentials who;
    who.Uid = ::geteuid();
    who.Gid = ::getegid();
    // A size of 0 asks only for the count. If the second call fails (the list grew in between, for
    // example), it returns -1 and the groups are left empty.
    const int count = ::getgroups(0, nullptr);
    if (count > 0) {
        who.Groups.resize(static_cast<std::size_t>(count));
        const int got = ::getgroups(count, who.Groups.data());
        who.Groups.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
    }
    return who;
}

bool ModeAllowsReadWrite(const struct stat& node, const Credentials& who) {
    if (who.Uid == 0) return true;
    // The owner gets the owner's bits alone, as the kernel does: an owner with mode 0066 is
    // refused even though others may read and write.
    if (node.st_uid == who.Uid) return (node.st_mode & (S_IRUSR | S_IWUSR)) == (S_IRUSR | S_IWUSR);
    const bool member = node.st_gid == who.Gid || std::find(who.Groups.begin(), who.Groups.end(),
                                                            node.st_gid) != who.Groups.end();
    if (member) return (node.st_mode & (S_IRGRP | S_IWGRP)) == (S_IRGRP | S_IWGRP);
    return (node.st_mode & (S_IROTH | S_IWOTH)) == (S_IROTH | S_IWOTH);
}

PortProbe::PortProbe(SysCalls& sys, std::string sysTtyDir, std::string procDir,
                     std::optional<Credentials> who)
    : sys_(sys),
      sysTtyDir_(std::move(sysTtyDir)),
      procDir_(std::move(procDir)),
      who_(who ? std::move(*who) : Credentials::OfProcess()),
      ownCredentials_(!who) {}

pid_t PortProbe::FindLockHolder(dev_t fileSystem, ino_t inode) const {
    // Lines such as "1: FLOCK  ADVISORY  WRITE 4242 00:05:87 0 EOF": the holder's pid, then
    // the file system's major and minor number in hex and the inode in decimal. Lines with
    // "->" are waiters, not holders.
    std::ifstream locks(procDir_ + "/locks");
    std::string line;
    const pid_t self = ::getpid();
    while (std::getline(locks, line)) {
        std::istringstream fields(line);
        std::string number, kind, advisory, access, pidText, where;
        // Waiter lines carry "->" in the second field, so they are dropped before the remaining
        // fields are read.
        if (!(fields >> number >> kind)) continue;
        if (kind == "->") continue;
        if (!(fields >> advisory >> access >> pidText >> where)) continue;
        unsigned major = 0, minor = 0;
        unsigned long long node = 0;
        // All three values must parse, or the line is skipped.
        if (std::sscanf(where.c_str(), "%x:%x:%llu", &major, &minor, &node) != 3) continue;
        if (major != ::major(fileSystem) || minor != ::minor(fileSystem) ||
            node != static_cast<unsigned long long>(inode))
            continue;
        long pid = 0;
        try {
            pid = std::stol(pidText);
        } catch (...) {
            continue;
        }
        if (pid == self) continue;
        // A pid of 0 or less still means the node is held, so it becomes -1, because 0 would
        // report the node as free.
        return pid > 0 ? static_cast<pid_t>(pid) : -1;
    }
    return 0;
}

bool PortProbe::MayReadWrite(const std::string& path, const struct stat& node) const {
    if (ModeAllowsReadWrite(node, who_)) return true;
    // An ACL (udev's seat access, say) may grant what the mode does not; the kernel knows.
    return ownCredentials_ && sys_.FAccessAt(AT_FDCWD, path.c_str(), R_OK | W_OK, AT_EACCESS) == 0;
}

pid_t PortProbe::FindHolder(dev_t device) const {
    const pid_t self = ::getpid();
    DirHandle proc(::opendir(procDir_.c_str()));
    if (!proc) return 0;
    while (const dirent* process = ::readdir(proc.get())) {
        if (!AllDigits(process->d_name)) continue;
        const pid_t pid = static_cast<pid_t>(std::stol(process->d_name));
        if (pid == self) continue;
        const std::string fdDir = procDir_ + "/" + process->d_name + "/fd";
        // Another user's process, or one that has just ended: nothing we may know.
        DirHandle fds(::opendir(fdDir.c_str()));
        if (!fds) continue;
        const int dirFd = ::dirfd(fds.get());
        while (const dirent* fd = ::readdir(fds.get())) {
            if (!AllDigits(fd->d_name)) continue;
            // The link text first: only device files are looked at further, so that no
            // stat reaches a file system that might not answer (a stuck network or FUSE
            // mount). The device number then decides, whatever name the holder used.
            char target[64];
            // readlinkat adds no terminator, which is why one byte is left free and set below. A
            // longer target is cut short, but only its first five characters are compared.
            const ssize_t n = ::readlinkat(dirFd, fd->d_name, target, sizeof target - 1);
            if (n < 5) continue;
            target[n] = '\0';
            if (std::string_view(target, 5) != "/dev/") continue;
            struct stat info {};
            // Flags 0 follows the link, so info describes the device itself and st_rdev can be
            // compared.
            if (::fstatat(dirFd, fd->d_name, &info, 0) != 0) continue;
            // The first match ends the scan. Directory order is unspecified, so which pid is
            // reported when several hold the device is not fixed.
            if (S_ISCHR(info.st_mode) && info.st_rdev == device) return pid;
        }
    }
    return 0;
}

bool PortProbe::HasNoUart(const std::string& path) const {
    const std::string name = std::filesystem::path(path).filename().string();
    // Only "ttyS" followed by digits qualifies: "ttyS0" passes, while "ttyS" and "ttySAC0" do not.
    if (name.size() <= 4 || name.compare(0, 4, "ttyS") != 0 || !AllDigits(name.c_str() + 4))
        return false;
    std::ifstream in(sysTtyDir_ + "/" + name + "/type");
    int type = -1;
    // No sysfs entry, or one that cannot be read: the open decides.
    return (in >> type) && type == 0;
}

ProbeResult PortProbe::Probe(const PortEntry& entry) const {
    ProbeResult result;
    struct stat info {};
    if (sys_.Stat(entry.Path.c_str(), &info) != 0) {
        const int error = errno;
        // A missing node returns the default result: Absent with Error 0.
        if (error == ENOENT || error == ENOTDIR) return result;
        result.State = ProbeState::Refused;
        result.Error = error;
        return result;
    }
    if (!S_ISCHR(info.st_mode)) {
        result.State = ProbeState::Refused;
        result.Error = ENOTTY;
        return result;
    }
    // Virtual ports skip both tests, because the module holds their other side open. They still
    // get the lock check below.
    if (entry.Kind != PortKind::Virtual) {
        if (HasNoUart(entry.Path)) {
            result.State = ProbeState::NoUart;
            return result;
        }
        if (const pid_t holder = FindHolder(info.st_rdev)) {
            result.State = ProbeState::HeldByOther;
            result.Error = EBUSY;
            result.Holder = holder;
            return result;
        }
    }
    if (const pid_t locker = FindLockHolder(info.st_dev, info.st_ino)) {
        result.State = ProbeState::HeldByOther;
        result.Error = EBUSY;
        // A lock holder of -1 (none named) is stored as Holder 0, meaning unknown.
        result.Holder = locker > 0 ? locker : 0;
        return result;
    }
    // Access is judged last, so a port that is busy reports busy even when we could not open it
    // either.
    if (!MayReadWrite(entry.Path, info)) {
        result.State = ProbeState::Refused;
        result.Error = EACCES;
        return result;
    }
    result.State = ProbeState::Openable;
    return result;
}

std::string ProbeReasonText(const ProbeResult& result) {
    switch (result.State) {
        case ProbeState::Openable:
        case ProbeState::Absent:
        case ProbeState::NoUart:
            return {};
        case ProbeState::HeldByOther:
            return std::string(messages::HeldByOther1);
        case ProbeState::Refused:
            break;
    }
    // Only Refused reaches this point, and its errno picks the text. EBUSY is mapped as well, so a
    // result whose State is Refused but whose Error is EBUSY still reads as held.
    switch (result.Error) {
        case EACCES:
        case EPERM:
            return std::string(messages::NoAccess1);
        case EBUSY:
            return std::string(messages::HeldByOther1);
        case ENOTTY:
            return std::string(messages::NotSerial1);
        default:
            // Any other errno is put into core's words and wrapped in the not-opened message.
            return messages::NotOpened(core::SystemErrorText(result.Error));
    }
}

}  // namespace serial
