// Instruction-set levels of the pixel routines and the tables that hold one
// routine per level.
//
// A routine family keeps, for each of its operations, a row with a cell per
// level. A null cell means "nothing wider here": resolving a row at a level
// takes the nearest filled cell at or below it, so a family that has only a
// plain and an SSE2 form runs its SSE2 form at the AVX2 level too. Families
// are resolved in one start-up call, never during static initialisation.
#pragma once

#include <array>
#include <optional>
#include <string_view>

// Which x86 levels this build has code for. TARLO_SSE2_CELL(f) and its kin
// name f in a variant row where the build has that level and leave the cell
// empty elsewhere, so that rows read the same on every processor family.
// The browser build compiles the SSE2 and SSSE3 forms to wasm SIMD128
// (it is built with -msimd128 -mssse3), so it has those levels and gives the
// desktop's pixels.
#if (defined(__x86_64__) || defined(__EMSCRIPTEN__)) && defined(__SSE2__)
#define TARLO_HAVE_SSE2 1
#define TARLO_SSE2_CELL(f) f
#else
#define TARLO_HAVE_SSE2 0
#define TARLO_SSE2_CELL(f) nullptr
#endif
#if (defined(__x86_64__) && defined(__GNUC__)) || (defined(__EMSCRIPTEN__) && defined(__SSSE3__))
#define TARLO_HAVE_SSSE3 1
#define TARLO_SSSE3_CELL(f) f
#else
#define TARLO_HAVE_SSSE3 0
#define TARLO_SSSE3_CELL(f) nullptr
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#define TARLO_HAVE_AVX2 1
#define TARLO_AVX2_CELL(f) f
#else
#define TARLO_HAVE_AVX2 0
#define TARLO_AVX2_CELL(f) nullptr
#endif

namespace tarlo::platform {

enum class simd_level { plain, sse2, ssse3, avx2 };
inline constexpr int simd_level_count = 4;

inline constexpr std::array<std::string_view, simd_level_count> simd_level_names{"plain", "sse2", "ssse3",
                                                                                "avx2"};

constexpr std::string_view name_of(simd_level level)
{
    return simd_level_names[std::size_t(level)];
}

constexpr std::optional<simd_level> parse_simd_level(std::string_view name)
{
    for (int i = 0; i < simd_level_count; ++i)
        if (simd_level_names[std::size_t(i)] == name)
            return simd_level(i);
    return std::nullopt;
}

// The widest level both this build and this processor run (plain off x86).
simd_level processor_simd_level();

// The processor's widest level when `simd`, else plain: the two variants
// the older yes-or-no selectors speak of.
simd_level simd_or_plain(bool simd);

// `wanted`, lowered to what the processor runs.
simd_level capped_simd_level(simd_level wanted);

template <class Routine>
using variant_row = std::array<Routine, simd_level_count>;

// One operation of a family: its name (for tests and reports) and its cells.
template <class Routine>
struct variant_entry {
    std::string_view name;
    variant_row<Routine> cells;
};

template <class Routine>
struct resolved_cell {
    Routine routine;
    simd_level level;  // the column the routine came from
};

// The routine of `row` at `level`: the nearest filled cell at or below it.
// Null (at plain) when the row has no routine at all up to that level.
template <class Routine>
constexpr resolved_cell<Routine> resolve(const variant_row<Routine>& row, simd_level level)
{
    for (int l = int(level); l > 0; --l)
        if (row[std::size_t(l)])
            return {row[std::size_t(l)], simd_level(l)};
    return {row[0], simd_level::plain};
}

// Makes `current` the routine of `entry` at `level` (lowered to what the
// processor runs); returns the column it came from.
template <class Routine>
simd_level resolve_into(const variant_entry<Routine>& entry, simd_level level, Routine& current)
{
    const resolved_cell<Routine> cell = resolve(entry.cells, capped_simd_level(level));
    current = cell.routine;
    return cell.level;
}

constexpr simd_level wider(simd_level a, simd_level b)
{
    return int(a) > int(b) ? a : b;
}

}  // namespace tarlo::platform
