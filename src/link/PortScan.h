#pragma once
// The COM menu: finding the ports that can be opened (ScanPorts), connecting to the module
// on the one the user picks (Connect, MICOM1Click), and scanning again (Neusuchen1Click).
//
// A scan opens no device: it asks the port probe, which decides from sysfs, the device
// node and /proc, since opening a tty raises DTR and RTS and closing it drops them. Only
// the port the user picks is opened (line settings, DTR and RTS).

#include <functional>
#include <string>
#include <vector>

#include "core/ProgramState.h"
#include "link/ModuleLink.h"
#include "platform/Application.h"
#include "platform/Controls.h"
#include "platform/Dialogs.h"
#include "platform/Menu.h"
#include "serial/PortDirectory.h"
#include "serial/PortProbe.h"
#include "serial/TSerial.h"

namespace linklayer {

// The window's controls this part reads and writes.
struct PortScanControls {
    platform::MenuItem& MCOM;
    platform::StatusBar& Status;
    // Enabled by a module that answered the identify command.
    std::vector<platform::Control*> ModuleButtons;  // AUpload, BUpload, DownLoad, A1Test, B1Test
    platform::Button& A2Test;
    platform::Button& B2Test;
    std::vector<platform::MenuItem*> ModuleMenuItems;  // the read items, MIUploadall, MIDownload
};

using ProbeFunction = std::function<serial::ProbeResult(const serial::PortEntry&)>;

// The line to the module on port `number` when it does not run through the port's device:
// the port the link talks through instead of Serial1 (a module in the program's own
// process, for the tests of a front end); nullptr when there is none. The caller keeps it.
using LineFunction = std::function<LinkPort*(int number)>;

// How the last click on a port item ended, for the front ends to decide by.
struct ConnectOutcome {
    enum class Kind {
        None,
        // The port could not be opened (the port says why through its error code).
        NotOpened,
        // Nothing answered the identify in time.
        NoAnswer,
        // A module answered with sizes the program cannot work with.
        Refused,
        Connected,
    };
    Kind Result = Kind::None;
    // The sizes as the module reported them (Refused and Connected).
    std::uint32_t MemorySize = 0;
    std::int32_t PageSize = 0;
};

// A port the last scan found: one the menu lists (Probe says it can be opened), or a USB
// adapter that is there but refused (listed disabled, with the probe's reason).
struct ScannedPort {
    serial::PortEntry Entry;
    serial::ProbeResult Probe;
    bool Usable() const { return Probe.State == serial::ProbeState::Openable; }
};

// What the window says of a module that answered with sizes it cannot work with.
std::string RefusedSizesText(const ConnectOutcome& outcome);

class PortScan {
public:
    // At most this many port items in the menu.
    static constexpr int MaxPortItems = 8;
    // Index of the first port item: Neusuchen1 and the separator come first.
    static constexpr int FirstPortIndex = 2;

    PortScan(platform::Application& app, platform::Dialogs& dialogs, core::ProgramState& state,
             ModuleLink& link, serial::PortDirectory& ports, PortScanControls controls,
             ProbeFunction probe = {}, serial::SysCalls& sys = serial::SysCalls::Default());

    void ScanPorts();
    // The ports of the last scan, in the menu's order.
    const std::vector<ScannedPort>& LastScan() const { return scan_; }
    // Opens port `number` and asks for the module, as a click on its item does (its item, if
    // the menu lists it, is ticked); a port that cannot be opened ends it through the port's
    // error handler, with the outcome NotOpened.
    ConnectOutcome Connect(int number);
    // From now on every connect reaches the module through the line instead of opening the
    // port's device; Serial1 stays closed. Unset: the device, with the line settings.
    void SetLine(LineFunction line) { line_ = std::move(line); }
    void MICOM1Click(platform::Control& sender);
    const ConnectOutcome& LastConnect() const { return lastConnect_; }
    // The write, read and test controls and the module's menu items, on or off.
    void SetModuleControls(bool enabled);
    void Neusuchen1Click(platform::Control& sender);

    // The hint of a port item: the device, and what the adapter says of itself.
    static std::string PortHint(const serial::PortEntry& entry);
    // The caption of the disabled item for an adapter that exists but cannot be opened.
    static std::string RefusedCaption(const serial::PortEntry& entry,
                                      const serial::ProbeResult& result);

private:
    serial::TSerial& Serial1() const { return *link_.Serial(); }
    // The port number of a port item, -1 for any other item; the item of a port, or null.
    int PortNumberOf(const platform::MenuItem& item) const;
    platform::MenuItem* ItemOfPort(int number) const;

    platform::Application& app_;
    platform::Dialogs& dialogs_;
    core::ProgramState& state_;
    ModuleLink& link_;
    serial::PortDirectory& ports_;
    PortScanControls c_;
    ProbeFunction probe_;
    LineFunction line_;
    int refusedItems_ = 0;
    ConnectOutcome lastConnect_;
    std::vector<ScannedPort> scan_;
    // The port items' numbers, in the menu's order from FirstPortIndex.
    std::vector<int> itemNumbers_;
};

}  // namespace linklayer
