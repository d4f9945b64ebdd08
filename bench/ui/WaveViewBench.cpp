// Drawing a slot that fills the whole module memory, against a pass that only reads the
// same bytes: the draw should cost a small multiple of the read, well under 20 ms.

#include <benchmark/benchmark.h>

#include "ui/WaveView.h"

namespace {

struct FullSlot {
    FullSlot() {
        const std::size_t n = core::DefaultMemorySize - 1;
        data.resize(n + 3);
        std::uint32_t x = 12345;
        for (std::size_t i = 0; i < n; ++i) {
            x = x * 1664525u + 1013904223u;
            data[i] = static_cast<std::uint8_t>(1 + (x >> 24) % 254);
        }
        slot.Phase1Len = static_cast<std::int32_t>(n);
        slot.TotalLen = core::DefaultMemorySize;
    }
    core::SampleDesc_T slot;
    core::ByteBuffer data;
};

void BM_DrawFullSlot(benchmark::State& st) {
    FullSlot full;
    platform::Bitmap canvas(256, 64);
    for (auto _ : st) {
        ui::WaveView::DrawWave(canvas, full.slot, full.data, nullptr);
        benchmark::DoNotOptimize(canvas.Pixels().data());
    }
    st.SetBytesProcessed(static_cast<std::int64_t>(st.iterations()) * full.slot.Phase1Len);
}
BENCHMARK(BM_DrawFullSlot)->Unit(benchmark::kMillisecond);

void BM_ReadFullSlot(benchmark::State& st) {
    FullSlot full;
    for (auto _ : st) {
        // The same tests per byte as the draw, without the drawing.
        std::uint64_t sum = 0;
        for (std::size_t i = 0; i < static_cast<std::size_t>(full.slot.Phase1Len); ++i) {
            const auto v = full.data[i];
            if (i % 256 != 0 && v >= 1 && v <= 254) sum += v;
        }
        benchmark::DoNotOptimize(sum);
    }
    st.SetBytesProcessed(static_cast<std::int64_t>(st.iterations()) * full.slot.Phase1Len);
}
BENCHMARK(BM_ReadFullSlot)->Unit(benchmark::kMillisecond);

}  // namespace
