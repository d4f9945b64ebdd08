#pragma once
// Every text the link layer composes: the COM menu's port items and their hints, the line for
// an adapter that is there but refused, and the sizes of a module the wire cannot address.
// The status texts of the search and the connect (Suche1, Modul1, ModulSize1, ...) are items
// of the window's text menu and stay in core::texts; the reasons a port is refused come from
// serial::messages. A text with parts filled in is a function that builds it. Blanks belong
// to the texts.

#include <cstdint>
#include <string>

#include "core/MessageTexts.h"

namespace linklayer::messages {

// A port item of the COM menu.
inline std::string PortCaption(int number) {
    return "COM" + std::to_string(number);
}

// A port item's hint: the device path, then what the adapter says it is (product or maker
// and the USB vendor and product ids), or that it is the virtual module.
inline std::string UsbAbout(const std::string& name, const std::string& vendorProduct) {
    return name + (name.empty() ? "" : " ") + ("(" + vendorProduct + ")");
}
inline std::string PortHint(const std::string& path, const std::string& about) {
    return path + " – " + about;
}
inline std::string VirtualPortHint(const std::string& path) {
    return path + " – virtuální modul";
}

// A refused adapter below the ports: its name and why.
inline std::string RefusedPort(const std::string& name, const std::string& why) {
    return name + ": " + why;
}

// A module whose sizes the wire cannot address.
inline std::string RefusedSizes(std::int64_t memory, std::int64_t page) {
    return std::string(core::texts::ModulSize1) + " " + std::string(core::texts::ModulSize2) + " " +
           std::to_string(memory) + " B, " + std::string(core::texts::ModulSize3) + " " +
           std::to_string(page) + " B";
}

}  // namespace linklayer::messages
