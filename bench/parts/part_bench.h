// Shared set-up of the effect benchmarks (parts_bench, parts_middle_bench,
// parts_last_bench): `open_data` opens build/data/tarlo.dat once and makes
// the frame objects the parts draw into (the program's entry,
// TARLO_BENCHMARK_MAIN, chose the routine variants); `run_part` measures one
// part's frame cost, one render per iteration, the part's own time advancing
// by 1/60 s per frame. The frame objects live to the end of the program (as
// in the show).
// Needs TARLO_DATA_DIR defined by the including target.
#pragma once

#include <benchmark/benchmark.h>

#include <filesystem>
#include <initializer_list>
#include <string>
#include <utility>

#include "render/output.h"
#include "render/render_engine.h"
#include "resources/blend.h"
#include "resources/filesystem.h"
#include "resources/image.h"
#include "scene/load_3ds.h"
#include "core/demo_part.h"
#include "parts/frame_objects.h"

#include "../bench_main.h"

namespace tarlo::bench {

// False when the generated show data is missing.
inline bool open_data()
{
    static const bool ready = [] {
        const std::string path = std::string(TARLO_DATA_DIR) + "/tarlo.dat";
        if (!std::filesystem::exists(path))
            return false;
        use_library(path.c_str());
        set_default_engine(get_render_engine());
        has_mmx = 1;
        frame_image = new image32(frame_width, frame_height);
        work_image = new image32(frame_width, frame_height);
        frame_output = new image32_output(frame_image);
        return true;
    }();
    return ready;
}

// Renders the part from `start`; `events` (position, seconds after the start)
// are fed to sync first, so the busiest state of the part is measured.
inline void run_part(benchmark::State& state, demo_part& (*part_of)(),
                     std::initializer_list<std::pair<music_position, double>> events)
{
    if (!open_data()) {
        state.SkipWithError("generated show data missing (build the data first)");
        return;
    }
    demo_part& part = part_of();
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

}  // namespace tarlo::bench
