// The display's enlargement of a mode to the screen, per frame: the 512x384
// full-screen mode onto common screens with each filter, after the tables
// are made (the live display and the capture tool keep one scaler).
//
// scale/FILTER/WxH: time per frame; counters give output pixels per second
// and frames per second. Run with --benchmark_format=json for JSON.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "core/scaler.h"

namespace {

using namespace tarlo;

void scale(benchmark::State& state, scale_filter filter)
{
    const int sw = 512, sh = 384;
    const int w = int(state.range(0)), h = int(state.range(1));
    std::vector<std::uint32_t> src(std::size_t(sw) * sh), dst(std::size_t(w) * std::size_t(h));
    std::mt19937 gen(1);
    for (auto& p : src)
        p = gen() & 0x00FFFFFFu;
    picture_scaler scaler;
    scaler.scale(src.data(), sw, sh, sw * 4, dst.data(), w, h, std::ptrdiff_t(w) * 4, filter);
    for (auto _ : state) {
        scaler.scale(src.data(), sw, sh, sw * 4, dst.data(), w, h, std::ptrdiff_t(w) * 4, filter);
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
    state.counters["pixels/s"] = benchmark::Counter(double(w) * h, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["fps"] = benchmark::Counter(1, benchmark::Counter::kIsIterationInvariantRate);
}

void screens(benchmark::internal::Benchmark* b)
{
    b->Args({1024, 768})->Args({1920, 1080})->Args({2560, 1440})->Args({3840, 2160})->Unit(benchmark::kMillisecond);
}

BENCHMARK_CAPTURE(scale, sharp, scale_filter::sharp)->Apply(screens);
BENCHMARK_CAPTURE(scale, smooth, scale_filter::smooth)->Apply(screens);
BENCHMARK_CAPTURE(scale, nearest, scale_filter::nearest)->Apply(screens);

}  // namespace

BENCHMARK_MAIN();
