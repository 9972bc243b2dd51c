// Frame cost of every effect of the show, and of presenting a frame.
//
// part/NN/simd or part/NN/plain (NN: show-list entry 01-14, 15 for the
// unscheduled greetings scroller) renders the effect at five show times
// spread over its entry (at 10, 30, 50, 70 and 90 % of it), each after the
// music's events up to that time went through the real timeline (see
// show_rig.h). The iterations are split evenly over the five times. Counters:
//   fps               median over the five times of the frames per second
//   fps_min           the slowest of the five
//   allocs_per_frame  heap allocations per rendered frame, not counting the
//                     first frame after each start nor the arenas' blocks
//   allocs_per_sync   the same for the timeline steps between frames (sync
//                     events after the start)
// An entry whose effect is not in the show list yet reports itself missing.
//
// present/LAYOUT/simd|plain: one `present_frame` (border clear, conversion
// into LAYOUT, flip) of a 512x256 frame on a 512x384 in-memory display.
//
// The variant of the part benchmarks is the process's: --variant=simd (the
// default; also runs the presentation benchmarks, both variants) or
// --variant=plain. Run with --benchmark_format=json. The exit code is 1 when
// a benchmark failed for another reason than missing data or effects.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "alloc_counter.h"
#include "display/image_converter.h"
#include "platform/pixel_layout.h"
#include "display/video_manager.h"
#include "platform/display_headless.h"
#include "resources/image.h"
#include "parts/frame_objects.h"
#include "shell/main_loop.h"
#include "shell/routines.h"
#include "show_rig.h"

