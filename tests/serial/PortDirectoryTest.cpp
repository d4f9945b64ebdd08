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
    void Device(const std::string& name) { std::ofstream(Machine.Root.Path + "/dev/" + name); }
    void Link(const std::string& name, const std::string& target) {
        fs::create_symlink(target, Machine.Root.Path + "/run/" + name);
    }
    std::vector<std::string> Names() {
        std::vector<std::string> names;
        for (const auto& e : Machine.Directory.Present())
            names.push_back(fs::path(e.Path).filename().string());
        return names;
    }
    FakeMachine Machine;
};

TEST_F(DirectoryFixture, UsbFirstThenVirtualPortsThenTheRestInNumericOrder) {
    for (const char* name : {"ttyS10", "ttyS2", "ttyUSB10", "ttyUSB2", "ttyACM0", "rfcomm0",
                             "ttyAMA0", "tty1", "ttyUSBx", "console"})
        Device(name);
    Link("b-module", "/dev/null");
    Link("a-module", "/dev/null");
    Link("not-a-device", "/etc/hostname");
    Machine.Directory.Refresh();
    EXPECT_EQ(Names(),
              (std::vector<std::string>{"ttyUSB2", "ttyUSB10", "ttyACM0", "a-module", "b-module",
                                        "ttyS2", "ttyS10", "ttyAMA0", "rfcomm0"}));
    EXPECT_EQ(Machine.Directory.PathFor(1), Machine.Root.Path + "/dev/ttyUSB2");
    EXPECT_EQ(Machine.Directory.Find(4)->Kind, PortKind::Virtual);
    EXPECT_EQ(Machine.Directory.PathFor(10), "");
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

TEST_F(DirectoryFixture, UsbAdaptersAreDescribedFromSysfs) {
    Device("ttyUSB0");
    Device("ttyACM0");
    const std::string usb = Machine.Root.Path + "/sys/devices/usb1/1-1";
    fs::create_directories(usb + "/1-1:1.0/ttyUSB0");
    for (auto [file, text] : {std::pair{"idVendor", "0403\n"},
                              {"idProduct", "6001\n"},
                              {"product", "FT232R USB UART\n"},
                              {"manufacturer", "FTDI\n"},
                              {"serial", "A50285BI\n"}})
        std::ofstream(usb + "/" + file) << text;
    fs::create_directories(Machine.Root.Path + "/sys/ttyUSB0");
    fs::create_symlink(usb + "/1-1:1.0/ttyUSB0", Machine.Root.Path + "/sys/ttyUSB0/device");
    Machine.Directory.Refresh();
    const PortEntry* entry = Machine.Directory.Find(1);
    ASSERT_NE(entry, nullptr);
    ASSERT_TRUE(entry->Usb.has_value());
    EXPECT_EQ(entry->Usb->Product, "FT232R USB UART");
    EXPECT_EQ(entry->Usb->Manufacturer, "FTDI");
    EXPECT_EQ(entry->Usb->VendorProduct, "0403:6001");
    EXPECT_EQ(entry->Usb->SerialNumber, "A50285BI");
    // No sysfs entry: a USB port all the same, without a description.
    EXPECT_EQ(Machine.Directory.Find(2)->Kind, PortKind::Usb);
    EXPECT_FALSE(Machine.Directory.Find(2)->Usb.has_value());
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
