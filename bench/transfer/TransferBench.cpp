// Writing all four slots into the virtual module on a pseudo-terminal and reading them
// back, through the window model and the real serial component. The slots are loaded from
// raw files through their pop-ups, as a user does.
// - BM_RoundTripFullMemory: four slots that fill a 1 MiB module, unpaced. write_x_line and
//   read_x_line: how many times faster than the line each way (the image's bytes at 57600
//   baud, 10 bits a byte: 1 MiB takes 182 s); *_cpu_pct: the program's CPU time as a
//   percentage of one core, module_cpu_pct the module thread's. Also the program's peak memory
//   during the round trip: VmHWM is reset (clear_refs) after the slots are loaded and connected, so
//   peak_growth_kib is what the round trip added; module_kib is what starting the module cost the
//   process (its flash copy, touched at once), which is part of rss_before_kib and not of the
//   growth (the module keeps no record of received bytes here, and its line queues stay small since
//   the program waits at every check point). slot_buffers_kib: the capacity of the four slot
//   buffers after the read.
// - BM_RoundTripPaced: four 8 KiB slots with the module pacing both directions at the
//   line rate. *_line_ratio: time over the pure line time of every byte that crossed the
//   line either way (the module thread's read and write counts); write_cpu_pct: the
//   program's CPU time during the write as a percentage of one core.
// The module runs in this process; its thread's CPU clock is taken off the process's (see
// ../link/ModuleBenchRig.h).
//
// Run: ninja -C build-bench transfer_bench && build-bench/bench/transfer/transfer_bench
// (about half a minute; each benchmark runs once).

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <array>
#include <fstream>

#include "../link/ModuleBenchRig.h"

namespace {

using benchrig::ModuleBenchRig;
using benchrig::Seconds;
using benchrig::StatusKiB;

constexpr double ByteSeconds = 1e-9 * static_cast<double>(sim::PtyRunner::ByteTime.count());

std::vector<std::uint8_t> Ramp(std::size_t count, int start) {
    std::vector<std::uint8_t> v(count);
    for (std::size_t i = 0; i < count; ++i)
        v[i] = static_cast<std::uint8_t>(1 + (start + static_cast<int>(i)) % 254);
    return v;
}

struct TransferRig : ModuleBenchRig {
    // Sample bytes per slot; each takes one more, its end marker, in the module.
    using SlotSizes = std::array<std::size_t, 4>;

    // Loads the slots from raw files through their pop-ups.
    std::string LoadFourSlots(const SlotSizes& sizes) {
        for (int slot = 1; slot <= 4; ++slot) {
            const std::size_t bytes = sizes[static_cast<std::size_t>(slot - 1)];
            const auto data = Ramp(bytes, 37 * slot);
            const std::string path = machine.Root.Path + "/slot" + std::to_string(slot) + ".raw";
            std::ofstream(path, std::ios::binary)
                .write(reinterpret_cast<const char*>(data.data()),
                       static_cast<std::streamsize>(data.size()));
            Dialogs.OpenAnswers.push_back(path);
            UserClick(*Form->Slot[slot].Phase1);
            if (!Dialogs.Shown.empty()) return "loading: " + Dialogs.Shown[0].Text;
            if (Form->State().Slots[slot].TotalLen != static_cast<std::int32_t>(bytes + 1))
                return "slot " + std::to_string(slot) + " loaded with another length";
        }
        return {};
    }
    // The click on the write button; empty error when every slot went in whole.
    std::string Write(const SlotSizes& sizes) {
        UserClick(Form->DownLoad);
        if (!Dialogs.Shown.empty()) return "write: " + Dialogs.Shown[0].Text;
        for (int slot = 1; slot <= 4; ++slot)
            if (Entry(slot).Length != sizes[static_cast<std::size_t>(slot - 1)] + 1)
                return "slot " + std::to_string(slot) + " written with another length";
        return {};
    }
    void ClearSlots() {
        for (int slot = 1; slot <= 4; ++slot)
            UserClick(*Form->Slot[slot].Clear);
    }
    // "Read all"; empty error when every slot came back as the module holds it.
    std::string ReadAll(const SlotSizes& sizes) {
        UserClick(*Form->MIUploadall);
        if (!Dialogs.Shown.empty()) return "read: " + Dialogs.Shown[0].Text;
        for (int slot = 1; slot <= 4; ++slot) {
            const std::size_t bytes = sizes[static_cast<std::size_t>(slot - 1)];
            const sim::SlotEntry entry = Entry(slot);
            const core::ByteBuffer& data = Form->State().SampleData[slot];
            if (data.size() < bytes + 1) return "slot " + std::to_string(slot) + " read short";
            const bool same = Runners[0]->WithModule([&](sim::Module& m) {
                const auto from = m.Flash().begin() + std::ptrdiff_t{entry.StartBlock} * 256;
                return std::equal(from, from + static_cast<std::ptrdiff_t>(bytes + 1),
                                  data.begin());
            });
            if (!same) return "slot " + std::to_string(slot) + " read back other bytes";
        }
        return {};
    }
    sim::SlotEntry Entry(int slot) {
        return Runners[0]->WithModule([&](sim::Module& m) { return m.Directory()[slot - 1]; });
    }

