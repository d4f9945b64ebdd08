#pragma once
// Tells whether a port can be had, without opening it. A Linux tty is shared by default:
// an open by us reaches the program that holds it, and the kernel raises DTR and RTS on
// open and drops them on close, which resets boards that reset on DTR. So the scan looks
// only at the file system:
//  - the device node must exist and be a character device;
//  - a ttyS line whose sysfs `type` is 0 has no UART behind it;
//  - another process that holds the device open (read from /proc/<pid>/fd, our own process
//    left out, processes we may not look into ignored) makes it busy. The virtual module's
//    ports are the exception: the module holds their other side open by design;
//  - a lock on the device (/proc/locks, as our own flock shows there) makes it busy;
//  - the node's owner, group and mode against our user and groups decide access; where
//    they refuse, the kernel's own access check has the last word (it also knows ACLs).
// Only the port the user picks is opened, by TSerial. Used on the UI thread.

#include <sys/stat.h>
#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

#include "serial/PortDirectory.h"
#include "serial/SysCalls.h"

namespace serial {

enum class ProbeState {
    // Present, free and allowed to us: TSerial can try to take it now.
    Openable,
    // No device at the path.
    Absent,
    // A ttyS line without a UART.
    NoUart,
    // Another process holds it open or locked; Holder names one when it is known.
    HeldByOther,
    // Exists but cannot be had: Error is EACCES (no permission), ENOTTY (no character
    // device) or what the look at the node gave.
    Refused,
};

struct ProbeResult {
    ProbeState State = ProbeState::Absent;
    int Error = 0;
    pid_t Holder = 0;
};

// Whose access the probe judges.
struct Credentials {
    uid_t Uid = 0;
    gid_t Gid = 0;
    std::vector<gid_t> Groups;
    // The effective user and groups of this process.
    static Credentials OfProcess();
};

// Whether the node's mode lets `who` read and write it: the owner's bits for the owner,
// else the group's bits for a member of the node's group, else the others' bits; root may.
bool ModeAllowsReadWrite(const struct stat& node, const Credentials& who);

class PortProbe {
public:
    // sysTtyDir: the sysfs tty class folder (/sys/class/tty); procDir: /proc. Without
    // credentials the process's own are taken, and the kernel is asked where the mode
    // refuses.
    // The device nodes are looked at through `sys`, which never opens one.
    explicit PortProbe(SysCalls& sys = SysCalls::Default(),
                       std::string sysTtyDir = "/sys/class/tty", std::string procDir = "/proc",
                       std::optional<Credentials> who = std::nullopt);

    ProbeResult Probe(const PortEntry& entry) const;

    // A process other than ours with a descriptor on the character device `device`
    // (st_rdev); 0 when none is seen.
    pid_t FindHolder(dev_t device) const;
    // A lock held on the node (its file system and inode) by a process other than ours:
    // its pid, -1 when the kernel names none (an open-file-description lock); 0 when free.
    pid_t FindLockHolder(dev_t fileSystem, ino_t inode) const;

private:
    bool HasNoUart(const std::string& path) const;
    bool MayReadWrite(const std::string& path, const struct stat& node) const;

    SysCalls& sys_;
    std::string sysTtyDir_;
    std::string procDir_;
    Credentials who_;
    bool ownCredentials_;
};

// Why a port that exists cannot be used, in the window's language, for a disabled menu
// item ("ttyUSB0: " + this): the port's own advice for a port held by another program, one
// the user may not open and a file that is no port, any other error in core's words for
// it. Empty for Openable, Absent and NoUart.
std::string ProbeReasonText(const ProbeResult& result);

}  // namespace serial
