#include "link/PortScan.h"

#include "core/MessageTexts.h"
#include "core/MyDialogs.h"
#include "link/LinkTexts.h"

namespace linklayer {

namespace texts = core::texts;

PortScan::PortScan(platform::Application& app, platform::Dialogs& dialogs,
                   core::ProgramState& state, ModuleLink& link, serial::PortDirectory& ports,
                   PortScanControls controls, ProbeFunction probe, serial::SysCalls& sys)
    : app_(app),
      dialogs_(dialogs),
      state_(state),
      link_(link),
      ports_(ports),
      c_(std::move(controls)),
      probe_(std::move(probe)) {
    // The probe reads the same sysfs as the directory that numbers the ports, and looks at
    // the nodes through the same system calls as the serial component.
    if (!probe_)
        probe_ = [prober = serial::PortProbe(sys, ports_.SysTtyDir())](
                     const serial::PortEntry& entry) { return prober.Probe(entry); };
}

int PortScan::PortNumberOf(const platform::MenuItem& item) const {
    for (std::size_t k = 0; k < itemNumbers_.size(); ++k) {
        const int index = FirstPortIndex + static_cast<int>(k);
        if (index < c_.MCOM.Count() && &c_.MCOM.Item(index) == &item) return itemNumbers_[k];
    }
    return -1;
}

platform::MenuItem* PortScan::ItemOfPort(int number) const {
    for (std::size_t k = 0; k < itemNumbers_.size(); ++k) {
        const int index = FirstPortIndex + static_cast<int>(k);
        if (itemNumbers_[k] == number && index < c_.MCOM.Count()) return &c_.MCOM.Item(index);
    }
    return nullptr;
}

std::string PortScan::PortHint(const serial::PortEntry& entry) {
    std::string hint = entry.Path;
    if (entry.Usb) {
        const serial::UsbDescription& usb = *entry.Usb;
        std::string about = usb.Product.empty() ? usb.Manufacturer : usb.Product;
        if (!usb.VendorProduct.empty()) about = messages::UsbAbout(about, usb.VendorProduct);
        if (!about.empty()) hint = messages::PortHint(hint, about);
    } else if (entry.Kind == serial::PortKind::Virtual) {
        hint = messages::VirtualPortHint(hint);
    }
    return hint;
}

std::string PortScan::RefusedCaption(const serial::PortEntry& entry,
                                     const serial::ProbeResult& result) {
    const auto slash = entry.Path.find_last_of('/');
    const std::string name = slash == std::string::npos ? entry.Path : entry.Path.substr(slash + 1);
    return messages::RefusedPort(name, serial::ProbeReasonText(result));
}

void PortScan::ScanPorts() {
    serial::TSerial& serial = Serial1();
    // The ticked port is remembered; the old items go.
    int remembered = -1;
    for (int i = c_.MCOM.Count() - 1; i >= FirstPortIndex; --i) {
        const platform::MenuItem& item = c_.MCOM.Item(i);
        if (item.Checked()) remembered = PortNumberOf(item);
        c_.MCOM.Delete(i);
    }
    refusedItems_ = 0;
    scan_.clear();
    itemNumbers_.clear();

    // Failed probes and the close stay silent.
    serial.SetNotifyErrors(serial::neNone);
    serial.SetActive(false);

    // The ports that can be opened now, upward from 1, at most eight.
    ports_.Refresh();
    int found = 0;
    std::vector<std::pair<serial::PortEntry, serial::ProbeResult>> refused;
    for (const serial::PortEntry& entry : ports_.Present()) {
        if (found >= MaxPortItems) break;
        const serial::ProbeResult result = probe_(entry);
        if (result.State == serial::ProbeState::Openable) {
            ++found;
            platform::MenuItem& item = c_.MCOM.Add("MICOM" + std::to_string(entry.Number),
                                                   messages::PortCaption(entry.Number));
            item.SetTag(found + 1);
            item.SetChecked(entry.Number == remembered);
            item.SetHint(PortHint(entry));
            item.OnClick = [this](platform::Control& sender) { MICOM1Click(sender); };
            scan_.push_back({entry, result});
            itemNumbers_.push_back(entry.Number);
        } else if (entry.Kind == serial::PortKind::Usb &&
                   (result.State == serial::ProbeState::Refused ||
                    result.State == serial::ProbeState::HeldByOther)) {
            refused.emplace_back(entry, result);
        }
    }
    // A USB adapter that is there but refused is the commonest reason for an empty menu:
    // it is named, with the reason, below the ports (disabled, never a port item).
    for (const auto& [entry, result] : refused) {
        platform::MenuItem& item = c_.MCOM.Add("MIRefused" + std::to_string(++refusedItems_),
                                               RefusedCaption(entry, result));
        item.SetEnabled(false);
        item.SetHint(entry.Path);
        scan_.push_back({entry, result});
    }

    // The port that was ticked is opened again (not identified again).
    if (remembered >= 0) {
        serial.SetPort(static_cast<serial::sPorts>(remembered));
        serial.SetActive(true);
    }

    // From now on a port failure ends the operation in progress.
    serial.OnError = [this](serial::TSerial& sender) { link_.Serial1Error(sender); };
    serial.SetNotifyErrors(serial::neEvent);
}

void PortScan::MICOM1Click(platform::Control& sender) {
    Connect(PortNumberOf(static_cast<platform::MenuItem&>(sender)));
}

ConnectOutcome PortScan::Connect(int n) {
    serial::TSerial& serial = Serial1();
    c_.Status.SetSimpleText(std::string(texts::Suche1));
    lastConnect_ = {ConnectOutcome::Kind::NotOpened};
    for (int i = FirstPortIndex; i < c_.MCOM.Count(); ++i)
        c_.MCOM.Item(i).SetChecked(false);
    // The module controls belong to a module that answered on the port now chosen: until
    // this one has, nothing may be written to whatever it is.
    SetModuleControls(false);

    if (line_) {
        LinkPort* line = line_(n);
        if (platform::MenuItem* item = ItemOfPort(n)) item->SetChecked(true);
        if (line == nullptr) return lastConnect_;
        link_.AttachPort(*line);
    } else {
        // Closes and opens again, also the port that is open: a failed open ends the connect
        // here, through the port's error handler.
        serial.SetPort(static_cast<serial::sPorts>(n));
        serial.SetActive(true);
        if (platform::MenuItem* item = ItemOfPort(n)) item->SetChecked(true);
        if (!serial.Active()) return lastConnect_;

        // DTR off, RTS on.
        serial.SetSignal(1, false);
        serial.SetSignal(0, true);
    }

    lastConnect_ = {ConnectOutcome::Kind::NoAnswer};
    std::optional<IdentifyReply> reply = link_.Identify();
    // A module that a write left in the middle of a slot (a program that was stopped, a
    // line that dropped) took the identify as one more sample byte: the end marker gets
    // it out of the slot, and it is asked once more. A module that is idle never sees the
    // 0, and a port where nothing answers it is not asked again.
    if (!reply && link_.EndPendingSlot()) reply = link_.Identify();
    if (!reply) {
        c_.Status.SetSimpleText(std::string(texts::Modul1));
        core::ShowDialog(dialogs_, texts::Modul1, platform::MsgDlgType::Error);
        return lastConnect_;
    }
    lastConnect_ = {ConnectOutcome::Kind::Refused, reply->ReportedMemory, reply->PageSize};
    if (!IdentifyReplyUsable(*reply)) {
        const std::string text = RefusedSizesText(lastConnect_);
        c_.Status.SetSimpleText(text);
        core::ShowDialog(dialogs_, text, platform::MsgDlgType::Error);
        return lastConnect_;
    }
    SetModuleControls(true);
    state_.MemorySize = reply->MemorySize;
    state_.PageSize = reply->PageSize;
    lastConnect_.Result = ConnectOutcome::Kind::Connected;
    c_.Status.SetSimpleText(std::string(texts::Modul2));
    return lastConnect_;
}

std::string RefusedSizesText(const ConnectOutcome& outcome) {
    return messages::RefusedSizes(outcome.MemorySize, outcome.PageSize);
}

void PortScan::SetModuleControls(bool enabled) {
    for (platform::Control* control : c_.ModuleButtons)
        control->SetEnabled(enabled);
    c_.A2Test.SetEnabled(enabled && !state_.Slots[core::SlotA1].Momentary);
    c_.B2Test.SetEnabled(enabled && !state_.Slots[core::SlotB1].Momentary);
    for (platform::MenuItem* item : c_.ModuleMenuItems)
        item->SetEnabled(enabled);
}

void PortScan::Neusuchen1Click(platform::Control&) {
    app_.SetCursor(platform::Cursor::HourGlass);
    // The cursor comes back whichever way the scan ends.
    struct RestoreCursor {
        platform::Application& app;
        ~RestoreCursor() { app.SetCursor(platform::Cursor::Default); }
    } restore{app_};
    c_.Status.SetSimpleText(std::string(texts::Suche2));
    ScanPorts();
    c_.Status.SetSimpleText(std::string(texts::Ok1));
}

}  // namespace linklayer
