// Converting 3 minutes of 16-bit stereo WAV at 44.1 kHz to the module's 15625 Hz 8-bit
// mono, side by side with `sox in.wav -r 15625 -c 1 -b 8 -e unsigned-integer out.wav` on
// the same file:
//   BM_Convert / BM_Sox      wall time per conversion (in process / one sox run)
//   BM_ConvertShaped         the same conversion trimmed and normalised (the sound is held
//                            as floats until the end)
//   BM_FreshProcess          one run of each as a fresh process: wall time and peak RSS,
//                            ours also shaped
// Both report SNR_dB: the output against the exact mono signal at 15625 Hz (the source is
// a sum of tones well inside both bands), after the best gain and offset are fitted, so
// that the two tools' scalings do not count as noise.
//
// `sound_bench --convert-once in.wav out.wav` converts once and exits. `sound_bench
// --measure result program args...` runs a program and writes its wall time, peak RSS and
// status to the result file: a process started by this large one inherits its resident
// size as the start of its peak, so the measured program is started from that small one.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sndfile.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <numbers>
#include <string>
#include <vector>

#include "files/WavHeader.h"
#include "sound/SoundConvert.h"

extern char** environ;

namespace {

constexpr int InRate = 44100;
constexpr int OutRate = core::Rate16k;
constexpr double Seconds = 180;

// A chord with a slow swell, different in the two channels; every tone far below both
// the input's and the output's Nyquist frequency.
double Source(double t, int channel) {
    static constexpr double Tones[][2] = {{220, 0.22},  {330, 0.16},  {554.4, 0.12},
                                          {1250, 0.08}, {3100, 0.05}, {5200, 0.03}};
    const double swell = 0.75 + 0.25 * std::sin(2 * std::numbers::pi * 0.2 * t);
    double v = 0;
    for (const auto& tone : Tones)
        v += tone[1] * std::sin(2 * std::numbers::pi * tone[0] * t + channel * tone[0] * 1e-3);
    return swell * v;
}

struct Material {
    std::string Folder;
    std::string Wav;
    std::vector<double> Reference;  // the mono mix at the output rate
};

const Material& GetMaterial() {
    static const Material material = [] {
        Material m;
        m.Folder = (std::filesystem::temp_directory_path() /
                    ("brio-sound-bench-" + std::to_string(::getpid())))
                       .string();
        std::filesystem::create_directories(m.Folder);
        m.Wav = m.Folder + "/in.wav";
        SF_INFO info{};
        info.channels = 2;
        info.samplerate = InRate;
        info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
        SNDFILE* file = sf_open(m.Wav.c_str(), SFM_WRITE, &info);
        const auto frames = static_cast<std::size_t>(Seconds * InRate);
        std::vector<float> chunk(2 * 65536);
        for (std::size_t start = 0; start < frames; start += 65536) {
            const std::size_t n = std::min<std::size_t>(65536, frames - start);
            for (std::size_t i = 0; i < n; ++i)
                for (int c = 0; c < 2; ++c)
                    chunk[2 * i + static_cast<std::size_t>(c)] =
                        static_cast<float>(Source(static_cast<double>(start + i) / InRate, c));
            sf_writef_float(file, chunk.data(), static_cast<sf_count_t>(n));
        }
        sf_close(file);
        const auto outFrames = static_cast<std::size_t>(Seconds * OutRate);
        m.Reference.resize(outFrames);
        for (std::size_t i = 0; i < outFrames; ++i) {
            const double t = static_cast<double>(i) / OutRate;
            m.Reference[i] = 0.5 * (Source(t, 0) + Source(t, 1));
        }
        return m;
    }();
    return material;
}

// The sample bytes of an 8-bit WAV (the data chunk, wherever it is).
std::vector<std::uint8_t> WavData(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in),
                                          std::istreambuf_iterator<char>()};
    std::size_t at = 12;
    while (at + 8 <= bytes.size()) {
        const std::uint32_t size = bytes[at + 4] | bytes[at + 5] << 8 | bytes[at + 6] << 16 |
                                   static_cast<std::uint32_t>(bytes[at + 7]) << 24;
        if (std::memcmp(&bytes[at], "data", 4) == 0) {
            const std::size_t end = std::min<std::size_t>(bytes.size(), at + 8 + size);
            return {bytes.begin() + static_cast<long>(at + 8),
                    bytes.begin() + static_cast<long>(end)};
        }
        at += 8 + size + (size & 1);
    }
    return {};
}

// Signal-to-noise ratio of the bytes against the reference, with the best fitted gain and
// offset and the best lag of up to 4 samples either way; the first and last 0.1 s (the
// filters' run-in) are left out.
double SnrDb(const std::vector<std::uint8_t>& bytes, const std::vector<double>& ref) {
    const std::size_t edge = OutRate / 10;
    double best = -1e9;
    for (int lag = -4; lag <= 4; ++lag) {
        double sr = 0, sy = 0, srr = 0, sry = 0, syy = 0;
        std::size_t n = 0;
        for (std::size_t i = edge; i + edge < ref.size(); ++i) {
            const long j = static_cast<long>(i) + lag;
            if (j < 0 || static_cast<std::size_t>(j) >= bytes.size()) continue;
            const double r = ref[i], y = bytes[static_cast<std::size_t>(j)];
            sr += r, sy += y, srr += r * r, sry += r * y, syy += y * y, ++n;
        }
        if (n == 0) continue;
        const double cov = sry - sr * sy / n, varR = srr - sr * sr / n, varY = syy - sy * sy / n;
        const double gain = cov / varR;
        const double signal = gain * gain * varR;
        const double noise = varY - signal;
        best = std::max(best, 10 * std::log10(signal / noise));
    }
    return best;
}

