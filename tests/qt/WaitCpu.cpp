// Prints the CPU time this process spends while the program's window is shown and a wait
// of 3 s runs the way the module waits do: HandleMessage in a loop until a model timer of
// 3000 ms fires. Run on a display (scripts/idle_cpu.sh starts it under Xvfb).

#include <unistd.h>
#include <QApplication>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/ScriptedDialogs.h"
#include "platform/Timer.h"
#include "qt/MainWindow.h"
#include "qt/QtApplication.h"
#include "ui/Main.h"

namespace {

// utime + stime of this process in clock ticks (fields 14 and 15 of /proc/self/stat).
long CpuTicks() {
    std::ifstream stat("/proc/self/stat");
    std::string line;
    std::getline(stat, line);
    std::istringstream rest(line.substr(line.rfind(')') + 2));
    std::string field;
    long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && rest >> field; ++i) {
        if (i == 14) utime = std::stol(field);
        if (i == 15) stime = std::stol(field);
    }
    return utime + stime;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication qapp(argc, argv);
    qt::QtApplication app;
    platform::ScriptedDialogs dialogs;
    serial::PortDirectory noPorts{"/nonexistent/dev", "/nonexistent/sys", "/nonexistent/run"};
    ui::MainFormHooks hooks;
    hooks.Ports = &noPorts;
    ui::TMainForm form(app, dialogs, hooks);
    qt::MainWindow window(form, app);
    window.show();
    // Let the window come up and draw before measuring.
    const auto settle = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    while (std::chrono::steady_clock::now() < settle)
        app.ProcessMessages(), usleep(10000);

    bool fired = false;
    platform::Timer wait("Timer1", app, 3000);
    wait.OnTimer = [&](platform::Control&) { fired = true; };
    const long ticksBefore = CpuTicks();
    const auto start = std::chrono::steady_clock::now();
    long rounds = 0;
    while (!fired) {
        app.HandleMessage();
        ++rounds;
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double cpu = double(CpuTicks() - ticksBefore) / double(sysconf(_SC_CLK_TCK));
    std::printf("wait %.3f s, CPU %.3f s (%.2f %%), HandleMessage rounds %ld\n", seconds, cpu,
                100.0 * cpu / seconds, rounds);
    return 0;
}
