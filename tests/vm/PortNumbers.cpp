// vm-port-numbers: the COM number of an adapter plugged in again, in one process, with the
// port directory the window and brioprog-cli number their ports with. The FTDI is pulled
// while we hold its tty open, so the kernel brings it back under a new name (ttyUSB1); the
// rescan must give it its old number, known by its /dev/serial/by-id link. It asks the host
// for the unplug and the replug as tests/vm/guest-init.sh does ("@@vm unplug", "@@vm plug"
// on the console) and prints one line: "ok ..." or "FAIL why". Exit status 0 or 1.

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include "serial/PortDirectory.h"

namespace {

namespace fs = std::filesystem;

bool WaitFor(const std::function<bool()>& done, std::chrono::seconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

int Fail(const std::string& why) {
    std::printf("FAIL %s\n", why.c_str());
    return 1;
}

// The by-id link that leads to the device, empty when there is none (yet).
std::string ByIdOf(const std::string& device) {
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator("/dev/serial/by-id", ec)) {
        std::error_code linkError;
        if (fs::canonical(entry.path(), linkError) == device && !linkError)
            return entry.path().string();
    }
    return "";
}

}  // namespace

int main() {
    const std::string before = "/dev/ttyUSB0";
    const std::string after = "/dev/ttyUSB1";
    serial::PortDirectory ports;
    ports.Refresh();
    const int number = ports.NumberFor(before);
    const serial::PortEntry* entry = ports.Find(number);
    if (entry == nullptr || !entry->Present || !entry->Usb || entry->Usb->ById.empty())
        return Fail(before + " is not listed as a USB adapter with a by-id link");

    const int held = ::open(before.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (held < 0) return Fail("cannot open " + before);
    std::puts("@@vm unplug");
    std::fflush(stdout);
    if (!WaitFor([] { return !fs::exists("/sys/class/tty/ttyUSB0"); }, std::chrono::seconds(10)))
        return Fail("the adapter did not go away");
    std::puts("@@vm plug");
    std::fflush(stdout);
    if (!WaitFor([&] { return !ByIdOf(after).empty(); }, std::chrono::seconds(20)))
        return Fail("no " + after + " with a by-id link after the replug");

    ports.Refresh();
    entry = ports.Find(number);
    const bool same = entry != nullptr && entry->Present && entry->Path == after;
    int other = 0;
    for (const serial::PortEntry& e : ports.Present())
        if (e.Path == after && e.Number != number) other = e.Number;
    ::close(held);
    if (!same || other != 0)
        return Fail(after + " got COM" + std::to_string(other) + ", COM" + std::to_string(number) +
                    " names " + (entry ? entry->Path : std::string("nothing")));
    std::printf("ok %s came back as %s, still COM%d\n", before.c_str(), after.c_str(), number);
    return 0;
}
