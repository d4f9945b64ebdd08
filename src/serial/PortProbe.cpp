#include "serial/PortProbe.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string_view>

namespace serial {

namespace {

bool AllDigits(const char* text) {
    if (*text == '\0') return false;
    for (; *text != '\0'; ++text)
        if (*text < '0' || *text > '9') return false;
    return true;
}

// Closes a directory stream on every way out.
struct DirCloser {
    void operator()(DIR* dir) const { ::closedir(dir); }
};
using DirHandle = std::unique_ptr<DIR, DirCloser>;

}  // namespace

PortProbe::PortProbe(SysCalls& sys, std::string sysTtyDir, std::string procDir)
    : sys_(sys), sysTtyDir_(std::move(sysTtyDir)), procDir_(std::move(procDir)) {}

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
            const ssize_t n = ::readlinkat(dirFd, fd->d_name, target, sizeof target - 1);
            if (n < 5) continue;
            target[n] = '\0';
            if (std::string_view(target, 5) != "/dev/") continue;
            struct stat info {};
            if (::fstatat(dirFd, fd->d_name, &info, 0) != 0) continue;
            if (S_ISCHR(info.st_mode) && info.st_rdev == device) return pid;
        }
    }
    return 0;
}

bool PortProbe::HasNoUart(const std::string& path) const {
    const std::string name = std::filesystem::path(path).filename().string();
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
    if (::stat(entry.Path.c_str(), &info) != 0) {
        const int error = errno;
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

    int fd;
    do
        fd = sys_.Open(entry.Path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        const int error = errno != 0 ? errno : EIO;
        if (error == ENOENT || error == ENODEV || error == ENXIO) return result;
        result.State = ProbeState::Refused;
        result.Error = error;
        return result;
    }
    int error = 0;
    termios settings{};
    int status;
    do
        status = sys_.TcGetAttr(fd, &settings);
    while (status < 0 && errno == EINTR);
    if (status < 0) error = ENOTTY;
    if (error == 0) {
        do
            status = sys_.Flock(fd, LOCK_EX | LOCK_NB);
        while (status < 0 && errno == EINTR);
        if (status < 0) error = (errno == EWOULDBLOCK || errno == 0) ? EBUSY : errno;
    }
    // The close also lets go of the lock.
    sys_.Close(fd);
    if (error != 0) {
        result.State = ProbeState::Refused;
        result.Error = error;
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
            return "používá jiný program";
        case ProbeState::Refused:
            break;
    }
    switch (result.Error) {
        case EACCES:
        case EPERM:
            return "přístup odepřen (skupina dialout)";
        case EBUSY:
            return "používá jiný program";
        case ENOTTY:
            return "není sériový port";
        default:
            return "nelze otevřít (chyba " + std::to_string(result.Error) + ")";
    }
}

}  // namespace serial
