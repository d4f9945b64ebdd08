#pragma once
// The one seam between the port layer and the kernel. Every system call the serial
// component makes on a port goes through here, so tests can make any of them fail (EINTR,
// EAGAIN, EIO, short writes) without hardware. Each call behaves as its POSIX namesake:
// -1 and errno on failure.

#include <poll.h>
#include <sys/types.h>

// Declared, not included: the termios2 unit cannot include <termios.h>.
struct termios;
struct stat;

namespace serial {

class SysCalls {
public:
    virtual ~SysCalls() = default;

    virtual int Open(const char* path, int flags);
    virtual int Close(int fd);
    virtual ssize_t Read(int fd, void* buffer, size_t count);
    virtual ssize_t Write(int fd, const void* buffer, size_t count);
    virtual int Ioctl(int fd, unsigned long request, void* argument);
    virtual int Poll(pollfd* fds, nfds_t count, int timeoutMs);
    virtual int Flock(int fd, int operation);
    virtual int TcGetAttr(int fd, termios* settings);
    virtual int TcSetAttr(int fd, const termios* settings);
    virtual int TcFlush(int fd, int queues);
    // The port scan's look at a device node, which opens nothing.
    virtual int Stat(const char* path, struct stat* info);
    virtual int FAccessAt(int dirFd, const char* path, int mode, int flags);

    // The real kernel; lives for the whole run.
    static SysCalls& Default();
};

}  // namespace serial
