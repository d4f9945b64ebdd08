#pragma once
// Where the converter reads a sound file from: an open regular file or bytes in memory.
// libsndfile reads through these calls (its virtual I/O), so a file and a buffer take the
// same decoding path, and the fuzz target exercises exactly what the program runs.

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace sound {

class SoundSource {
public:
    virtual ~SoundSource() = default;
    virtual std::int64_t Length() = 0;
    // whence as lseek's; returns the new position, or -1 when it would leave the source.
    virtual std::int64_t Seek(std::int64_t offset, int whence) = 0;
    // Reads up to n bytes at the position; 0 at the end or on a read error.
    virtual std::size_t Read(void* buffer, std::size_t n) = 0;
    virtual std::int64_t Tell() = 0;
    // The system's error number of the last failed read, 0 when none failed.
    virtual int ReadError() const { return 0; }
};

class MemorySource : public SoundSource {
public:
    explicit MemorySource(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
    std::int64_t Length() override { return static_cast<std::int64_t>(bytes_.size()); }
    std::int64_t Seek(std::int64_t offset, int whence) override;
    std::size_t Read(void* buffer, std::size_t n) override;
    std::int64_t Tell() override { return position_; }

private:
    std::span<const std::uint8_t> bytes_;
    std::int64_t position_ = 0;
};

// A regular file, opened as the sample loader opens its files (anything else is refused).
// Reads go through pread, so the position is ours alone.
class FileSource : public SoundSource {
public:
    FileSource() = default;
    ~FileSource() override;
    FileSource(const FileSource&) = delete;
    FileSource& operator=(const FileSource&) = delete;

    // 0, the system's error number, or files::NotRegularFile.
    int Open(const std::string& path);
    int ReadError() const override { return readError_; }

    std::int64_t Length() override { return length_; }
    std::int64_t Seek(std::int64_t offset, int whence) override;
    std::size_t Read(void* buffer, std::size_t n) override;
    std::int64_t Tell() override { return position_; }

private:
    int fd_ = -1;
    std::int64_t length_ = 0;
    std::int64_t position_ = 0;
    int readError_ = 0;
};

}  // namespace sound
