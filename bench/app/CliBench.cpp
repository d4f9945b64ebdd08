// brioprog-cli against the virtual module on a pty, unpaced: `write` of four slots that
// fill a 1 MiB module, against `write --verify` of the same slots. The verify should add
// about the time of a read, not more. Each run uses a fresh module; the CLI runs in-process
// (RunCli), its output discarded.
//
// Run: ninja -C build-cli cli_bench && build-cli/bench/app/cli_bench

#include <benchmark/benchmark.h>

#include <fstream>
#include <sstream>

#include "../../tests/serial/SerialTestSupport.h"
#include "app/Cli.h"
#include "sim/PtyRunner.h"

namespace {

// 258046 sample bytes and the end marker take 63 pages of 4096: four slots fill 1 MiB.
constexpr std::size_t SlotBytes = 258046;

void RunWrite(benchmark::State& state, bool verify) {
    serial::test::FakeMachine machine;
    std::vector<std::string> args = {"brioprog-cli", "write", "--port", "1"};
    if (verify) args.push_back("--verify");
    const char* names[] = {"--a1", "--a2", "--b1", "--b2"};
    for (int slot = 0; slot < 4; ++slot) {
        std::vector<char> bytes(SlotBytes);
        for (std::size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = static_cast<char>(1 + (37 * slot + static_cast<int>(i)) % 254);
        const std::string path = machine.Root.Path + "/s" + std::to_string(slot) + ".raw";
        std::ofstream(path, std::ios::binary).write(bytes.data(), std::ssize(bytes));
        args.push_back(names[slot]);
        args.push_back(path);
    }
    std::vector<const char*> argv;
    for (const std::string& a : args)
        argv.push_back(a.c_str());
    for (auto _ : state) {
        state.PauseTiming();
        sim::RunnerOptions options;
        options.Folder = machine.Root.Path + "/run";
        options.Name = "brio";
        options.RecordReceived = false;
        sim::PtyRunner runner(options);
        std::string error;
        if (!runner.Start(error)) {
            state.SkipWithError(error.c_str());
            return;
        }
        machine.Directory.Refresh();
        std::ostringstream out, err;
        app::CliEnvironment environment;
        environment.Ports = &machine.Directory;
        state.ResumeTiming();
        const int code =
            app::RunCli(static_cast<int>(argv.size()), argv.data(), out, err, environment);
        state.PauseTiming();
        if (code != app::ExitOk) {
            state.SkipWithError(("exit " + std::to_string(code) + ": " + err.str()).c_str());
            return;
        }
        runner.Stop();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * 4 * (SlotBytes + 1));
}

void BM_Write(benchmark::State& state) {
    RunWrite(state, false);
}
void BM_WriteVerify(benchmark::State& state) {
    RunWrite(state, true);
}
BENCHMARK(BM_Write)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_WriteVerify)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
