#pragma once
// The byte-file calls of the sample and servo files, behind one thin seam so that tests can
// make any of them fail (EIO on a read, ENOSPC half-way through a write). Every call returns
// 0 or the system's error number; the program shows that number to the user.

#include <cstddef>
#include <cstdint>
#include <string>

namespace files {

// The number shown when a file ends before the bytes its header or size promised: the
// system reports no error for an early end of file, so the loader reports it as an I/O error.
inline constexpr int ShortFileError = 5;  // EIO

class FileSystem {
public:
    virtual ~FileSystem() = default;

    virtual int OpenRead(const std::string& path, int& fd);
    // Creates the file or truncates an existing one.
    virtual int Create(const std::string& path, int& fd);
    virtual int Size(int fd, std::int64_t& size);
    // Reads up to n bytes; got = 0 at the end of the file.
    virtual int Read(int fd, void* buffer, std::size_t n, std::size_t& got);
    virtual int Write(int fd, const void* buffer, std::size_t n, std::size_t& written);
    virtual int Close(int fd);
    // True when something of that name exists, whether or not it can be opened.
    virtual bool Exists(const std::string& path);

    // Reads exactly n bytes; ShortFileError when the file ends first.
    int ReadFully(int fd, void* buffer, std::size_t n);
    // Writes all n bytes, going on after short writes.
    int WriteFully(int fd, const void* buffer, std::size_t n);
};

// The program's one instance, on the real files.
FileSystem& SystemFiles();

}  // namespace files
