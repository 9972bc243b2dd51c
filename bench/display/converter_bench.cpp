// Every converter on a 512x256 frame in cache, against SDL_ConvertPixels and
// pixman's SRC composite doing the same conversion, all in one run.
//
// convert/<layout>: the time is ours (the SSE2 variant) for 8 frames;
// counters give the pixel rates of ours, the plain twin, SDL and pixman, and
// the ratios ours/SDL and ours/pixman. memcpy/frame is the copy's yardstick.
// Run with --benchmark_format=json for machine-readable output.
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <chrono>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "display/image_converter.h"
#include "platform/display_sdl.h"

namespace {

using namespace tarlo;

constexpr int width = 512, height = 256;
constexpr double frame_pixels = double(width) * height;

struct target_info {
    const char* name;
    const pixel_layout* layout;
    pixman_format_code_t pixman_format;
};

// Each row pairs one of our layouts with the pixman format for the same conversion. The two must
// describe the same pixel, or the ratios would compare different work. The benchmarks keep
// pointers into this array, so it has static storage.
const target_info targets[] = {
    {"XRGB32", &xrgb32_layout, PIXMAN_x8r8g8b8}, {"XBGR32", &xbgr32_layout, PIXMAN_x8b8g8r8},
    {"RGBX32", &rgbx32_layout, PIXMAN_r8g8b8x8}, {"BGRX32", &bgrx32_layout, PIXMAN_b8g8r8x8},
    {"RGB24", &rgb24_layout, PIXMAN_r8g8b8},     {"RGB565", &rgb565_layout, PIXMAN_r5g6b5},
    {"XRGB1555", &xrgb1555_layout, PIXMAN_x1r5g5b5},
};

// The fixed seed gives the same pixels on every run, so results can be compared between runs.
std::vector<std::uint32_t> make_frame()
{
    std::vector<std::uint32_t> frame(std::size_t(width) * height);
    std::mt19937 gen(1);
    for (auto& p : frame)
        p = gen();
    return frame;
}

// Returns the seconds for all the repeats together, not for one call.
template <class F>
double seconds_for(int repeats, F&& f)
{
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < repeats; ++i)
        f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void convert(benchmark::State& state, const target_info* t)
{
    auto frame = make_frame();
    const int bytes = t->layout->bits_per_pixel / 8;
    // A 24-bit layout gives 24 / 8 = 3 bytes and a pitch of 1536. pixman takes only pitches that
    // are a multiple of 4, so a new width has to keep to that.
    const int pitch = width * bytes;
    std::vector<std::uint8_t> out(std::size_t(pitch) * height);
    image32 source(width, height, frame.data());
    const pixel_format format{t->layout->bits_per_pixel, 0, t->layout};
    image_view target(width, height, &format, out.data(), pitch);
    // The last argument picks the variant: true for the SIMD converter, false for its plain twin.
    // All four contenders read the same frame and write the same output buffer.
    const image_converter* simd = find_converter(&xrgb32_layout, t->layout, true);
    const image_converter* plain = find_converter(&xrgb32_layout, t->layout, false);

    pixman_image_t* pm_source = pixman_image_create_bits(PIXMAN_x8r8g8b8, width, height, frame.data(), width * 4);
    pixman_image_t* pm_target =
        pixman_image_create_bits(t->pixman_format, width, height, reinterpret_cast<std::uint32_t*>(out.data()), pitch);

    // Eight frames per timing keep the cost of reading the clock small beside the work.
    constexpr int repeats = 8;
    double ours = 0, twin = 0, sdl = 0, pixman = 0;
    // The four run in turn within each iteration, so a change in machine speed during the run
    // touches them all.
    for (auto _ : state) {
        const double s = seconds_for(repeats, [&] {
            simd->convert(source, target);
            benchmark::ClobberMemory();
        });
        // Only our time is reported as the iteration time. The library chooses the iteration count
        // from it, so a run takes longer on the wall than the reported time suggests.
        state.SetIterationTime(s);
        ours += s;
        twin += seconds_for(repeats, [&] {
            plain->convert(source, target);
            benchmark::ClobberMemory();
        });
        sdl += seconds_for(repeats, [&] {
            platform::sdl_convert_pixels(width, height, xrgb32_layout, frame.data(), width * 4, *t->layout, out.data(),
                                         pitch);
            benchmark::ClobberMemory();
        });
        pixman += seconds_for(repeats, [&] {
            pixman_image_composite32(PIXMAN_OP_SRC, pm_source, nullptr, pm_target, 0, 0, 0, 0, 0, 0, width, height);
            benchmark::ClobberMemory();
        });
    }
    // pixman doesn't own the pixel memory here, so the images are released while the vectors still
    // exist.
    pixman_image_unref(pm_source);
    pixman_image_unref(pm_target);

    // One iteration is 131,072 * 8 = 1,048,576 pixels; at 1 ms for our part that gives about 1.05
    // Gpx/s.
    const double pixels = frame_pixels * repeats * double(state.iterations());
    state.counters["ours_Gpx_s"] = pixels / ours * 1e-9;
    state.counters["plain_Gpx_s"] = pixels / twin * 1e-9;
    state.counters["sdl_Gpx_s"] = pixels / sdl * 1e-9;
    state.counters["pixman_Gpx_s"] = pixels / pixman * 1e-9;
    // The other's time over ours, so above 1 means ours is faster: 4 ms against 2 ms gives 2.
    state.counters["ours_vs_sdl"] = sdl / ours;
    state.counters["ours_vs_pixman"] = pixman / ours;
    state.SetItemsProcessed(std::int64_t(frame_pixels) * repeats * state.iterations());
}

void memcpy_frame(benchmark::State& state)
{
    auto frame = make_frame();
    std::vector<std::uint32_t> out(frame.size());
    for (auto _ : state) {
        std::memcpy(out.data(), frame.data(), frame.size() * 4);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(std::int64_t(frame_pixels) * state.iterations());
    // The counter holds a total in gigapixels and kIsRate divides it by the elapsed time; the
    // counters in convert are finished rates already.
    state.counters["Gpx_s"] = benchmark::Counter(frame_pixels * double(state.iterations()) * 1e-9, benchmark::Counter::kIsRate);
}

int register_all()
{
    // t is a reference, so &t points into the static array and stays valid until the benchmark
    // runs.
    for (const target_info& t : targets)
        benchmark::RegisterBenchmark((std::string("convert/") + t.name).c_str(), convert, &t)->UseManualTime();
    benchmark::RegisterBenchmark("memcpy/frame", memcpy_frame);
    return 0;
}
// Initialising this constant registers the benchmarks before main starts, which is when
// BENCHMARK_MAIN needs them.
const int registered = register_all();

}  // namespace

BENCHMARK_MAIN();
