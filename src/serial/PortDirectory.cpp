#include "serial/PortDirectory.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace serial {

namespace fs = std::filesystem;

namespace {

// A tty name split for ordering: "ttyUSB10" is family "ttyUSB", number 10. Names without
// trailing digits get number -1.
struct TtyName {
    std::string Family;
    long Number = -1;
    std::string Name;
};

TtyName SplitName(const std::string& name) {
    std::size_t digits = name.size();
    while (digits > 0 && name[digits - 1] >= '0' && name[digits - 1] <= '9')
        --digits;
    TtyName split{name.substr(0, digits), -1, name};
    if (digits < name.size() && name.size() - digits <= 9)
        split.Number = std::stol(name.substr(digits));
    return split;
}

// Where a family goes within its group: the common names first, in the order users know
// them, then any other family by name.
int FamilyRank(const std::string& family, std::initializer_list<const char*> known) {
    int rank = 0;
    for (const char* k : known) {
        if (family == k) return rank;
        ++rank;
    }
    return rank;
}

bool IsRfcomm(const TtyName& name) {
    return name.Family == "rfcomm" && name.Number >= 0;
}

std::string ReadLine(const fs::path& file) {
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r' || line.back() == ' '))
        line.pop_back();
    return line;
}

}  // namespace

PortDirectory::PortDirectory() : PortDirectory("/dev", "/sys/class/tty", DefaultVirtualDir()) {}

PortDirectory::PortDirectory(std::string devDir, std::string sysTtyDir, std::string virtualDir)
    : devDir_(std::move(devDir)),
      sysTtyDir_(std::move(sysTtyDir)),
      virtualDir_(std::move(virtualDir)) {}

std::string PortDirectory::DefaultVirtualDir() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime != nullptr && *runtime != '\0') return std::string(runtime) + "/brioprog";
    return "/tmp/brioprog-" + std::to_string(::getuid());
}

PortDirectory& PortDirectory::System() {
    static PortDirectory directory = [] {
        PortDirectory d;
        d.Refresh();
        return d;
    }();
    return directory;
}

std::optional<UsbDescription> PortDirectory::DescribeUsb(const std::string& name) const {
    std::error_code ec;
    fs::path dir = fs::canonical(fs::path(sysTtyDir_) / name / "device", ec);
    if (ec) return std::nullopt;
    // The tty hangs below the USB interface; the device with the ids is a level or two up.
    for (int level = 0; level < 6 && !dir.empty() && dir != dir.root_path(); ++level) {
        if (fs::exists(dir / "idVendor", ec)) {
            UsbDescription usb;
            usb.Product = ReadLine(dir / "product");
            usb.Manufacturer = ReadLine(dir / "manufacturer");
            usb.VendorProduct = ReadLine(dir / "idVendor") + ":" + ReadLine(dir / "idProduct");
            usb.SerialNumber = ReadLine(dir / "serial");
            return usb;
        }
        dir = dir.parent_path();
    }
    return std::nullopt;
}

std::vector<std::string> PortDirectory::VirtualPorts() const {
    // The folder may sit in /tmp: take its links only when it is ours and nobody else can
    // write into it, and only links that lead to a character device, so that another user
    // cannot make us talk to a device of their choosing.
    struct stat dirInfo {};
    if (::lstat(virtualDir_.c_str(), &dirInfo) != 0 || !S_ISDIR(dirInfo.st_mode) ||
        dirInfo.st_uid != ::geteuid() || (dirInfo.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        return {};
    std::vector<std::string> paths;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(virtualDir_, ec)) {
        struct stat target {};
        if (::stat(entry.path().c_str(), &target) != 0 || !S_ISCHR(target.st_mode)) continue;
        paths.push_back(entry.path().string());
    }
    std::sort(paths.begin(), paths.end());
    return paths;
}

PortEntry* PortDirectory::Add(const std::string& path, PortKind kind,
                              std::optional<UsbDescription> usb) {
    for (auto& entry : entries_) {
        if (entry.Path == path) {
            entry.Present = true;
            entry.Kind = kind;
            entry.Usb = std::move(usb);
            return &entry;
        }
    }
    // An adapter plugged in again comes back under a new name (ttyUSB1) while something
    // still holds its old one: its by-id link, made from its maker, product and serial
    // number, gives it back its number, unless that name is in use by another device.
    if (usb && !usb->ById.empty())
        for (auto& entry : entries_) {
            if (entry.Present || !entry.Usb || entry.Usb->ById != usb->ById) continue;
            entry.Path = path;
            entry.Present = true;
            entry.Kind = kind;
            entry.Usb = std::move(usb);
            return &entry;
        }
    if (static_cast<int>(entries_.size()) >= MaxPorts) return nullptr;
    PortEntry entry;
    entry.Number = static_cast<int>(entries_.size()) + 1;
    entry.Path = path;
    entry.Kind = kind;
    entry.Usb = std::move(usb);
    entry.Present = true;
    entries_.push_back(std::move(entry));
    return &entries_.back();
}

std::vector<std::pair<std::string, std::string>> PortDirectory::ByIdLinks() const {
    std::vector<std::pair<std::string, std::string>> links;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(fs::path(devDir_) / "serial" / "by-id", ec)) {
        std::error_code linkError;
        const fs::path target = fs::canonical(entry.path(), linkError);
        if (!linkError) links.emplace_back(target.string(), entry.path().string());
    }
    std::sort(links.begin(), links.end());
    return links;
}

