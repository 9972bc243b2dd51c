// Frame cost of the light knot, wire-frame tubes, pulsing spheres and
// morphing sphere on the generated show data: one render per iteration, the
// part's own time advancing by 1/60 s per frame, each with the busiest
// music state it reaches (all overlays on, the walker shown, the camera
// drifting). The goal is at least 1,000 frames per second on one core. Run
// with --benchmark_format=json; reads build/data/tarlo.dat.
#include "../parts/part_bench.h"

#include "parts/light_knot.h"
#include "parts/morphing_sphere.h"
#include "parts/pulsing_spheres.h"
#include "parts/tube_credits.h"

namespace {

using tarlo::bench::run_part;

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

TARLO_BENCHMARK_MAIN()
