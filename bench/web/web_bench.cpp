// Every effect's frame cost in the browser: the desktop's show benchmark
// (bench/show) without its benchmark library, which the browser build lacks.
// Each part is put into its show state at five times spread over its entry
// (the show rig's replay) and rendered for a tenth of a second at each; one
// line per part: {"entry":N,"variant":"simd|plain","fps":median,"fps_min":min},
// or {"entry":N,"missing":true}. The variant is the program's argument.
#include <emscripten.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "show_rig.h"

namespace {

constexpr std::array<double, 5> sample_fractions = {0.1, 0.3, 0.5, 0.7, 0.9};
constexpr double sample_ms = 100;

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv)
{
    using tarlo::bench::show_slot;
    const bool simd = !(argc > 1 && std::strcmp(argv[1], "plain") == 0);
    const char* variant = simd ? "simd" : "plain";
    std::string why;
    if (!tarlo::bench::open_show(simd, why)) {
        std::fprintf(stderr, "web_bench: %s\n", why.c_str());
        return 1;
    }
    const auto& events = tarlo::bench::show_events();
    for (const show_slot& slot : tarlo::bench::show_slots()) {
        const auto from = tarlo::bench::time_of(slot.start, events);
        const auto to = tarlo::bench::time_of(slot.end, events);
        if (!slot.part || !from || !to || *to <= *from) {
            std::printf("{\"entry\":%d,\"missing\":true}\n", slot.number);
            continue;
        }
        std::vector<double> fps;
        for (const double fraction : sample_fractions) {
            const double t = *from + (*to - *from) * fraction;
            tarlo::bench::replay(slot, t, events);
            slot.part->render(t);  // the first frame after a start may allocate
            int frames = 0;
            const double begin = emscripten_get_now();
            double now = begin;
            while (now - begin < sample_ms) {
                slot.part->render(t);
                ++frames;
                now = emscripten_get_now();
            }
            fps.push_back(frames * 1000.0 / (now - begin));
        }
        std::printf("{\"entry\":%d,\"variant\":\"%s\",\"fps\":%.1f,\"fps_min\":%.1f}\n", slot.number, variant,
                    median(fps), *std::min_element(fps.begin(), fps.end()));
    }
    return 0;
}
