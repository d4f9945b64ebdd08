/*
 * Sets and reads a serial line's baud rate through the kernel's termios2 ioctls, which take any
 * rate. SetCustomBaudrate reads the settings, retrying an ioctl interrupted by a signal, then
 * writes them back with both directions at the rate.
 */
#include "serial/Termios2.h"

#include <asm/ioctls.h>
#include <asm/termbits.h>
#include <sys/ioctl.h>

#include <cerrno>

#include "serial/SysCalls.h"

namespace serial {

int SetCustomBaudrate(SysCalls& sys, int fd, int rate) {
    termios2 settings{};
    int result;
    do
        result = sys.Ioctl(fd, TCGETS2, &settings);
    while (result < 0 && errno == EINTR);
    if (result < 0) return errno;
    // Clears the output and input speed codes and marks both BOTHER, so the kernel takes the
    // speeds from c_ispeed and c_ospeed.
    settings.c_cflag &= ~(CBAUD | (CBAUD << IBSHIFT));
    settings.c_cflag |= BOTHER | (BOTHER << IBSHIFT);
    settings.c_ispeed = static_cast<speed_t>(rate);
    settings.c_ospeed = static_cast<speed_t>(rate);
    do
        result = sys.Ioctl(fd, TCSETS2, &settings);
    while (result < 0 && errno == EINTR);
    return result < 0 ? errno : 0;
}

int CurrentBaudrate(int fd) {
    termios2 settings{};
    if (::ioctl(fd, TCGETS2, &settings) < 0) return -1;
    return static_cast<int>(settings.c_ospeed);
}

}  // namespace serial
