#pragma once
// Baud rates without a B-constant go through the kernel's termios2 interface. Its header
// clashes with <termios.h>, so it lives in its own translation unit.

namespace serial {

class SysCalls;

// Sets the line to `rate` bits per second (BOTHER). Returns 0 or an errno value.
int SetCustomBaudrate(SysCalls& sys, int fd, int rate);
// The rate the kernel reports for the line, or -1 (errno set).
int CurrentBaudrate(int fd);

}  // namespace serial
