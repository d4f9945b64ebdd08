// Three phases from one recording: how smooth the loop's seam gets, and how long the search
// takes.
//   BM_Seam/engine, BM_Seam/horn   a synthetic engine run (a harmonic tone whose pitch and
//       level wander slowly, with noise) and a sustained horn (vibrato, a slow swell, a
//       little breath noise), 10 s at 15625 values a second. Counters, in 8-bit steps:
//         Seam_found     the step across the seam after "Najít smyčku" around markers at
//                        2 s and 7 s and a 20 ms crossfade
//         Loop_largest   the largest step inside that loop (phase 2) itself
//         Seam_random_median, Seam_random_max   the seam of 500 loops with markers placed
//                        at random (no search, no crossfade)
//         Random_vs_found   Seam_random_median / max(Seam_found, 1)
//   BM_FindLoop60s   the search on a 60 s engine recording at 15625 values a second,
//       markers at 10 s and 50 s: wall time per search.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>
#include <vector>

#include "sound/LoopSplit.h"

namespace {

constexpr int Rate = 15625;

std::vector<std::uint8_t> ToBytes(const std::vector<double>& v) {
    std::vector<std::uint8_t> bytes(v.size());
    for (std::size_t i = 0; i < v.size(); ++i)
        bytes[i] = static_cast<std::uint8_t>(std::clamp(std::lround(128 + 110 * v[i]), 1L, 254L));
    return bytes;
}

// An engine at about 45 Hz: six harmonics, the pitch wandering ±6 % and the level ±20 %
// over a few seconds, and noise at a twentieth of the level.
std::vector<std::uint8_t> Engine(double seconds, unsigned seed) {
    std::mt19937 random(seed);
    std::normal_distribution<double> noise(0, 0.05);
    const auto n = static_cast<std::size_t>(seconds * Rate);
    std::vector<double> v(n);
    double phase = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const double t = static_cast<double>(i) / Rate;
        const double pitch = 45 * (1 + 0.04 * std::sin(2 * std::numbers::pi * 0.13 * t) +
                                   0.02 * std::sin(2 * std::numbers::pi * 0.31 * t + 1));
        phase += 2 * std::numbers::pi * pitch / Rate;
        const double level = 0.7 + 0.14 * std::sin(2 * std::numbers::pi * 0.21 * t);
        double s = 0;
        for (int h = 1; h <= 6; ++h)
            s += std::sin(h * phase + 0.7 * h) / (h * 1.3);
        v[i] = level * 0.55 * s + noise(random);
    }
    return ToBytes(v);
}

// A horn at 233 Hz with a 5 Hz vibrato, a slow swell and breath noise.
std::vector<std::uint8_t> Horn(double seconds, unsigned seed) {
    std::mt19937 random(seed);
    std::normal_distribution<double> noise(0, 0.015);
    const auto n = static_cast<std::size_t>(seconds * Rate);
    std::vector<double> v(n);
    double phase = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const double t = static_cast<double>(i) / Rate;
        const double pitch = 233 * (1 + 0.006 * std::sin(2 * std::numbers::pi * 5 * t));
        phase += 2 * std::numbers::pi * pitch / Rate;
        const double level = 0.75 + 0.1 * std::sin(2 * std::numbers::pi * 0.1 * t);
        const double s = 0.6 * std::sin(phase) + 0.3 * std::sin(2 * phase + 0.4) +
                         0.18 * std::sin(3 * phase + 0.9) + 0.08 * std::sin(5 * phase);
        v[i] = level * s + noise(random);
    }
    return ToBytes(v);
}

void BM_Seam(benchmark::State& state) {
    const bool engine = state.range(0) == 0;
    const std::vector<std::uint8_t> take = engine ? Engine(10, 3) : Horn(10, 5);
    const sound::LoopPoints placed{2 * Rate, 7 * Rate};
    sound::LoopPhases phases;
    for (auto _ : state) {
        const sound::LoopPoints found = sound::FindLoop(take, placed, Rate);
        phases = sound::SplitLoop(take, found, sound::SamplesOfMs(20, Rate));
        benchmark::DoNotOptimize(phases);
    }
    const int seam = sound::SeamJump(phases.Phase2);
    const int largest = sound::LargestJump(phases.Phase2);

    std::mt19937 random(11);
    std::uniform_int_distribution<std::size_t> at(Rate, take.size() - Rate);
    std::vector<int> randomSeams;
    while (randomSeams.size() < 500) {
        std::size_t a = at(random), b = at(random);
        if (a > b) std::swap(a, b);
        if (b - a < Rate / 2) continue;
        randomSeams.push_back(sound::SeamJump(sound::SplitLoop(take, {a, b}, 0).Phase2));
    }
    std::sort(randomSeams.begin(), randomSeams.end());
    const double median = randomSeams[randomSeams.size() / 2];
    state.counters["Seam_found"] = seam;
    state.counters["Loop_largest"] = largest;
    state.counters["Seam_random_median"] = median;
    state.counters["Seam_random_max"] = randomSeams.back();
    state.counters["Random_vs_found"] = median / std::max(seam, 1);
    state.SetLabel(engine ? "engine" : "horn");
}
BENCHMARK(BM_Seam)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_FindLoop60s(benchmark::State& state) {
    const std::vector<std::uint8_t> take = Engine(60, 9);
    const sound::LoopPoints placed{10 * Rate, 50 * Rate};
    for (auto _ : state)
        benchmark::DoNotOptimize(sound::FindLoop(take, placed, Rate));
}
BENCHMARK(BM_FindLoop60s)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