void PortDirectory::Refresh() {
    for (auto& entry : entries_)
        entry.Present = false;
    // Every tty the kernel has; those with hardware behind them are ports. Nothing is
    // opened: sysfs and the device node's existence decide.
    std::vector<TtyName> usb;
    std::vector<TtyName> other;
    // The kernel's console writes its messages to these lines, and a login may run on
    // them: no place for the module.
    std::vector<std::string> consoles;
    {
        std::ifstream active(fs::path(sysTtyDir_) / "console" / "active");
        for (std::string name; active >> name;)
            consoles.push_back(name);
    }
    std::error_code ec;
    for (const auto& tty : fs::directory_iterator(sysTtyDir_, ec)) {
        const TtyName name = SplitName(tty.path().filename().string());
        if (std::find(consoles.begin(), consoles.end(), name.Name) != consoles.end()) continue;
        std::error_code statError;
        const bool hardware = fs::exists(tty.path() / "device", statError);
        if (!hardware && !IsRfcomm(name)) continue;
        if (!fs::exists(fs::path(devDir_) / name.Name, statError)) continue;
        // A serial-core line whose UART type is 0 has no UART behind it (the kernel makes
        // ttyS0..ttyS31 whether or not the board has them).
        std::ifstream typeFile(tty.path() / "type");
        int type = -1;
        if ((typeFile >> type) && type == 0) continue;
        const bool isUsb = name.Family == "ttyUSB" || name.Family == "ttyACM" ||
                           DescribeUsb(name.Name).has_value();
        (isUsb ? usb : other).push_back(name);
    }
    auto order = [](std::initializer_list<const char*> known) {
        return [known](const TtyName& a, const TtyName& b) {
            const int ra = FamilyRank(a.Family, known);
            const int rb = FamilyRank(b.Family, known);
            if (ra != rb) return ra < rb;
            if (a.Family != b.Family) return a.Family < b.Family;
            if (a.Number != b.Number) return a.Number < b.Number;
            return a.Name < b.Name;
        };
    };
    std::sort(usb.begin(), usb.end(), order({"ttyUSB", "ttyACM"}));
    std::sort(other.begin(), other.end(), order({"ttyS", "ttyAMA", "rfcomm"}));

    const auto byId = ByIdLinks();
    for (const TtyName& name : usb) {
        const std::string path = (fs::path(devDir_) / name.Name).string();
        std::optional<UsbDescription> description = DescribeUsb(name.Name);
        std::error_code pathError;
        const std::string device = fs::canonical(path, pathError).string();
        for (const auto& [target, link] : byId) {
            if (pathError || target != device) continue;
            if (!description) description.emplace();
            description->ById = link;
            break;
        }
        Add(path, PortKind::Usb, std::move(description));
    }
    for (const auto& path : VirtualPorts())
        Add(path, PortKind::Virtual, std::nullopt);
    for (const TtyName& name : other)
        if (PortEntry* entry =
                Add((fs::path(devDir_) / name.Name).string(), PortKind::Other, std::nullopt))
            entry->OpenConnects = IsRfcomm(name);
}

int PortDirectory::NumberFor(const std::string& path) {
    std::error_code ec;
    const fs::path wanted = fs::canonical(path, ec);
    if (ec) return 0;
    for (const auto& entry : entries_) {
        if (entry.Path == path) return entry.Number;
        std::error_code entryError;
        if (fs::canonical(entry.Path, entryError) == wanted && !entryError) return entry.Number;
    }
    const std::string absolute = fs::absolute(path, ec).string();
    PortEntry* entry = Add(ec ? path : absolute, PortKind::Other, std::nullopt);
    if (entry == nullptr) return 0;
    // Named, not found by a scan: it keeps its number but stays out of the menu.
    entry->Present = false;
    return entry->Number;
}

std::vector<PortEntry> PortDirectory::Present() const {
    std::vector<PortEntry> present;
    for (const auto& entry : entries_)
        if (entry.Present) present.push_back(entry);
    return present;
}

const PortEntry* PortDirectory::Find(int number) const {
    if (number < 1 || number > static_cast<int>(entries_.size())) return nullptr;
    return &entries_[number - 1];
}

std::string PortDirectory::PathFor(int number) const {
    const PortEntry* entry = Find(number);
    return entry != nullptr ? entry->Path : std::string();
}

}  // namespace serial