namespace {

using tarlo::bench::show_slot;
using clock_type = std::chrono::steady_clock;

constexpr std::array<double, 5> sample_fractions = {0.1, 0.3, 0.5, 0.7, 0.9};

bool process_simd = true;
// Failures that are not "not there yet": the program's exit code reports them.
int unexpected_failures = 0;

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

void part_frames(benchmark::State& state, int number)
{
    std::string why;
    if (!tarlo::bench::open_show(process_simd, why)) {
        state.SkipWithError(why.c_str());
        return;
    }
    const show_slot& slot = tarlo::bench::show_slots()[std::size_t(number - 1)];
    if (!slot.part) {
        state.SkipWithError("missing: the effect is not in the show list yet");
        return;
    }
    const auto from = tarlo::bench::time_of(slot.start, tarlo::bench::show_events());
    const auto to = tarlo::bench::time_of(slot.end, tarlo::bench::show_events());
    if (!from || !to || *to <= *from) {
        ++unexpected_failures;
        state.SkipWithError("the music never reaches this entry");
        return;
    }
    std::array<double, sample_fractions.size()> times{};
    for (std::size_t k = 0; k < times.size(); ++k)
        times[k] = *from + (*to - *from) * sample_fractions[k];

    const std::int64_t per_sample =
        std::max<std::int64_t>(1, (state.max_iterations + std::int64_t(times.size()) - 1) / std::int64_t(times.size()));
    std::vector<double> fps;
    std::int64_t i = 0;
    std::size_t sample = 0;
    std::int64_t frames_in_sample = 0;
    bool first_after_start = true;
    std::uint64_t counted_allocations = 0;
    std::int64_t counted_frames = 0;
    std::uint64_t sync_allocations = 0;
    std::int64_t sync_events = 0;
    clock_type::time_point sample_start{};
    auto close_sample = [&] {
        const double seconds = std::chrono::duration<double>(clock_type::now() - sample_start).count();
        if (frames_in_sample > 0 && seconds > 0)
            fps.push_back(double(frames_in_sample) / seconds);
    };
    for (auto _ : state) {
        if (i % per_sample == 0) {
            if (i > 0)
                close_sample();
            state.PauseTiming();
            sample = std::size_t(i / per_sample);
            const tarlo::bench::replay_result r = tarlo::bench::replay(slot, times[sample], tarlo::bench::show_events());
            sync_allocations += r.allocations;
            sync_events += r.later_events;
            first_after_start = true;
            frames_in_sample = 0;
            state.ResumeTiming();
            sample_start = clock_type::now();
        }
        const std::uint64_t before = tarlo::bench::allocation_count();
        benchmark::DoNotOptimize(slot.part->render(times[sample]));
        const std::uint64_t made = tarlo::bench::allocation_count() - before;
        if (!first_after_start) {
            counted_allocations += made;
            ++counted_frames;
        }
        first_after_start = false;
        ++frames_in_sample;
        ++i;
    }
    close_sample();
    if (!fps.empty()) {
        state.counters["fps"] = median(fps);
        state.counters["fps_min"] = *std::min_element(fps.begin(), fps.end());
    }
    state.counters["allocs_per_frame"] =
        counted_frames > 0 ? double(counted_allocations) / double(counted_frames) : 0.0;
    state.counters["allocs_per_sync"] = sync_events > 0 ? double(sync_allocations) / double(sync_events) : 0.0;
}

struct named_layout {
    const char* name;
    const tarlo::pixel_layout* layout;
};

// The display layouts in the video manager's candidate order.
constexpr named_layout display_layouts[] = {
    {"rgb24", &tarlo::rgb24_layout},   {"xrgb32", &tarlo::xrgb32_layout},   {"xbgr32", &tarlo::xbgr32_layout},
    {"rgbx32", &tarlo::rgbx32_layout}, {"bgrx32", &tarlo::bgrx32_layout},   {"rgb565", &tarlo::rgb565_layout},
    {"xrgb1555", &tarlo::xrgb1555_layout},
};

void present(benchmark::State& state, const tarlo::pixel_layout* layout, bool simd)
{
    tarlo::image32 frame(tarlo::frame_width, tarlo::frame_height);
    // Every channel value in use, so no converter meets only zeros.
    std::uint32_t seed = 12345;
    for (int y = 0; y < frame.height; ++y)
        for (int x = 0; x < frame.width; ++x) {
            seed = seed * 1664525u + 1013904223u;
            frame.row32(y)[x] = seed >> 8;
        }
    tarlo::platform::headless_screen_manager display({{512, 384, *layout}});
    std::unique_ptr<tarlo::display_mode> mode = display.open(512, 384, *layout);
    if (!mode) {
        ++unexpected_failures;
        state.SkipWithError("the in-memory display did not open the mode");
        return;
    }
    display.activate(*mode);
    tarlo::mode_screen screen(std::move(mode));
    tarlo::screen* previous = tarlo::show_screen;
    tarlo::show_screen = &screen;
    tarlo::select_converters(simd);
    for (auto _ : state)
        tarlo::present_frame(frame);
    tarlo::select_converters(process_simd);
    tarlo::show_screen = previous;
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

// Takes --variant=... off the command line; false on a bad value.
bool take_variant(int& argc, char** argv)
{
    int kept = 1;
    bool ok = true;
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        if (std::strncmp(arg, "--variant=", 10) == 0) {
            const std::string value = arg + 10;
            if (value == "simd")
                process_simd = true;
            else if (value == "plain")
                process_simd = false;
            else
                ok = false;
            continue;
        }
        argv[kept++] = argv[i];
    }
    argc = kept;
    argv[argc] = nullptr;
    return ok;
}

}  // namespace

int main(int argc, char** argv)
{
    if (!take_variant(argc, argv)) {
        std::fprintf(stderr, "show_bench: --variant must be simd or plain\n");
        return 2;
    }
    std::string simd_error;
    if (!tarlo::take_simd_option(argc, argv, simd_error)) {
        std::fprintf(stderr, "show_bench: %s\n", simd_error.c_str());
        return 2;
    }
    const char* variant = process_simd ? "simd" : "plain";
    for (int number = 1; number <= tarlo::bench::unscheduled_part_number; ++number) {
        char name[32];
        std::snprintf(name, sizeof name, "part/%02d/%s", number, variant);
        benchmark::RegisterBenchmark(name, [number](benchmark::State& s) { part_frames(s, number); })
            ->Unit(benchmark::kMicrosecond);
    }
    if (process_simd)
        for (const named_layout& l : display_layouts)
            for (bool simd : {true, false}) {
                const std::string name = std::string("present/") + l.name + (simd ? "/simd" : "/plain");
                benchmark::RegisterBenchmark(name.c_str(), [l, simd](benchmark::State& s) { present(s, l.layout, simd); })
                    ->Unit(benchmark::kMicrosecond);
            }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return unexpected_failures ? 1 : 0;
}
