/*
 * Forwards each SysCalls method to the POSIX call it is named after, returning that call's result
 * with errno left as the call set it; tests override these virtual methods to make calls fail
 * without hardware.
 */
#include "serial/SysCalls.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace serial {

int SysCalls::Open(const char* path, int flags) {
    return ::open(path, flags);
}
int SysCalls::Close(int fd) {
    return ::close(fd);
}
ssize_t SysCalls::Read(int fd, void* buffer, size_t count) {
    return ::read(fd, buffer, count);
}
ssize_t SysCalls::Write(int fd, const void* buffer, size_t count) {
    return ::write(fd, buffer, count);
}
int SysCalls::Ioctl(int fd, unsigned long request, void* argument) {
    return ::ioctl(fd, request, argument);
}
int SysCalls::Poll(pollfd* fds, nfds_t count, int timeoutMs) {
    return ::poll(fds, count, timeoutMs);
}
int SysCalls::Flock(int fd, int operation) {
    return ::flock(fd, operation);
}
int SysCalls::TcGetAttr(int fd, termios* settings) {
    return ::tcgetattr(fd, settings);
}
int SysCalls::TcSetAttr(int fd, const termios* settings) {
    // TCSANOW applies the new settings at once, without waiting for queued output to drain first.
    return ::tcsetattr(fd, TCSANOW, settings);
}
int SysCalls::TcFlush(int fd, int queues) {
    return ::tcflush(fd, queues);
}

int SysCalls::Stat(const char* path, struct stat* info) {
    return ::stat(path, info);
}
int SysCalls::FAccessAt(int dirFd, const char* path, int mode, int flags) {
    return ::faccessat(dirFd, path, mode, flags);
}

SysCalls& SysCalls::Default() {
    // A function-local static is built on the first call (thread-safe since C++11) and lasts until
    // program exit.
    static SysCalls calls;
    return calls;
}

}  // namespace serial
