// Frame cost of each effect on the generated show data: one render per
// iteration, the part's own time advancing by 1/60 s per frame. Run with
// --benchmark_format=json; reads build/data/tarlo.dat.
#include "part_bench.h"

#include "parts/hive.h"
#include "parts/pipe.h"
#include "parts/rings.h"
#include "parts/strip_tube.h"
#include "parts/title.h"

namespace {

using tarlo::bench::run_part;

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

TARLO_BENCHMARK_MAIN()
