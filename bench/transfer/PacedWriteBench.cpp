// What writing a slot of nearly 1 MiB costs the program on the port: write() calls and the program's
// CPU, through the window model and the real serial component against the virtual module.
// A USB adapter sends every write() as its own packet (cdc-acm: one URB per call), so the
// count of calls is what the adapter sees.
// - BM_SlotWrite/0: unpaced, for the count of write() calls (seconds).
// - BM_SlotWrite/1: the module paced at the line rate (57600 baud: about 182 s), for the
//   program's CPU while it waits on the line.
// writes_per_mib: write() calls on the port per MiB written; bytes_per_write the mean run;
// prog_cpu_pct: the program's CPU time (the module's thread left out, see
// ../link/ModuleBenchRig.h) in per cent of one core over the write's wall time; ok is 1
// when the module holds the slot whole.
//
// Run: ninja -C build transfer_paced_write_bench &&
//      build/bench/transfer/transfer_paced_write_bench

#include <benchmark/benchmark.h>

#include <atomic>
#include <fstream>

#include "../link/ModuleBenchRig.h"

namespace {

using benchrig::ModuleBenchRig;

// Counts the program's write() calls and the bytes they handed over.
class CountingSysCalls : public serial::SysCalls {
public:
    ssize_t Write(int fd, const void* buffer, size_t count) override {
        const ssize_t n = serial::SysCalls::Write(fd, buffer, count);
        ++Calls;
        if (n > 0) Bytes += n;
        return n;
    }
    std::atomic<long long> Calls{0};
    std::atomic<long long> Bytes{0};
};

void BM_SlotWrite(benchmark::State& state) {
    const bool paced = state.range(0) != 0;
    ModuleBenchRig rig;
    CountingSysCalls sys;
    sim::RunnerOptions options;
    options.Paced = paced;
    options.RecordReceived = false;
    if (auto error = rig.StartModule(options); !error.empty()) {
        state.SkipWithError(error.c_str());
        return;
    }
    rig.StartWindow(&sys);
    // Slot A1 nearly fills the module's memory: the three empty slots keep a page each.
    constexpr std::size_t Samples = (1u << 20) - 4 * 4096 - 1;
    std::vector<std::uint8_t> data(Samples);
    for (std::size_t i = 0; i < Samples; ++i)
        data[i] = static_cast<std::uint8_t>(1 + (i * 7 + i / 251) % 254);
    const std::string path = rig.machine.Root.Path + "/a1.raw";
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(Samples));
    rig.Dialogs.OpenAnswers.push_back(path);
    rig.UserClick(*rig.Form->Slot[1].Phase1);
    if (auto error = rig.Connect(); !error.empty()) {
        state.SkipWithError(error.c_str());
        return;
    }
    double wall = 0;
    double cpu = 0;
    long long calls = 0;
    long long bytes = 0;
    bool ok = true;
    for (auto _ : state) {
        const long long calls0 = sys.Calls;
        const long long bytes0 = sys.Bytes;
        const double cpu0 = rig.ProgramCpu();
        const double t0 = benchrig::Seconds(CLOCK_MONOTONIC);
        rig.UserClick(rig.Form->DownLoad);
        wall += benchrig::Seconds(CLOCK_MONOTONIC) - t0;
        cpu += rig.ProgramCpu() - cpu0;
        calls += sys.Calls - calls0;
        bytes += sys.Bytes - bytes0;
        ok = ok && rig.Dialogs.Shown.empty() && rig.Form->Status.SimpleText() == core::texts::Ok1 &&
             rig.Runners[0]->WithModule(
                 [](sim::Module& m) { return m.Directory()[0].Length == Samples + 1; });
    }
    const double mib = static_cast<double>(bytes) / (1 << 20);
    state.counters["writes_per_mib"] = mib > 0 ? static_cast<double>(calls) / mib : 0;
    state.counters["bytes_per_write"] =
        calls > 0 ? static_cast<double>(bytes) / static_cast<double>(calls) : 0;
    state.counters["prog_cpu_pct"] = wall > 0 ? 100.0 * cpu / wall : 0;
    state.counters["write_s"] = benchmark::Counter(wall, benchmark::Counter::kAvgIterations);
    state.counters["ok"] = ok ? 1 : 0;
    if (!rig.Dialogs.Shown.empty()) state.SkipWithError(rig.Dialogs.Shown[0].Text.c_str());
}
BENCHMARK(BM_SlotWrite)->Arg(0)->Arg(1)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
