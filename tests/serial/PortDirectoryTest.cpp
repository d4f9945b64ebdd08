// Port numbering on a fake /dev, sysfs and virtual-module folder.

#include "serial/PortDirectory.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "SerialTestSupport.h"

namespace serial::test {
namespace {

namespace fs = std::filesystem;

class DirectoryFixture : public ::testing::Test {
protected:
    void Device(const std::string& name) { Machine.Tty(name); }
    void Link(const std::string& name, const std::string& target) {
        fs::create_symlink(target, Machine.Root.Path + "/run/" + name);
    }
    // A USB device in the fake sysfs with the tty below its interface.
    void UsbDevice(const std::string& tty, const std::string& port,
                   std::vector<std::pair<const char*, const char*>> files) {
        const std::string usb = Machine.Root.Path + "/sys/devices/usb1/" + port;
        fs::create_directories(usb + "/" + port + ":1.0/" + tty);
        for (auto [file, text] : files)
            std::ofstream(usb + "/" + file) << text << "\n";
        fs::create_directories(Machine.Root.Path + "/sys/" + tty);
        fs::create_symlink(usb + "/" + port + ":1.0/" + tty,
                           Machine.Root.Path + "/sys/" + tty + "/device");
        std::ofstream(Machine.Root.Path + "/dev/" + tty);
    }
    std::vector<std::string> Names() {
        std::vector<std::string> names;
        for (const auto& e : Machine.Directory.Present())
            names.push_back(fs::path(e.Path).filename().string());
        return names;
    }
    FakeMachine Machine;
};

TEST_F(DirectoryFixture, EveryHardwareTtyWhateverItsNameUsbFirstThenVirtualThenTheRest) {
    for (const char* name :
         {"ttyS10", "ttyS2", "ttyUSB10", "ttyUSB2", "ttyACM0", "ttyAMA0", "ttyGS0"})
        Device(name);
    // Adapters whose makers' drivers name their devices otherwise.
    UsbDevice("ttyXRUSB0", "1-2", {{"idVendor", "04e2"}, {"idProduct", "1410"}});
    UsbDevice("ttyCH343USB0", "1-3", {{"idVendor", "1a86"}, {"idProduct", "55d3"}});
    // Ttys without hardware stay out: consoles, ptys, a line without a UART, a sysfs
    // entry without a node in /dev. A bound Bluetooth line has no device link but counts.
    Machine.Tty("tty1", "", false);
    Machine.Tty("console", "", false);
    Machine.Tty("rfcomm0", "", false);
    Device("ttyS3");
    std::ofstream(Machine.Root.Path + "/sys/ttyS3/type") << "0\n";
    std::ofstream(Machine.Root.Path + "/sys/ttyS2/type") << "4\n";
    fs::create_directories(Machine.Root.Path + "/sys/ttyUSB5/device");
    Link("b-module", "/dev/null");
    Link("a-module", "/dev/null");
    Link("not-a-device", "/etc/hostname");
    Machine.Directory.Refresh();
    EXPECT_EQ(Names(), (std::vector<std::string>{"ttyUSB2", "ttyUSB10", "ttyACM0", "ttyCH343USB0",
                                                 "ttyXRUSB0", "a-module", "b-module", "ttyS2",
                                                 "ttyS10", "ttyAMA0", "rfcomm0", "ttyGS0"}));
    EXPECT_EQ(Machine.Directory.PathFor(1), Machine.Root.Path + "/dev/ttyUSB2");
    EXPECT_EQ(Machine.Directory.Find(4)->Kind, PortKind::Usb);
    EXPECT_EQ(Machine.Directory.Find(5)->Usb->VendorProduct, "04e2:1410");
    EXPECT_EQ(Machine.Directory.Find(6)->Kind, PortKind::Virtual);
    EXPECT_EQ(Machine.Directory.Find(12)->Kind, PortKind::Other);
    EXPECT_EQ(Machine.Directory.PathFor(13), "");
    EXPECT_EQ(Machine.Directory.PathFor(0), "");
}

TEST_F(DirectoryFixture, ANumberNamesTheSameDeviceForTheWholeRun) {
    Device("ttyS0");
    Device("ttyUSB1");
    Machine.Directory.Refresh();
    ASSERT_EQ(Names(), (std::vector<std::string>{"ttyUSB1", "ttyS0"}));
    // A new adapter is plugged in before the old one, and the old one is pulled.
    Device("ttyUSB0");
    fs::remove(Machine.Root.Path + "/dev/ttyUSB1");
    fs::remove_all(Machine.Root.Path + "/sys/ttyUSB1");
    Machine.Directory.Refresh();
    EXPECT_EQ(Machine.Directory.PathFor(1), Machine.Root.Path + "/dev/ttyUSB1");
    EXPECT_FALSE(Machine.Directory.Find(1)->Present);
    EXPECT_EQ(Machine.Directory.PathFor(2), Machine.Root.Path + "/dev/ttyS0");
    EXPECT_EQ(Machine.Directory.PathFor(3), Machine.Root.Path + "/dev/ttyUSB0");
    EXPECT_EQ(Names(), (std::vector<std::string>{"ttyS0", "ttyUSB0"}));
    // The old adapter comes back under its old number.
    Device("ttyUSB1");
    Machine.Directory.Refresh();
    EXPECT_TRUE(Machine.Directory.Find(1)->Present);
}

TEST_F(DirectoryFixture, UsbAdaptersAreDescribedFromSysfsWithTheirStableLink) {
    UsbDevice("ttyUSB0", "1-1",
              {{"idVendor", "0403"},
               {"idProduct", "6001"},
               {"product", "FT232R USB UART"},
               {"manufacturer", "FTDI"},
               {"serial", "A50285BI"}});
    Device("ttyACM0");
    const std::string byId = Machine.Root.Path + "/dev/serial/by-id";
    fs::create_directories(byId);
    fs::create_symlink("../../ttyUSB0", byId + "/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0");
    Machine.Directory.Refresh();
    const PortEntry* entry = Machine.Directory.Find(1);
    ASSERT_NE(entry, nullptr);
    ASSERT_TRUE(entry->Usb.has_value());
    EXPECT_EQ(entry->Usb->Product, "FT232R USB UART");
    EXPECT_EQ(entry->Usb->Manufacturer, "FTDI");
    EXPECT_EQ(entry->Usb->VendorProduct, "0403:6001");
    EXPECT_EQ(entry->Usb->SerialNumber, "A50285BI");
    EXPECT_EQ(entry->Usb->ById, byId + "/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0");
    // No USB device above it in sysfs: a USB port all the same, without a description.
    EXPECT_EQ(Machine.Directory.Find(2)->Kind, PortKind::Usb);
    EXPECT_FALSE(Machine.Directory.Find(2)->Usb.has_value());
}

// Unplugged while our descriptor was still open, an adapter comes back as ttyUSB1: its
// by-id link gives it its number back, and another adapter does not take it.
TEST_F(DirectoryFixture, ARepluggedAdapterKeepsItsNumberByItsStableLink) {
    const std::string byId = Machine.Root.Path + "/dev/serial/by-id";
    fs::create_directories(byId);
    const std::string link = byId + "/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0";
    UsbDevice("ttyUSB0", "1-1", {{"idVendor", "0403"}, {"idProduct", "6001"}});
    fs::create_symlink("../../ttyUSB0", link);
    Device("ttyS0");
    Machine.Directory.Refresh();
    ASSERT_EQ(Machine.Directory.PathFor(1), Machine.Root.Path + "/dev/ttyUSB0");

    // Unplugged: the link and the sysfs entry go; the old node stays held.
    fs::remove(link);
    fs::remove_all(Machine.Root.Path + "/sys/ttyUSB0");
    Machine.Directory.Refresh();
    EXPECT_EQ(Names(), std::vector<std::string>{"ttyS0"});

    // Plugged in again under a new name, and another adapter beside it.
    UsbDevice("ttyUSB1", "1-2", {{"idVendor", "0403"}, {"idProduct", "6001"}});
    fs::create_symlink("../../ttyUSB1", link);
    UsbDevice("ttyUSB2", "1-3", {{"idVendor", "1a86"}, {"idProduct", "7523"}});
    Machine.Directory.Refresh();
    EXPECT_EQ(Machine.Directory.PathFor(1), Machine.Root.Path + "/dev/ttyUSB1");
    ASSERT_NE(Machine.Directory.Find(1), nullptr);
    ASSERT_TRUE(Machine.Directory.Find(1)->Present);
    EXPECT_EQ(Machine.Directory.Find(1)->Usb->ById, link);
    EXPECT_EQ(Machine.Directory.PathFor(2), Machine.Root.Path + "/dev/ttyS0");
    EXPECT_EQ(Machine.Directory.PathFor(3), Machine.Root.Path + "/dev/ttyUSB2");
}

// The kernel console's line is no port for the module, and a Bluetooth port is marked as
// one whose open connects.
TEST_F(DirectoryFixture, TheConsoleLineIsLeftOutAndRfcommIsMarkedAsConnectingOnOpen) {
    Device("ttyS0");
    Device("ttyS1");
    Device("ttyUSB0");
    Machine.Tty("rfcomm0", "", false);
    fs::create_directories(Machine.Root.Path + "/sys/console");
    std::ofstream(Machine.Root.Path + "/sys/console/active") << "tty0 ttyS0\n";
    Machine.Directory.Refresh();
    EXPECT_EQ(Names(), (std::vector<std::string>{"ttyUSB0", "ttyS1", "rfcomm0"}));
    for (const PortEntry& e : Machine.Directory.Present())
        EXPECT_EQ(e.OpenConnects, fs::path(e.Path).filename() == "rfcomm0") << e.Path;
}

TEST_F(DirectoryFixture, ANamedPathGetsTheNumberOfItsDeviceOrANewOneOutsideTheList) {
    Pty pty;
    Machine.Tty("ttyUSB0", pty.SlavePath);
    Machine.Directory.Refresh();
    // The device the scan numbered, by its node, a link to it or the device itself.
    const std::string alias = Machine.Root.Path + "/my-adapter";
    fs::create_symlink(Machine.Root.Path + "/dev/ttyUSB0", alias);
    EXPECT_EQ(Machine.Directory.NumberFor(Machine.Root.Path + "/dev/ttyUSB0"), 1);
    EXPECT_EQ(Machine.Directory.NumberFor(alias), 1);
    EXPECT_EQ(Machine.Directory.NumberFor(pty.SlavePath), 1);
    // A pty the scan does not list: a number of its own, for the run, not in the list.
    Pty other;
    const std::string otherLink = Machine.Root.Path + "/socat-link";
    fs::create_symlink(other.SlavePath, otherLink);
    EXPECT_EQ(Machine.Directory.NumberFor(other.SlavePath), 2);
    EXPECT_EQ(Machine.Directory.NumberFor(otherLink), 2);
    EXPECT_EQ(Machine.Directory.PathFor(2), other.SlavePath);
    EXPECT_EQ(Names(), std::vector<std::string>{"ttyUSB0"});
    Machine.Directory.Refresh();
    EXPECT_EQ(Names(), std::vector<std::string>{"ttyUSB0"});
    EXPECT_EQ(Machine.Directory.NumberFor(Machine.Root.Path + "/nothing-here"), 0);
}

TEST_F(DirectoryFixture, VirtualFolderThatOthersCanWriteIsIgnored) {
    Link("module", "/dev/null");
    ::chmod((Machine.Root.Path + "/run").c_str(), 0777);
    Machine.Directory.Refresh();
    EXPECT_TRUE(Machine.Directory.Present().empty());
    ::chmod((Machine.Root.Path + "/run").c_str(), 0700);
    Machine.Directory.Refresh();
    EXPECT_EQ(Names(), std::vector<std::string>{"module"});
}

TEST(VirtualFolder, RuntimeDirOrTmpWithTheUserId) {
    const char* saved = std::getenv("XDG_RUNTIME_DIR");
    const std::string keep = saved != nullptr ? saved : "";
    ::setenv("XDG_RUNTIME_DIR", "/run/user/1234", 1);
    EXPECT_EQ(PortDirectory::DefaultVirtualDir(), "/run/user/1234/brioprog");
    ::unsetenv("XDG_RUNTIME_DIR");
    EXPECT_EQ(PortDirectory::DefaultVirtualDir(), "/tmp/brioprog-" + std::to_string(::getuid()));
    if (saved != nullptr) ::setenv("XDG_RUNTIME_DIR", keep.c_str(), 1);
}

}  // namespace
}  // namespace serial::test
