/*
 * Chooses which SIMD variant of each routine family runs. One cap is shared: take_simd_option
 * parses it from the command line, set_simd_cap stores it, and show_simd_level combines it with
 * what the processor reports. Start-up passes that result to resolve_routines, so the cap must be
 * set before then to affect the choice.
 */
#include "shell/routines.h"

#include <cstring>

#include "display/image_converter.h"
#include "parts/flare_sphere.h"
#include "render/render_engine.h"
#include "render/scan_convert.h"
#include "render/span_routines.h"
#include "resources/blend.h"

namespace tarlo {

namespace {
platform::simd_level cap = platform::simd_level::avx2;
}

std::array<family_resolution, routine_family_count> resolve_routines(platform::simd_level level)
{
    level = platform::capped_simd_level(level);
    return {{
        {"row operations", resolve_row_ops(level)},
        {"scaled rows", resolve_scaled_rows(level)},
        {"converters", resolve_converters(level)},
        {"span routines", resolve_span_tables(level)},
        {"texture copy", resolve_texture_copy(level)},
        {"lite apply", resolve_lite_apply(level)},
        {"piece values", raster::resolve_piece_values(level)},
        {"light rays", resolve_light_rays(level)},
        {"enlargement", resolve_enlarge(level)},
    }};
}

platform::simd_level show_simd_level(bool has_mmx)
{
    // Every x86-64 processor with the MMX bit has SSE2 as well.
    const platform::simd_level best = has_mmx ? platform::processor_simd_level() : platform::simd_level::plain;
    // Takes the lower of the two; the integer comparison needs the enumerators to rise from narrow
    // to wide. With an sse2 processor and the initial avx2 cap the answer is sse2.
    return int(best) < int(cap) ? best : cap;
}

void set_simd_cap(platform::simd_level level)
{
    cap = platform::capped_simd_level(level);
}

platform::simd_level simd_cap()
{
    return cap;
}

bool take_simd_option(int& argc, char** argv, std::string& error)
{
    constexpr std::string_view prefix = "--simd=";
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        const std::string_view word = argv[i];
        if (word.substr(0, prefix.size()) != prefix) {
            // Other words slide down over the removed options and keep their order: {prog,
            // --simd=sse2, -window} becomes {prog, -window} with argc 2.
            argv[kept++] = argv[i];
            continue;
        }
        const auto level = platform::parse_simd_level(word.substr(prefix.size()));
        if (!level) {
            error = "unknown --simd level \"" + std::string(word.substr(prefix.size())) +
                    "\" (plain, sse2, ssse3 or avx2)";
            return false;
        }
        set_simd_cap(*level);
    }
    argc = kept;
    argv[argc] = nullptr;
    return true;
}

}  // namespace tarlo
