#pragma once
// Port numbers 1..256 for the serial ports of this machine. The ports are the ttys of the
// sysfs tty class that have a `device` link (a driver with hardware behind it, whatever it
// calls its devices: ttyUSB, ttyACM, ttyCH343USB, ttyXRUSB, ttyGS, ...), bound rfcomm
// lines, and the virtual module's links. USB adapters come first, then the virtual
// module's ports, then on-board, Bluetooth and other ports. A number, once given, names the
// same device for the whole run; devices that appear later get the next free numbers. A
// device path that the scan does not list (a pty, a link of the user's) gets a number too
// when a caller names it (NumberFor). Used on the UI thread only.

#include <optional>
#include <string>
#include <vector>

namespace serial {

// What sysfs tells of a USB adapter, for the hint of its COM item.
struct UsbDescription {
    std::string Product;
    std::string Manufacturer;
    std::string VendorProduct;  // "0403:6001"
    std::string SerialNumber;
    // The adapter's link in /dev/serial/by-id, which stays the same across replugs and
    // reboots; empty when udev made none.
    std::string ById;
};

enum class PortKind { Usb, Virtual, Other };

struct PortEntry {
    int Number = 0;
    std::string Path;
    PortKind Kind = PortKind::Other;
    std::optional<UsbDescription> Usb;
    // Seen by the last Refresh.
    bool Present = false;
    // Opening it does more than open a line: an rfcomm port starts a Bluetooth
    // connection. Opened only when the user picks it, never to look for the module.
    bool OpenConnects = false;
};

class PortDirectory {
public:
    static constexpr int MaxPorts = 256;

    // The machine's own /dev, /sys/class/tty and the virtual module's folder.
    PortDirectory();
    // For tests: a fake /dev, sysfs tty class folder and virtual module folder.
    PortDirectory(std::string devDir, std::string sysTtyDir, std::string virtualDir);

    // Where the virtual module publishes its ports: $XDG_RUNTIME_DIR/brioprog, or
    // /tmp/brioprog-<uid> when that variable is unset.
    static std::string DefaultVirtualDir();
    // The directory of the run, scanned once when first used.
    static PortDirectory& System();

    void Refresh();
    // The number of a device path (any path to a tty: a link is followed): the entry that
    // names the same device, or a new number for it, kept for the run like the others but
    // not listed by Present unless the scan finds it. 0 when the path leads to nothing or
    // every number is taken.
    int NumberFor(const std::string& path);
    // Entries seen by the last Refresh, by number.
    std::vector<PortEntry> Present() const;
    // The device of a number, also when it has vanished since; empty when the number was
    // never given.
    std::string PathFor(int number) const;
    const PortEntry* Find(int number) const;
    // The sysfs tty class folder the entries were described from.
    const std::string& SysTtyDir() const { return sysTtyDir_; }

private:
    // nullptr when every number is taken.
    PortEntry* Add(const std::string& path, PortKind kind, std::optional<UsbDescription> usb);
    std::optional<UsbDescription> DescribeUsb(const std::string& name) const;
    // The /dev/serial/by-id links, by the device they lead to.
    std::vector<std::pair<std::string, std::string>> ByIdLinks() const;
    std::vector<std::string> VirtualPorts() const;

    std::string devDir_;
    std::string sysTtyDir_;
    std::string virtualDir_;
    std::vector<PortEntry> entries_;  // entries_[n - 1] is number n
};

}  // namespace serial
