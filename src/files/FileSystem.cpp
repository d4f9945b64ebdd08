#include "files/FileSystem.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace files {

int FileSystem::OpenRead(const std::string& path, int& fd) {
    do {
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    return fd < 0 ? errno : 0;
}

int FileSystem::Create(const std::string& path, int& fd) {
    do {
        fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    } while (fd < 0 && errno == EINTR);
    return fd < 0 ? errno : 0;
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

FileSystem& SystemFiles() {
    static FileSystem files;
    return files;
}

}  // namespace files
