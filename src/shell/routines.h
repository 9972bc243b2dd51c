// The one start-up call that picks every routine family's variant, and the
// `--simd=` option that lowers the level for tests, benchmarks and captures.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "core/simd_level.h"

namespace tarlo {

struct family_resolution {
    std::string_view family;
    platform::simd_level level;  // the widest column any of its routines came from
};
inline constexpr std::size_t routine_family_count = 9;

// Resolves every family at `level` (lowered to what the processor runs) and
// says which column each one took.
std::array<family_resolution, routine_family_count> resolve_routines(platform::simd_level level);

// The level the show runs at: the processor's widest when it reports MMX,
// plain otherwise, then no wider than the `--simd=` cap.
platform::simd_level show_simd_level(bool has_mmx);

// The cap `--simd=` set; the widest level until then.
void set_simd_cap(platform::simd_level level);
platform::simd_level simd_cap();

// Takes every "--simd=LEVEL" out of argv (argc shrinks), applying the last
// one as the cap, lowered to what the processor runs. False, with `error`
// set, for an unknown level name.
bool take_simd_option(int& argc, char** argv, std::string& error);

}  // namespace tarlo
