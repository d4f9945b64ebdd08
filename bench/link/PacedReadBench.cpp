// The program's CPU while it reads a 1 MiB slot (less the end marker's byte) back from a module
// paced at the real line rate (57600 baud, about 182 s of line time): "Nahrát vše" through the
// window model and the real serial component, against the virtual module on a pseudo-terminal.
// - BM_PacedRead/1048575/0: the module's bytes reach the port one by one, as an on-board
//   UART delivers them;
// - BM_PacedRead/1048575/1: in 1 ms packets, as a USB adapter in low-latency mode (an FTDI
//   chip with its latency timer at 1 ms) delivers them.
// prog_cpu_pct is the program's CPU time (UI thread and event thread, the module's thread
// left out, see ModuleBenchRig.h) in per cent of one core over the read's wall time;
// identical is 1 when the slot read back holds exactly the module's bytes.
//
// Run: ninja -C build link_paced_bench && build/bench/link/link_paced_bench

#include <benchmark/benchmark.h>

#include <algorithm>

#include "ModuleBenchRig.h"

namespace {

using benchrig::ModuleBenchRig;

void BM_PacedRead(benchmark::State& state) {
    const auto length = static_cast<std::uint32_t>(state.range(0));
    ModuleBenchRig rig;
    sim::RunnerOptions options;
    options.Paced = true;
    options.RecordReceived = false;
    if (state.range(1) != 0) options.PacketTime = std::chrono::milliseconds(1);
    if (auto error = rig.StartModule(options); !error.empty()) {
        state.SkipWithError(error.c_str());
        return;
    }
    // Slot A1 holds `length` sample bytes (1..254) and its end marker.
    std::vector<std::uint8_t> expected(length);
    for (std::uint32_t i = 0; i < length; ++i)
        expected[i] = static_cast<std::uint8_t>(1 + (i * 7 + i / 251) % 254);
    const bool fits = rig.Runners[0]->WithModule([&](sim::Module& m) {
        if (m.Flash().size() <= length) return false;
        m.Directory()[0] = {0, length, 0};
        std::copy(expected.begin(), expected.end(), m.Flash().begin());
        m.Flash()[length] = 0;
        return true;
    });
    if (!fits) {
        state.SkipWithError("the slot does not fit the module's memory");
        return;
    }
    rig.StartWindow();
    if (auto error = rig.Connect(); !error.empty()) {
        state.SkipWithError(error.c_str());
        return;
    }
    double wall = 0;
    double cpu = 0;
    bool identical = true;
    for (auto _ : state) {
        const double cpu0 = rig.ProgramCpu();
        const double t0 = benchrig::Seconds(CLOCK_MONOTONIC);
        rig.UserClick(*rig.Form->MIUploadall);
        wall += benchrig::Seconds(CLOCK_MONOTONIC) - t0;
        cpu += rig.ProgramCpu() - cpu0;
        const core::ByteBuffer& got = rig.Form->State().SampleData[core::SlotA1];
        identical = identical && got.size() >= length &&
                    std::equal(expected.begin(), expected.end(), got.begin());
    }
    state.counters["prog_cpu_pct"] = wall > 0 ? 100.0 * cpu / wall : 0;
    state.counters["read_s"] = benchmark::Counter(wall, benchmark::Counter::kAvgIterations);
    state.counters["identical"] = identical ? 1 : 0;
    if (!rig.Dialogs.Shown.empty()) state.SkipWithError(rig.Dialogs.Shown[0].Text.c_str());
    if (!identical) state.SkipWithError("the slot read back differs from the module's");
}
BENCHMARK(BM_PacedRead)
    ->Args({(1 << 20) - 1, 0})
    ->Args({(1 << 20) - 1, 1})
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
