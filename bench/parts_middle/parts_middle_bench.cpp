// Frame cost of the light knot, wire-frame tubes, pulsing spheres and
// morphing sphere on the generated show data: one render per iteration, the
// part's own time advancing by 1/60 s per frame, each with the busiest
// music state it reaches (all overlays on, the walker shown, the camera
// drifting). The goal is at least 1,000 frames per second on one core. Run
// with --benchmark_format=json; reads build/data/tarlo.dat.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "parts/light_knot.h"
#include "parts/morphing_sphere.h"
#include "parts/pulsing_spheres.h"
#include "parts/tube_credits.h"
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
        tarlo::select_scaled_rows(true);
        tarlo::frame_image = new tarlo::image32(tarlo::frame_width, tarlo::frame_height);
        tarlo::work_image = new tarlo::image32(tarlo::frame_width, tarlo::frame_height);
        tarlo::frame_output = new tarlo::image32_output(tarlo::frame_image);
        return true;
    }();
    return ready;
}

// Renders the part from `start` after feeding `events` (position, time after
// start) to sync.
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

void light_knot(benchmark::State& s) { run_part(s, tarlo::light_knot_part, {}); }
void tube_credits(benchmark::State& s)
{
    run_part(s, tarlo::tube_credits_part, {{0x1920, 0.1}, {0x1A20, 0.2}, {0x1A2A, 0.3}, {0x1A2F, 0.4}, {0x1B20, 0.5}});
}
void pulsing_spheres(benchmark::State& s) { run_part(s, tarlo::pulsing_spheres_part, {{0x1D20, 0.5}}); }
void morphing_sphere(benchmark::State& s)
{
    run_part(s, tarlo::morphing_sphere_part, {{0x1E00, 0.1}, {0x1E10, 0.5}});
}

}  // namespace

BENCHMARK(light_knot)->Unit(benchmark::kMicrosecond);
BENCHMARK(tube_credits)->Unit(benchmark::kMicrosecond);
BENCHMARK(pulsing_spheres)->Unit(benchmark::kMicrosecond);
BENCHMARK(morphing_sphere)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
