// Frame cost of the show's last effects (and the unscheduled scroller) on
// the generated show data: one render per iteration, the part's own time
// advancing by 1/60 s per frame, after the cues that make each part busiest.
// The goal is at least 1,000 frames per second on one core (the "fps"
// counter). Run with --benchmark_format=json; reads build/data/tarlo.dat.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <utility>

#include "parts/finned_sphere.h"
#include "parts/flare_sphere.h"
#include "parts/flared_wire.h"
#include "parts/greetings_scroller.h"
#include "parts/light_beam.h"
#include "parts/spiked_objects.h"
#include "render/output.h"
#include "render/render_engine.h"
#include "resources/blend.h"
#include "resources/filesystem.h"
#include "resources/image.h"
#include "scene/load_3ds.h"
#include "shell/frame_objects.h"

namespace {

bool open_data()
{
    static const bool ready = [] {
        const std::string path = std::string(TARLO_DATA_DIR) + "/tarlo.dat";
        if (!std::filesystem::exists(path))
            return false;
        tarlo::use_library(path.c_str());
        tarlo::set_default_engine(tarlo::get_render_engine());
        tarlo::init_blend_tables(true);
        tarlo::has_mmx = 1;
        tarlo::frame_image = new tarlo::image32(tarlo::frame_width, tarlo::frame_height);
        tarlo::work_image = new tarlo::image32(tarlo::frame_width, tarlo::frame_height);
        tarlo::frame_output = new tarlo::image32_output(tarlo::frame_image);
        return true;
    }();
    return ready;
}

// Renders `part` from `start`; `events` (position, seconds after the start)
// are fed to sync first.
void run_part(benchmark::State& state, tarlo::demo_part& (*part_of)(),
              std::initializer_list<std::pair<tarlo::music_position, double>> events)
{
    if (!open_data()) {
        state.SkipWithError("generated show data missing (build the data first)");
        return;
    }
    tarlo::demo_part& part = part_of();
    if (!part.loaded)
        part.load();
    const double start = 100.0;
    part.start(start);
    for (const auto& [position, after] : events)
        part.sync(position, start + after);
    double t = start + 1.0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(part.render(t));
        t += 1.0 / 60.0;
    }
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

void light_beam(benchmark::State& s)
{
    // Flash, scroller, circles and logo all on.
    run_part(s, tarlo::light_beam_part,
             {{0x2110, 0.0}, {0x2210, 0.1}, {0x2210, 0.2}, {0x2110, 0.3}, {0x2300, 0.4}, {0x2300, 0.5},
              {0x2300, 0.6}, {0x2330, 0.9}});
}
void flared_wire(benchmark::State& s)
{
    run_part(s, tarlo::flared_wire_part, {{0x2400, 0.0}, {0x2400, 0.1}, {0x2400, 0.2}, {0x2409, 0.9}});
}
void finned_sphere(benchmark::State& s) { run_part(s, tarlo::finned_sphere_part, {{0x2700, 0.5}}); }
void flare_sphere(benchmark::State& s)
{
    run_part(s, tarlo::flare_sphere_part, {{0x2920, 0.5}, {0x2B00, 0.6}});
}
void spiked_objects(benchmark::State& s) { run_part(s, tarlo::spiked_objects_part, {{0x2E00, 0.5}}); }
void greetings_scroller(benchmark::State& s) { run_part(s, tarlo::greetings_scroller_part, {}); }

}  // namespace

BENCHMARK(light_beam)->Unit(benchmark::kMicrosecond);
BENCHMARK(flared_wire)->Unit(benchmark::kMicrosecond);
BENCHMARK(finned_sphere)->Unit(benchmark::kMicrosecond);
BENCHMARK(flare_sphere)->Unit(benchmark::kMicrosecond);
BENCHMARK(spiked_objects)->Unit(benchmark::kMicrosecond);
BENCHMARK(greetings_scroller)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
