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

// Device names of one family ("ttyUSB" + digits) in the folder, in numeric order.
std::vector<std::string> Family(const std::string& dir, const std::string& prefix) {
    std::vector<std::pair<long, std::string>> found;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(dir, ec)) {
        const std::string name = entry.path().filename().string();
        if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0) continue;
        const std::string digits = name.substr(prefix.size());
        if (!std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
            continue;
        if (digits.size() > 9) continue;
        found.emplace_back(std::stol(digits), entry.path().string());
    }
    std::sort(found.begin(), found.end());
    std::vector<std::string> paths;
    for (auto& f : found)
        paths.push_back(std::move(f.second));
    return paths;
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

void PortDirectory::Add(const std::string& path, PortKind kind, std::optional<UsbDescription> usb) {
    for (auto& entry : entries_) {
        if (entry.Path == path) {
            entry.Present = true;
            entry.Kind = kind;
            entry.Usb = std::move(usb);
            return;
        }
    }
    if (static_cast<int>(entries_.size()) >= MaxPorts) return;
    PortEntry entry;
    entry.Number = static_cast<int>(entries_.size()) + 1;
    entry.Path = path;
    entry.Kind = kind;
    entry.Usb = std::move(usb);
    entry.Present = true;
    entries_.push_back(std::move(entry));
}

void PortDirectory::Refresh() {
    for (auto& entry : entries_)
        entry.Present = false;
    for (const char* prefix : {"ttyUSB", "ttyACM"})
        for (const auto& path : Family(devDir_, prefix))
            Add(path, PortKind::Usb, DescribeUsb(fs::path(path).filename().string()));
    for (const auto& path : VirtualPorts())
        Add(path, PortKind::Virtual, std::nullopt);
    for (const char* prefix : {"ttyS", "ttyAMA", "rfcomm"})
        for (const auto& path : Family(devDir_, prefix))
            Add(path, PortKind::Other, std::nullopt);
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
