#pragma once
// The byte-file calls of the sample and servo files, behind one thin seam so that tests can
// make any of them fail (EIO on a read, ENOSPC half-way through a write, a rename that the
// device refuses). Every call returns 0 or the system's error number; the program shows that
// number to the user.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace files {

// The number shown when a file ends before the bytes its header or size promised: the
// system reports no error for an early end of file, so the loader reports it as an I/O error.
inline constexpr int ShortFileError = 5;  // EIO

// Not a system error number: the name leads to a pipe, a device, a directory or a socket.
// The program reads and writes regular files only; anything else could block the window
// for good (a pipe nobody writes to) or is not a sample at all.
inline constexpr int NotRegularFile = -1;

class FileSystem {
public:
    virtual ~FileSystem() = default;

    // Opens a regular file for reading. The open never waits (a pipe would block it until
    // some other program opened the pipe's other end), and the kind of file is taken from
    // the open descriptor, so a name swapped after a look at it cannot slip through.
    virtual int OpenRead(const std::string& path, int& fd);
    virtual int Size(int fd, std::int64_t& size);
    // Reads up to n bytes; got = 0 at the end of the file.
    virtual int Read(int fd, void* buffer, std::size_t n, std::size_t& got);
    virtual int Write(int fd, const void* buffer, std::size_t n, std::size_t& written);
    virtual int Close(int fd);
    // True when something of that name exists, whether or not it can be opened.
    virtual bool Exists(const std::string& path);

    // The pieces of a save. A save never writes into the file it replaces: a save that
    // fails half-way (disk full, device gone) must leave the old file whole.
    //
    // The file a save replaces: the regular file that `path` leads to, links followed, so
    // that saving over a link replaces the file it points to and keeps the link. `mode` gets
    // its permission bits, or -1 when nothing of that name exists yet (then `target` is
    // `path`). NotRegularFile when the name leads to anything but a regular file.
    virtual int FindSaveTarget(const std::string& path, std::string& target, int& mode);
    // A new, empty file of a name no other file has, in the folder of `target`, so that the
    // final rename stays inside one file system. `mode` as FindSaveTarget gave it.
    virtual int CreateTemp(const std::string& target, int mode, std::string& tempPath, int& fd);
    // Waits until the file's bytes are on the device.
    virtual int Sync(int fd);
    // Puts `from` in the place of `to` in one step.
    virtual int Rename(const std::string& from, const std::string& to);
    virtual int Remove(const std::string& path);

    // Reads exactly n bytes; ShortFileError when the file ends first.
    int ReadFully(int fd, void* buffer, std::size_t n);
    // Writes all n bytes, going on after short writes.
    int WriteFully(int fd, const void* buffer, std::size_t n);
    // Saves the pieces, one after the other, as the new content of `path`: through a
    // temporary file that replaces the old one only once all bytes were written and synced.
    // On any failure the temporary is removed and the old file stays as it was.
    int SaveFile(const std::string& path, std::span<const std::span<const std::uint8_t>> pieces);
};

// The program's one instance, on the real files.
FileSystem& SystemFiles();

}  // namespace files