struct RunResult {
    double WallSeconds = 0;
    double PeakRssMb = 0;
    int Status = -1;
};

// Runs a program to its end, from a fresh measuring process (see above).
RunResult Run(const std::vector<std::string>& args) {
    const std::string resultFile = GetMaterial().Folder + "/measure.txt";
    std::vector<std::string> all{"/proc/self/exe", "--measure", resultFile};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (const auto& a : all)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    RunResult result;
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0) {
        int status = 0;
        ::waitpid(pid, &status, 0);
        std::ifstream(resultFile) >> result.WallSeconds >> result.PeakRssMb >> result.Status;
    }
    posix_spawn_file_actions_destroy(&actions);
    return result;
}

int Measure(const char* resultFile, char** argv) {
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::execvp(argv[0], argv);
        ::_exit(127);
    }
    int status = 0;
    struct rusage usage {};
    ::wait4(pid, &status, 0, &usage);
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::ofstream(resultFile) << wall << ' ' << static_cast<double>(usage.ru_maxrss) / 1024.0 << ' '
                              << (WIFEXITED(status) ? WEXITSTATUS(status) : -1) << '\n';
    return 0;
}

std::vector<std::string> SoxArgs(const std::string& in, const std::string& out) {
    return {"sox", in,  "-r", std::to_string(OutRate), "-c", "1",
            "-b",  "8", "-e", "unsigned-integer",      out};
}

bool HaveSox() {
    return Run({"sox", "--version"}).Status == 0;
}

void BM_Convert(benchmark::State& st) {
    const Material& m = GetMaterial();
    sound::ConvertResult result;
    for (auto _ : st) {
        result = sound::ConvertFile(m.Wav, {});
        benchmark::DoNotOptimize(result.Bytes.data());
    }
    if (result.Error != sound::ConvertError::None) st.SkipWithError("conversion failed");
    st.counters["SNR_dB"] = SnrDb(result.Bytes, m.Reference);
    st.counters["out_bytes"] = static_cast<double>(result.Bytes.size());
}
BENCHMARK(BM_Convert)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

sound::ConvertOptions Shaped() {
    sound::ConvertOptions options;
    options.Trim = sound::TrimOptions{};
    options.Normalize = true;
    return options;
}

void BM_ConvertShaped(benchmark::State& st) {
    const Material& m = GetMaterial();
    sound::ConvertResult result;
    for (auto _ : st) {
        result = sound::ConvertFile(m.Wav, Shaped());
        benchmark::DoNotOptimize(result.Bytes.data());
    }
    if (result.Error != sound::ConvertError::None) st.SkipWithError("conversion failed");
    st.counters["out_bytes"] = static_cast<double>(result.Bytes.size());
}
BENCHMARK(BM_ConvertShaped)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_Sox(benchmark::State& st) {
    const Material& m = GetMaterial();
    if (!HaveSox()) {
        st.SkipWithError("sox not installed");
        for (auto _ : st) {
        }
        return;
    }
    const std::string out = m.Folder + "/sox.wav";
    for (auto _ : st)
        if (Run(SoxArgs(m.Wav, out)).Status != 0) st.SkipWithError("sox failed");
    const std::vector<std::uint8_t> bytes = WavData(out);
    st.counters["SNR_dB"] = SnrDb(bytes, m.Reference);
    st.counters["out_bytes"] = static_cast<double>(bytes.size());
}
BENCHMARK(BM_Sox)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_FreshProcess(benchmark::State& st) {
    const Material& m = GetMaterial();
    const bool sox = HaveSox();
    RunResult ours, shaped, theirs;
    for (auto _ : st) {
        ours = Run({"/proc/self/exe", "--convert-once", m.Wav, m.Folder + "/ours.wav"});
        shaped = Run({"/proc/self/exe", "--convert-once-shaped", m.Wav, m.Folder + "/shaped.wav"});
        if (sox) theirs = Run(SoxArgs(m.Wav, m.Folder + "/sox.wav"));
    }
    if (ours.Status != 0 || shaped.Status != 0) st.SkipWithError("conversion failed");
    st.counters["ours_wall_s"] = ours.WallSeconds;
    st.counters["ours_peak_MB"] = ours.PeakRssMb;
    st.counters["shaped_wall_s"] = shaped.WallSeconds;
    st.counters["shaped_peak_MB"] = shaped.PeakRssMb;
    if (sox) {
        st.counters["sox_wall_s"] = theirs.WallSeconds;
        st.counters["sox_peak_MB"] = theirs.PeakRssMb;
    }
}
BENCHMARK(BM_FreshProcess)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

int ConvertOnce(const char* in, const char* out, const sound::ConvertOptions& options) {
    const sound::ConvertResult result = sound::ConvertFile(in, options);
    if (result.Error != sound::ConvertError::None) return 1;
    // Header and bytes written straight out: a copy here would count as the conversion's.
    const auto header =
        files::MakeWavHeader(static_cast<std::uint32_t>(result.Bytes.size()), false);
    std::ofstream file(out, std::ios::binary);
    file.write(reinterpret_cast<const char*>(header.data()), static_cast<long>(header.size()));
    file.write(reinterpret_cast<const char*>(result.Bytes.data()),
               static_cast<long>(result.Bytes.size()));
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "--convert-once") == 0)
        return ConvertOnce(argv[2], argv[3], {});
    if (argc == 4 && std::strcmp(argv[1], "--convert-once-shaped") == 0)
        return ConvertOnce(argv[2], argv[3], Shaped());
    if (argc >= 4 && std::strcmp(argv[1], "--measure") == 0) return Measure(argv[2], argv + 3);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (GetMaterial().Folder.size() > 0) std::filesystem::remove_all(GetMaterial().Folder);
    return 0;
}
