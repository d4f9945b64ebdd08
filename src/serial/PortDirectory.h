#pragma once
// Port numbers 1..256 for the tty devices of this machine. USB adapters come first, then
// the virtual module's ports, then on-board and Bluetooth ports. A number, once given,
// names the same device for the whole run; devices that appear later get the next free
// numbers. Used on the UI thread only.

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
};

enum class PortKind { Usb, Virtual, Other };

struct PortEntry {
    int Number = 0;
    std::string Path;
    PortKind Kind = PortKind::Other;
    std::optional<UsbDescription> Usb;
    // Seen by the last Refresh.
    bool Present = false;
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
    // Entries seen by the last Refresh, by number.
    std::vector<PortEntry> Present() const;
    // The device of a number, also when it has vanished since; empty when the number was
    // never given.
    std::string PathFor(int number) const;
    const PortEntry* Find(int number) const;
    // The sysfs tty class folder the entries were described from.
    const std::string& SysTtyDir() const { return sysTtyDir_; }

private:
    void Add(const std::string& path, PortKind kind, std::optional<UsbDescription> usb);
    std::optional<UsbDescription> DescribeUsb(const std::string& name) const;
    std::vector<std::string> VirtualPorts() const;

    std::string devDir_;
    std::string sysTtyDir_;
    std::string virtualDir_;
    std::vector<PortEntry> entries_;  // entries_[n - 1] is number n
};

}  // namespace serial
