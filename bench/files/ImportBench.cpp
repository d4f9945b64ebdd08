// Loading 1 MiB of RAW into phase 2 of a three-phase slot: header-free read, splice and
// conversion, through the real loader and a file in the temporary folder.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>

#include "files/SampleImport.h"
#include "platform/ScriptedDialogs.h"

namespace {

// Counts the bytes the loader reads from the file.
class CountingFiles : public files::FileSystem {
public:
    int Read(int fd, void* buffer, std::size_t n, std::size_t& got) override {
        const int err = FileSystem::Read(fd, buffer, n, got);
        bytesRead += got;
        return err;
    }
    std::size_t bytesRead = 0;
};

void BM_LoadRawIntoPhase2(benchmark::State& st) {
    const std::size_t size = 1 << 20;
    const auto path = (std::filesystem::temp_directory_path() / "brio-bench.raw").string();
    {
        std::ofstream out(path, std::ios::binary);
        for (std::size_t i = 0; i < size; ++i)
            out.put(static_cast<char>(i * 7));
    }
    core::ProgramState state;
    state.MemorySize = 4 << 20;
    state.ServoTrack.assign(4096, 127);
    platform::ScriptedDialogs dialogs;
    CountingFiles fs;
    files::SampleImport import(state, dialogs, fs, {});
    auto& s = state.Slots[1];
    std::size_t moved = 0;
    for (auto _ : st) {
        st.PauseTiming();
        s.ThreePhase = true;
        s.Phase1Len = 1000, s.Phase2Len = 1000, s.Phase3Len = 1000, s.TotalLen = 3003;
        state.SampleData[1].assign(3003, 128);
        dialogs.OpenAnswers.push_back(path);
        st.ResumeTiming();
        import.LoadPhase(1, 2);
        // Bytes placed into the new buffer: the kept ones and the file's, each once.
        moved += state.SampleData[1].size();
    }
    st.counters["bytes_copied_per_load"] =
        benchmark::Counter(static_cast<double>(moved) / static_cast<double>(st.iterations()));
    st.counters["file_bytes_read_per_load"] = benchmark::Counter(
        static_cast<double>(fs.bytesRead) / static_cast<double>(st.iterations()));
    st.SetBytesProcessed(static_cast<std::int64_t>(st.iterations()) *
                         static_cast<std::int64_t>(size));
    std::filesystem::remove(path);
}
BENCHMARK(BM_LoadRawIntoPhase2)->Unit(benchmark::kMillisecond);

}  // namespace
