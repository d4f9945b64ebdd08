#include "files/FileSystem.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <random>

namespace files {

namespace {

int OpenRetrying(const char* path, int flags, mode_t mode = 0) {
    int fd;
    do {
        fd = ::open(path, flags, mode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

}  // namespace

int FileSystem::OpenRead(const std::string& path, int& fd) {
    fd = -1;
    // Look first, so that a device is never opened at all: opening a serial adapter raises
    // its modem lines, which resets some boards. A socket cannot be opened either, and would
    // otherwise be reported as a bare error number.
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) return NotRegularFile;

    fd = OpenRetrying(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return errno;
    // The look above went by name; the descriptor decides.
    int err = ::fstat(fd, &st) != 0 ? errno : 0;
    if (err == 0 && !S_ISREG(st.st_mode)) err = NotRegularFile;
    if (err == 0) {
        // A regular file ignores the flag, but the reads are meant to be plain blocking reads.
        const int flags = ::fcntl(fd, F_GETFL);
        if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) err = errno;
    }
    if (err != 0) {
        ::close(fd);
        fd = -1;
    }
    return err;
}

int FileSystem::Size(int fd, std::int64_t& size) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) return errno;
    size = st.st_size;
    return 0;
}

int FileSystem::Read(int fd, void* buffer, std::size_t n, std::size_t& got) {
    ssize_t r;
    do {
        r = ::read(fd, buffer, n);
    } while (r < 0 && errno == EINTR);
    if (r < 0) return errno;
    got = static_cast<std::size_t>(r);
    return 0;
}

int FileSystem::Write(int fd, const void* buffer, std::size_t n, std::size_t& written) {
    ssize_t r;
    do {
        r = ::write(fd, buffer, n);
    } while (r < 0 && errno == EINTR);
    if (r < 0) return errno;
    written = static_cast<std::size_t>(r);
    return 0;
}

int FileSystem::Close(int fd) {
    // No retry on EINTR: the descriptor is gone either way on Linux.
    return ::close(fd) != 0 ? errno : 0;
}

bool FileSystem::Exists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

int FileSystem::FindSaveTarget(const std::string& path, std::string& target, int& mode) {
    target = path;
    mode = -1;
    // O_PATH opens the file for nothing: a pipe does not wait for a partner and no driver
    // sees an open, yet the descriptor tells what the name leads to.
    const int fd = OpenRetrying(path.c_str(), O_PATH | O_CLOEXEC);
    if (fd < 0) return errno == ENOENT ? 0 : errno;
    struct stat st {};
    int err = ::fstat(fd, &st) != 0 ? errno : 0;
    ::close(fd);
    if (err == 0 && !S_ISREG(st.st_mode)) err = NotRegularFile;
    if (err != 0) return err;
    mode = static_cast<int>(st.st_mode & 07777);

    struct stat link {};
    if (::lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
        const std::unique_ptr<char, decltype(&std::free)> real(::realpath(path.c_str(), nullptr),
                                                               &std::free);
        if (!real) return errno;
        target = real.get();
    }
    return 0;
}

int FileSystem::CreateTemp(const std::string& target, int mode, std::string& tempPath, int& fd) {
    const auto slash = target.rfind('/');
    const std::string folder = slash == std::string::npos ? "" : target.substr(0, slash + 1);
    // Hidden and named after the file it replaces, so that one left behind by a crash says
    // whose it was; the name is cut so that the additions cannot make it too long.
    const std::string name =
        (slash == std::string::npos ? target : target.substr(slash + 1)).substr(0, 200);
    static constexpr std::string_view letters =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::mt19937 random(std::random_device{}());
    std::uniform_int_distribution<std::size_t> pick(0, letters.size() - 1);
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string suffix(6, ' ');
        for (char& c : suffix)
            c = letters[pick(random)];
        tempPath = folder + "." + name + "." + suffix;
        // O_EXCL: never a file or link somebody else put there.
        fd = OpenRetrying(tempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            // A replaced file keeps its permissions; a new one has what the umask leaves of
            // 0666, as before. A file system without permission bits refuses the change, and
            // the content matters more than the bits.
            if (mode >= 0) (void)::fchmod(fd, static_cast<mode_t>(mode));
            return 0;
        }
        if (errno != EEXIST) return errno;
    }
    return EEXIST;
}

int FileSystem::Sync(int fd) {
    int r;
    do {
        r = ::fsync(fd);
    } while (r != 0 && errno == EINTR);
    return r != 0 ? errno : 0;
}

int FileSystem::Rename(const std::string& from, const std::string& to) {
    if (::rename(from.c_str(), to.c_str()) != 0) return errno;
    // The new name is in place; syncing the folder makes it survive a power cut. The save
    // has succeeded either way, so a folder that cannot be synced is no failure.
    const auto slash = to.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : to.substr(0, slash + 1);
    const int dirFd = OpenRetrying(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        (void)::fsync(dirFd);
        ::close(dirFd);
    }
    return 0;
}

int FileSystem::Remove(const std::string& path) {
    return ::unlink(path.c_str()) != 0 ? errno : 0;
}

int FileSystem::ReadFully(int fd, void* buffer, std::size_t n) {
    auto* p = static_cast<unsigned char*>(buffer);
    while (n > 0) {
        std::size_t got = 0;
        if (int err = Read(fd, p, n, got)) return err;
        if (got == 0) return ShortFileError;
        p += got;
        n -= got;
    }
    return 0;
}

int FileSystem::WriteFully(int fd, const void* buffer, std::size_t n) {
    const auto* p = static_cast<const unsigned char*>(buffer);
    while (n > 0) {
        std::size_t written = 0;
        if (int err = Write(fd, p, n, written)) return err;
        // A write that takes nothing and reports nothing would loop for ever.
        if (written == 0) return ENOSPC;
        p += written;
        n -= written;
    }
    return 0;
}

int FileSystem::SaveFile(const std::string& path,
                         std::span<const std::span<const std::uint8_t>> pieces) {
    std::string target;
    int mode = -1;
    if (int err = FindSaveTarget(path, target, mode)) return err;
    std::string temp;
    int fd = -1;
    if (int err = CreateTemp(target, mode, temp, fd)) return err;
    int err = 0;
    for (const auto piece : pieces) {
        err = WriteFully(fd, piece.data(), piece.size());
        if (err != 0) break;
    }
    // Without the sync a crash soon after the rename could leave the new name on an empty
    // file, which is worse than the old content.
    if (err == 0) err = Sync(fd);
    const int closeErr = Close(fd);
    if (err == 0) err = closeErr;
    if (err == 0) err = Rename(temp, target);
    if (err != 0) Remove(temp);
    return err;
}

FileSystem& SystemFiles() {
    static FileSystem files;
    return files;
}

}  // namespace files