    // One write or read: its wall time, the program's CPU time, and the bytes that crossed
    // the line both ways (the module thread's read and write counts; the read count must
    // agree with the module's own count of bytes received).
    struct Step {
        double Wall = 0;
        double ProgramCpu = 0;
        double ModuleCpu = 0;
        long long ToModule = 0;
        long long FromModule = 0;
        long long LineBytes() const { return ToModule + FromModule; }
    };
    template <class Run>
    std::string Measure(Run&& run, Step& step) {
        auto received = [&] {
            return Runners[0]->WithModule([](sim::Module& m) { return m.BytesReceived(); });
        };
        const auto io0 = LineBytes();
        const long received0 = received();
        const double cpu0 = ProgramCpu();
        const double module0 = ModuleCpu();
        const double t0 = Seconds(CLOCK_MONOTONIC);
        std::string error = run();
        step.Wall = Seconds(CLOCK_MONOTONIC) - t0;
        step.ProgramCpu = ProgramCpu() - cpu0;
        step.ModuleCpu = ModuleCpu() - module0;
        const auto io1 = LineBytes();
        step.ToModule = io1.Read - io0.Read;
        step.FromModule = io1.Written - io0.Written;
        if (error.empty() && step.ToModule != received() - received0)
            error = "the module thread's read count differs from the module's";
        return error;
    }
    // Writes, empties the slots and reads back.
    std::string RoundTrip(const SlotSizes& sizes, Step& write, Step& read) {
        if (auto error = Measure([&] { return Write(sizes); }, write); !error.empty()) return error;
        ClearSlots();
        return Measure([&] { return ReadAll(sizes); }, read);
    }
};

// Sample bytes and end markers of an image.
double ImageBytes(const TransferRig::SlotSizes& sizes) {
    double sum = 0;
    for (std::size_t bytes : sizes)
        sum += static_cast<double>(bytes + 1);
    return sum;
}

void BM_RoundTripFullMemory(benchmark::State& state) {
    // Each slot on 64 pages of 4096 bytes with its end marker (a slot of exactly 64 pages
    // would make the next one start a page later), and the last one shorter by the 768
    // bytes the program keeps free for the slot directory when it loads a sample: the
    // largest image that fills the 1 MiB memory.
    constexpr TransferRig::SlotSizes SlotBytes{262142, 262142, 262142, 262142 - 764};
    const double LineSeconds = ImageBytes(SlotBytes) * ByteSeconds;
    const long rssStart = StatusKiB("VmRSS");
    TransferRig rig;
    sim::RunnerOptions options;
    options.RecordReceived = false;  // the module keeps no copy of what it received
    if (auto error = rig.StartModule(options); !error.empty()) {
        state.SkipWithError(error.c_str());
        return;
    }
    const long rssModule = StatusKiB("VmRSS");
    rig.StartWindow();
    for (const std::string& error : {rig.LoadFourSlots(SlotBytes), rig.Connect()})
        if (!error.empty()) {
            state.SkipWithError(error.c_str());
            return;
        }
    const long rssBefore = StatusKiB("VmRSS");
    const bool peakReset = benchrig::ResetPeakRss();
    TransferRig::Step write;
    TransferRig::Step read;
    for (auto _ : state) {
        const std::string error = rig.RoundTrip(SlotBytes, write, read);
        state.SetIterationTime(write.Wall + read.Wall);
        if (!error.empty()) {
            state.SkipWithError(error.c_str());
            return;
        }
    }
    const long peak = StatusKiB("VmHWM");
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    state.counters["write_s"] = write.Wall;
    state.counters["read_s"] = read.Wall;
    state.counters["write_x_line"] = LineSeconds / write.Wall;
    state.counters["read_x_line"] = LineSeconds / read.Wall;
    state.counters["write_line_bytes"] = static_cast<double>(write.LineBytes());
    state.counters["read_line_bytes"] = static_cast<double>(read.LineBytes());
    state.counters["write_cpu_pct"] = 100 * write.ProgramCpu / write.Wall;
    state.counters["read_cpu_pct"] = 100 * read.ProgramCpu / read.Wall;
    state.counters["module_cpu_pct"] =
        100 * (write.ModuleCpu + read.ModuleCpu) / (write.Wall + read.Wall);
    state.counters["module_kib"] = static_cast<double>(rssModule - rssStart);
    state.counters["rss_before_kib"] = static_cast<double>(rssBefore);
    if (peakReset) {
        state.counters["peak_kib"] = static_cast<double>(peak);
        state.counters["peak_growth_kib"] = static_cast<double>(peak - rssBefore);
    }
    state.counters["maxrss_kib"] = static_cast<double>(usage.ru_maxrss);
    // What the slot buffers hold after the read, whatever their contents.
    double capacity = 0;
    for (int slot = 1; slot <= 4; ++slot)
        capacity += static_cast<double>(rig.Form->State().SampleData[slot].capacity());
    state.counters["slot_buffers_kib"] = capacity / 1024;
}
BENCHMARK(BM_RoundTripFullMemory)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

void BM_RoundTripPaced(benchmark::State& state) {
    // Four slots of 8 KiB with their end markers: 32 KiB each way.
    constexpr TransferRig::SlotSizes SlotBytes{8191, 8191, 8191, 8191};
    TransferRig rig;
    sim::RunnerOptions options;
    options.Paced = true;
    options.RecordReceived = false;
    if (auto error = rig.StartModule(options); !error.empty()) {
        state.SkipWithError(error.c_str());
        return;
    }
    rig.StartWindow();
    for (const std::string& error : {rig.LoadFourSlots(SlotBytes), rig.Connect()})
        if (!error.empty()) {
            state.SkipWithError(error.c_str());
            return;
        }
    TransferRig::Step write;
    TransferRig::Step read;
    for (auto _ : state) {
        const std::string error = rig.RoundTrip(SlotBytes, write, read);
        state.SetIterationTime(write.Wall + read.Wall);
        if (!error.empty()) {
            state.SkipWithError(error.c_str());
            return;
        }
    }
    state.counters["write_s"] = write.Wall;
    state.counters["read_s"] = read.Wall;
    state.counters["write_line_ratio"] =
        write.Wall / (static_cast<double>(write.LineBytes()) * ByteSeconds);
    state.counters["read_line_ratio"] =
        read.Wall / (static_cast<double>(read.LineBytes()) * ByteSeconds);
    state.counters["line_ratio"] =
        (write.Wall + read.Wall) /
        (static_cast<double>(write.LineBytes() + read.LineBytes()) * ByteSeconds);
    state.counters["line_bytes"] = static_cast<double>(write.LineBytes() + read.LineBytes());
    state.counters["write_cpu_pct"] = 100 * write.ProgramCpu / write.Wall;
    state.counters["read_cpu_pct"] = 100 * read.ProgramCpu / read.Wall;
    state.counters["module_cpu_pct"] =
        100 * (write.ModuleCpu + read.ModuleCpu) / (write.Wall + read.Wall);
}
BENCHMARK(BM_RoundTripPaced)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
