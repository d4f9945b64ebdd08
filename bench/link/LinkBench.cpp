// The COM menu against the virtual module on a pseudo-terminal, through the window model
// and the real serial component:
// - BM_IdentifyRoundTrip: a click on COM1 until the status bar says the module is
//   connected (the identify command and its six-byte answer); prog_cpu_ms is the
//   program's CPU time per click.
// - BM_PortScan/N: a click on "Hledat COM" with N modules published (0 and 8).
// - BM_WaitCpuSilentModule: a click on COM1 of a module that never answers, so the whole
//   click is the identify wait; prog_cpu_per_s is the program's CPU seconds per wall
//   second (it should sleep), module_cpu_per_s the module thread's, shown apart.
// The module runs in this process; its thread's CPU clock is taken off the process's (see
// ModuleBenchRig.h). A click on COM1 closes and opens the port again; lost_clicks counts
// the clicks whose line the module replaced under the program (it took the quick close and
// open for a program that died holding the port); they are left out of the times.
//
// Run: ninja -C build-bench link_bench && build-bench/bench/link/link_bench

#include <benchmark/benchmark.h>

#include "ModuleBenchRig.h"

namespace {

using benchrig::ModuleBenchRig;

void BM_IdentifyRoundTrip(benchmark::State& state) {
    ModuleBenchRig rig;
    if (auto error = rig.StartModule(); !error.empty()) {
        state.SkipWithError(error.c_str());
        return;
    }
    rig.StartWindow();
    ModuleBenchRig::TimedClick total;
    for (auto _ : state) {
        ModuleBenchRig::TimedClick click;
        if (auto error = rig.ClickCom1(core::texts::Modul2, click); !error.empty()) {
            state.SkipWithError(error.c_str());
            return;
        }
        state.SetIterationTime(click.Wall);
        total.Wall += click.Wall;
        total.ProgramCpu += click.ProgramCpu;
    }
    state.counters["prog_cpu_ms"] =
        benchmark::Counter(total.ProgramCpu * 1e3, benchmark::Counter::kAvgIterations);
    state.counters["lost_clicks"] = static_cast<double>(rig.LostClicks);
    if (!rig.Dialogs.Shown.empty()) state.SkipWithError(rig.Dialogs.Shown[0].Text.c_str());
}
BENCHMARK(BM_IdentifyRoundTrip)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_PortScan(benchmark::State& state) {
    const int modules = static_cast<int>(state.range(0));
    ModuleBenchRig rig;
    for (int i = 0; i < modules; ++i)
        if (auto error = rig.StartModule(); !error.empty()) {
            state.SkipWithError(error.c_str());
            return;
        }
    rig.StartWindow();
    for (auto _ : state) {
        rig.UserClick(*rig.Form->Neusuchen1);
        // Neusuchen1 and the separator, then one item per module.
        if (rig.Form->MCOM->Count() != 2 + modules) {
            state.SkipWithError("the scan did not list every module");
            break;
        }
    }
    if (!rig.Dialogs.Shown.empty()) state.SkipWithError(rig.Dialogs.Shown[0].Text.c_str());
}
BENCHMARK(BM_PortScan)->Arg(0)->Arg(8)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_WaitCpuSilentModule(benchmark::State& state) {
    ModuleBenchRig rig;
    sim::RunnerOptions options;
    options.Config.Faults.Mute = true;
    if (auto error = rig.StartModule(options); !error.empty()) {
        state.SkipWithError(error.c_str());
        return;
    }
    rig.StartWindow();
    ModuleBenchRig::TimedClick total;
    double moduleCpu = 0;
    for (auto _ : state) {
        ModuleBenchRig::TimedClick click;
        const double module0 = rig.ModuleCpu();
        if (auto error = rig.ClickCom1(core::texts::Modul1, click); !error.empty()) {
            state.SkipWithError(error.c_str());
            return;
        }
        moduleCpu += rig.ModuleCpu() - module0;
        state.SetIterationTime(click.Wall);
        total.Wall += click.Wall;
        total.ProgramCpu += click.ProgramCpu;
    }
    state.counters["prog_cpu_per_s"] = total.ProgramCpu / total.Wall;
    state.counters["module_cpu_per_s"] = moduleCpu / total.Wall;
    state.counters["lost_clicks"] = static_cast<double>(rig.LostClicks);
}
BENCHMARK(BM_WaitCpuSilentModule)->Iterations(6)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
