/*
 * Saves and loads a simulated module's memory as an image file: the flash bytes, then a trailer of
 * eight marker bytes and each directory entry's seven header bytes. ReadFile serves both
 * ImageMemorySize and LoadImage; it accepts only a regular file whose size covers the trailer and
 * whose memory part fits 32 bits, and it checks the marker. LoadImage requires the module's flash
 * to match the image's memory size exactly. SaveImage writes a temporary file and renames it over
 * the target, so a failed save leaves any old image untouched.
 */
#include "sim/FlashImage.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace sim {

namespace {

constexpr char Magic[8] = {'B', 'R', 'I', 'O', 'S', 'I', 'M', '1'};

// Called directly after the failing system call, before anything else can change errno.
std::string SystemError(const std::string& what, const std::string& path) {
    return what + " " + path + ": " + std::strerror(errno);
}

// A read interrupted by a signal is retried, while end of file (0) or an error returns false, so a
// file that shrinks after fstat fails instead of leaving zeros behind.
bool ReadAll(int fd, uint8_t* data, size_t size) {
    while (size > 0) {
        const ssize_t n = ::read(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

bool WriteAll(int fd, const uint8_t* data, size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

bool ReadFile(const std::string& path, std::vector<uint8_t>& bytes, std::string& error) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error = SystemError("cannot open", path);
        return false;
    }
    struct stat info {};
    bool ok = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    // A size below the trailer leaves no room for it, and more than 0xFFFFFFFF bytes of memory
    // would not fit the uint32_t that ImageMemorySize returns.
    if (!ok) {
        error = path + " is not a regular file";
    } else if (info.st_size < static_cast<off_t>(ImageTrailerSize) ||
               info.st_size > static_cast<off_t>(ImageTrailerSize) + 0xFFFFFFFFLL) {
        error = path + " is not a module image (wrong size)";
        ok = false;
    } else {
        bytes.resize(static_cast<size_t>(info.st_size));
        ok = ReadAll(fd, bytes.data(), bytes.size());
        if (!ok) error = SystemError("cannot read", path);
    }
    ::close(fd);
    // Reached only after a full read, so the trailer starts exactly ImageTrailerSize bytes before
    // the end.
    if (ok && std::memcmp(bytes.data() + bytes.size() - ImageTrailerSize, Magic, 8) != 0) {
        error = path + " is not a module image (no directory trailer)";
        ok = false;
    }
    return ok;
}

}  // namespace

uint32_t ImageMemorySize(const std::string& path, std::string& error) {
    std::vector<uint8_t> bytes;
    if (!ReadFile(path, bytes, error)) return 0;
    const size_t size = bytes.size() - ImageTrailerSize;
    // A file of just the trailer passes ReadFile, and 0 is also the failure return, so error is
    // set in both cases.
    if (size == 0) {
        error = path + " holds no memory";
        return 0;
    }
    return static_cast<uint32_t>(size);
}

bool LoadImage(const std::string& path, Module& module, std::string& error) {
    std::vector<uint8_t> bytes;
    if (!ReadFile(path, bytes, error)) return false;
    const size_t memory = bytes.size() - ImageTrailerSize;
    // The module is not resized here, so the image must match the flash it already has.
    if (memory != module.Flash().size()) {
        error = path + " is an image of " + std::to_string(memory) + " bytes, the module has " +
                std::to_string(module.Flash().size());
        return false;
    }
    std::copy(bytes.begin(), bytes.begin() + static_cast<long>(memory), module.Flash().begin());
    // Skips the marker; each entry is big-endian, for example 00 04 00 01 2C 00 01 gives start
    // block 4, length 300 and flags 1.
    const uint8_t* d = bytes.data() + memory + 8;
    for (auto& entry : module.Directory()) {
        entry.StartBlock = uint16_t((d[0] << 8) | d[1]);
        entry.Length = (uint32_t(d[2]) << 16) | (uint32_t(d[3]) << 8) | d[4];
        entry.Flags = uint16_t((d[5] << 8) | d[6]);
        d += 7;
    }
    return true;
}

bool SaveImage(const std::string& path, const Module& module, std::string& error) {
    std::vector<uint8_t> bytes(module.Flash());
    bytes.insert(bytes.end(), Magic, Magic + 8);
    for (const auto& e : module.Directory()) {
        const auto d = e.HeaderBytes();
        bytes.insert(bytes.end(), d.begin(), d.end());
    }
    // The process id keeps two processes saving the same path from sharing one temporary file.
    const std::string temp = path + ".tmp." + std::to_string(::getpid());
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        error = SystemError("cannot create", temp);
        return false;
    }
    bool ok = WriteAll(fd, bytes.data(), bytes.size());
    if (!ok) error = SystemError("cannot write", temp);
    // Syncing before the rename keeps the target name from ever pointing at data not yet on disk.
    if (ok && ::fsync(fd) != 0) {
        error = SystemError("cannot sync", temp);
        ok = false;
    }
    if (::close(fd) != 0 && ok) {
        error = SystemError("cannot close", temp);
        ok = false;
    }
    if (ok && ::rename(temp.c_str(), path.c_str()) != 0) {
        error = SystemError("cannot rename onto", path);
        ok = false;
    }
    // Once the temporary file is opened, every failure, a failed rename included, leaves it in
    // place, so it is removed here.
    if (!ok) {
        ::unlink(temp.c_str());
        return false;
    }
    // The rename itself reaches the disk with the folder.
    const size_t slash = path.find_last_of('/');
    // For "a/b.img" the folder is "a/"; a failure to sync it is ignored because the rename has
    // already succeeded.
    const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    const int dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
    return true;
}

}  // namespace sim
