// Frame cost of the show's last effects (and the unscheduled scroller) on
// the generated show data: one render per iteration, the part's own time
// advancing by 1/60 s per frame, after the cues that make each part busiest.
// The goal is at least 1,000 frames per second on one core (the "fps"
// counter). Run with --benchmark_format=json; reads build/data/tarlo.dat.
#include "../parts/part_bench.h"

#include "parts/finned_sphere.h"
#include "parts/flare_sphere.h"
#include "parts/flared_wire.h"
#include "parts/greetings_scroller.h"
#include "parts/light_beam.h"
#include "parts/spiked_objects.h"

namespace {

using tarlo::bench::run_part;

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

TARLO_BENCHMARK_MAIN()
