#pragma once
// The whole program against the virtual module for the benchmarks: a window model on the
// headless application with its real serial component, and modules on pseudo-terminals
// published in a private folder, so the window's port scan finds them as COM1, COM2, ...
//
// The module runs in this process, on a thread of its runner. To tell the program's work
// from the module's, the rig notes the thread each runner starts (the one that appears in
// /proc/self/task while Start runs) and reads that thread's own CPU clock and I/O
// counters: the program's CPU time is the process's minus the module threads', and the
// bytes that crossed the line are what the module thread read from and wrote to its
// pseudo-terminal.

#include <dirent.h>
#include <sys/types.h>
#include <time.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/MessageTexts.h"
#include "platform/HeadlessApplication.h"
#include "platform/ScriptedDialogs.h"
#include "platform/SilentAbort.h"
#include "sim/PtyRunner.h"
#include "tests/serial/SerialTestSupport.h"
#include "ui/Main.h"

namespace benchrig {

inline std::set<pid_t> Threads() {
    std::set<pid_t> tids;
    if (DIR* dir = ::opendir("/proc/self/task")) {
        while (dirent* entry = ::readdir(dir))
            if (entry->d_name[0] != '.') tids.insert(static_cast<pid_t>(std::stol(entry->d_name)));
        ::closedir(dir);
    }
    return tids;
}

inline double Seconds(clockid_t clock) {
    timespec t{};
    if (::clock_gettime(clock, &t) != 0) return 0;
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// The CPU clock of another thread of this process, as the kernel numbers it (what
// pthread_getcpuclockid hands out): the thread id, inverted and shifted, with the
// per-thread and scheduler-time bits.
inline clockid_t ThreadCpuClock(pid_t tid) {
    return static_cast<clockid_t>((~static_cast<unsigned>(tid) << 3) | 6u);
}

struct ThreadIo {
    long long Read = 0;     // rchar: bytes taken by read calls
    long long Written = 0;  // wchar: bytes handed to write calls
};

inline ThreadIo IoOf(pid_t tid) {
    ThreadIo io;
    std::ifstream in("/proc/self/task/" + std::to_string(tid) + "/io");
    std::string key;
    long long value = 0;
    while (in >> key >> value) {
        if (key == "rchar:") io.Read = value;
        if (key == "wchar:") io.Written = value;
    }
    return io;
}

// A field of /proc/self/status in KiB (VmRSS, VmHWM), or -1.
inline long StatusKiB(const std::string& field) {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(field + ":", 0) == 0) return std::stol(line.substr(field.size() + 1));
    return -1;
}

// Sets VmHWM back to the present VmRSS; false where the kernel does not offer it.
inline bool ResetPeakRss() {
    std::ofstream out("/proc/self/clear_refs");
    out << "5";
    out.flush();
    return static_cast<bool>(out);
}

class ModuleBenchRig {
public:
    // Starts one more module with these options; empty error on success.
    std::string StartModule(sim::RunnerOptions options = {}) {
        options.Folder = machine.Root.Path + "/run";
        options.Name = "brio" + std::to_string(Runners.size());
        auto runner = std::make_unique<sim::PtyRunner>(std::move(options));
        const std::set<pid_t> before = Threads();
        std::string error;
        if (!runner->Start(error)) return error.empty() ? "module did not start" : error;
        for (pid_t tid : Threads())
            if (!before.count(tid)) ModuleThreads.push_back(tid);
        Runners.push_back(std::move(runner));
        machine.Directory.Refresh();
        return {};
    }
    // `sys`: the seam the window's serial component calls the kernel through.
    void StartWindow(serial::SysCalls* sys = nullptr) {
        ui::MainFormHooks hooks;
        hooks.Ports = &machine.Directory;
        hooks.Sys = sys;
        Form = std::make_unique<ui::TMainForm>(App, Dialogs, hooks);
    }
    platform::MenuItem* PortItem(const std::string& caption) const {
        for (int i = 2; i < Form->MCOM->Count(); ++i)
            if (Form->MCOM->Item(i).Caption() == caption) return &Form->MCOM->Item(i);
        return nullptr;
    }
    // What the user does enters through a dispatch point.
    template <class Control>
    void UserClick(Control& control) {
        platform::Dispatch([&] { control.Click(); });
    }
    // Connects to COM1; empty error on success.
    std::string Connect() {
        platform::MenuItem* com1 = PortItem("COM1");
        if (!com1) return "no COM1 in the menu";
        UserClick(*com1);
        if (Form->Status.SimpleText() != core::texts::Modul2)
            return "identify failed: " + std::string(Form->Status.SimpleText());
        return {};
    }

    // A click on COM1 that ends with `expected` in the status bar, timed in wall and
    // program CPU seconds. A click whose line the module replaced under it (the status
    // stays at the search text and the runner has made a fresh terminal) is not timed: the
    // rig waits for the fresh line, scans again and clicks once more, and counts it in
    // LostClicks. Any other outcome is an error.
    struct TimedClick {
        double Wall = 0;
        double ProgramCpu = 0;
    };
    std::string ClickCom1(std::string_view expected, TimedClick& timed) {
        for (int attempt = 0; attempt < 20; ++attempt) {
            platform::MenuItem* com1 = PortItem("COM1");
            if (!com1) return "no COM1 in the menu";
            const int lines = Runners[0]->LinesMade();
            const double cpu0 = ProgramCpu();
            const double t0 = Seconds(CLOCK_MONOTONIC);
            UserClick(*com1);
            const double wall = Seconds(CLOCK_MONOTONIC) - t0;
            const double cpu = ProgramCpu() - cpu0;
            const std::string status(Form->Status.SimpleText());
            if (status == expected) {
                timed.Wall += wall;
                timed.ProgramCpu += cpu;
                return {};
            }
            if (status != core::texts::Suche1 ||
                !Runners[0]->WaitForLines(lines + 1, std::chrono::seconds(5)))
                return "COM1 click ended with \"" + status + "\"";
            ++LostClicks;
            UserClick(*Form->Neusuchen1);
        }
        return "COM1 lost its line 20 times in a row";
    }

    // CPU seconds of the module threads, and of the rest of the process (the program: UI
    // thread and the serial component's event thread).
    double ModuleCpu() const {
        double sum = 0;
        for (pid_t tid : ModuleThreads)
            sum += Seconds(ThreadCpuClock(tid));
        return sum;
    }
    double ProgramCpu() const { return Seconds(CLOCK_PROCESS_CPUTIME_ID) - ModuleCpu(); }
    // Bytes the first module read from its line (sent by the program) and wrote to it.
    ThreadIo LineBytes() const {
        return ModuleThreads.empty() ? ThreadIo{} : IoOf(ModuleThreads[0]);
    }

    serial::test::FakeMachine machine;
    std::vector<std::unique_ptr<sim::PtyRunner>> Runners;
    std::vector<pid_t> ModuleThreads;
    platform::HeadlessApplication App;
    platform::ScriptedDialogs Dialogs;
    long LostClicks = 0;
    // Last, so the window closes its port before the modules go.
    std::unique_ptr<ui::TMainForm> Form;
};

}  // namespace benchrig
