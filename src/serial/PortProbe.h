#pragma once
// Asks whether a port could be opened, without disturbing a device that another program
// uses. A Linux tty is shared by default: an open by us reaches the program that holds
// it, and opening and closing raises and drops DTR, which resets many boards. So a probe:
//  - never opens a device that another process holds open (read from /proc/<pid>/fd,
//    our own process left out, processes we may not look into ignored). The virtual
//    module's ports are the exception: the module holds their other side open by design,
//    and the lock decides for them;
//  - never opens a ttyS device whose sysfs `type` is 0 (no UART behind it);
//  - never opens anything that is not a character device;
//  - otherwise opens O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC, reads the line settings
//    only to see that it is a terminal, tries flock(LOCK_EX | LOCK_NB) and closes. It sets
//    no line setting, touches no modem line and sets no exclusive mark: the line and the
//    modem lines change no more than the kernel's own open and close change them.
// Every system call on the device goes through SysCalls. Used on the UI thread.

#include <sys/types.h>

#include <string>

#include "serial/PortDirectory.h"
#include "serial/SysCalls.h"

namespace serial {

enum class ProbeState {
    // Opened, is a terminal, and its lock was free: TSerial can take it now.
    Openable,
    // No device at the path (or the device went away: ENOENT, ENODEV, ENXIO). Not opened.
    Absent,
    // A ttyS line without a UART. Not opened.
    NoUart,
    // Another process holds it open; Holder names one. Not opened.
    HeldByOther,
    // Exists but cannot be had: Error is EACCES (no permission), EBUSY (locked, or
    // another program's exclusive mark), ENOTTY (no terminal) or what the open gave.
    Refused,
};

struct ProbeResult {
    ProbeState State = ProbeState::Absent;
    int Error = 0;
    pid_t Holder = 0;
};

class PortProbe {
public:
    // sysTtyDir: the sysfs tty class folder (/sys/class/tty); procDir: /proc.
    explicit PortProbe(SysCalls& sys = SysCalls::Default(),
                       std::string sysTtyDir = "/sys/class/tty", std::string procDir = "/proc");

    ProbeResult Probe(const PortEntry& entry) const;

    // A process other than ours with a descriptor on the character device `device`
    // (st_rdev); 0 when none is seen.
    pid_t FindHolder(dev_t device) const;

private:
    bool HasNoUart(const std::string& path) const;

    SysCalls& sys_;
    std::string sysTtyDir_;
    std::string procDir_;
};

// Why a port that exists cannot be used, in the window's language, for a disabled menu
// item ("ttyUSB0: " + this). Empty for Openable, Absent and NoUart.
std::string ProbeReasonText(const ProbeResult& result);

}  // namespace serial
