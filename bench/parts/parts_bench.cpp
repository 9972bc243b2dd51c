// Frame cost of each effect on the generated show data: one render per
// iteration, the part's own time advancing by 1/60 s per frame. Run with
// --benchmark_format=json; reads build/data/tarlo.dat.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "parts/hive.h"
#include "parts/pipe.h"
#include "parts/rings.h"
#include "parts/strip_tube.h"
#include "parts/title.h"
#include "render/output.h"
#include "render/render_engine.h"
#include "resources/image.h"
#include "resources/blend.h"
#include "resources/filesystem.h"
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
        tarlo::frame_image = new tarlo::image32(tarlo::frame_width, tarlo::frame_height);
        tarlo::work_image = new tarlo::image32(tarlo::frame_width, tarlo::frame_height);
        tarlo::frame_output = new tarlo::image32_output(tarlo::frame_image);
        return true;
    }();
    return ready;
}

// Renders `part` from `start`; `events` are fed to sync first (position, time
// after start), so the busiest state of the part is measured.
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

void opening_title(benchmark::State& s) { run_part(s, tarlo::opening_title_part, {}); }
void tube_strips(benchmark::State& s) { run_part(s, tarlo::tube_strips_part, {{0x0500, 0.9}}); }
void hive_flight(benchmark::State& s) { run_part(s, tarlo::hive_flight_part, {{0x0B10, 0.5}, {0x0C18, 0.6}}); }
void ring_scene(benchmark::State& s) { run_part(s, tarlo::ring_scene_part, {}); }
void pulsing_pipe(benchmark::State& s) { run_part(s, tarlo::pulsing_pipe_part, {{0x1500, 0.5}}); }

}  // namespace

BENCHMARK(opening_title)->Unit(benchmark::kMicrosecond);
BENCHMARK(tube_strips)->Unit(benchmark::kMicrosecond);
BENCHMARK(hive_flight)->Unit(benchmark::kMicrosecond);
BENCHMARK(ring_scene)->Unit(benchmark::kMicrosecond);
BENCHMARK(pulsing_pipe)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
