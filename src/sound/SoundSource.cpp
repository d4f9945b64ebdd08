#include "sound/SoundSource.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "files/FileSystem.h"

namespace sound {

namespace {

// The position a seek asks for, or -1 when it lies outside 0..length.
std::int64_t SeekTarget(std::int64_t position, std::int64_t length, std::int64_t offset,
                        int whence) {
    std::int64_t base = 0;
    if (whence == SEEK_CUR)
        base = position;
    else if (whence == SEEK_END)
        base = length;
    else if (whence != SEEK_SET)
        return -1;
    // Offsets come from file headers: keep the sum from overflowing.
    if (offset > length || offset < -length) return -1;
    const std::int64_t target = base + offset;
    return target < 0 || target > length ? -1 : target;
}

}  // namespace

std::int64_t MemorySource::Seek(std::int64_t offset, int whence) {
    const std::int64_t target = SeekTarget(position_, Length(), offset, whence);
    if (target >= 0) position_ = target;
    return target;
}

std::size_t MemorySource::Read(void* buffer, std::size_t n) {
    const auto left = static_cast<std::size_t>(Length() - position_);
    const std::size_t count = std::min(n, left);
    if (count > 0) std::memcpy(buffer, bytes_.data() + static_cast<std::size_t>(position_), count);
    position_ += static_cast<std::int64_t>(count);
    return count;
}

FileSource::~FileSource() {
    if (fd_ >= 0) ::close(fd_);
}

int FileSource::Open(const std::string& path) {
    // The program's own open: it never opens a device (that could reset a board behind a
    // serial adapter) and never waits on a pipe.
    files::FileSystem& system = files::SystemFiles();
    int fd = -1;
    if (const int err = system.OpenRead(path, fd)) return err;
    std::int64_t size = 0;
    if (const int err = system.Size(fd, size)) {
        system.Close(fd);
        return err;
    }
    fd_ = fd;
    length_ = size;
    return 0;
}

std::int64_t FileSource::Seek(std::int64_t offset, int whence) {
    const std::int64_t target = SeekTarget(position_, length_, offset, whence);
    if (target >= 0) position_ = target;
    return target;
}

std::size_t FileSource::Read(void* buffer, std::size_t n) {
    auto* out = static_cast<char*>(buffer);
    std::size_t have = 0;
    while (have < n) {
        const ssize_t got = ::pread(fd_, out + have, n - have, position_);
        if (got < 0) {
            if (errno == EINTR) continue;
            readError_ = errno;
            break;
        }
        if (got == 0) break;
        have += static_cast<std::size_t>(got);
        position_ += got;
    }
    return have;
}

}  // namespace sound
