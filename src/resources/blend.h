// 2D compositing on image32 targets: the blend tables, the six row
// operations (and the paletted copy behind image32::blit of an image8),
// clipped blits built on them and the scaled blits.
//
// Pixels are 0xTTRRGGBB words; T is transparency (0 opaque, 255 fully
// transparent). Sources of `row_over` are pre-multiplied: the source colour
// is added unchanged and the destination shows through by T / 256.
//
// Every row operation exists as plain integer code and as SIMD code (SSE2,
// with AVX2 forms of the direct ones where the processor has AVX2).
// `init_blend_tables` chooses one set for the whole run into `row_ops`;
// `select_scaled_rows` does the same for the scaled blits' inner loops. Both
// sets give the same colour channels, except that the plain `row_over`
// rounds blue to nearest (the SIMD one truncates) and the plain add/subtract
// forms OR/AND the top bytes where the SIMD ones saturate them.
//
// Row operations take (destination, source, pixel count); the table forms
// take 8-bit source indices and a 256-word colour table before the count.
// Counts of 0 or less do nothing. Rows must not overlap partially.
//
// Main thread only: `set_opacity` fills global scratch state that
// `row_over_alpha` reads, so set the opacity right before the blit using it.
#pragma once

#include <array>
#include <cstdint>

#include "core/simd_level.h"
#include "resources/image.h"

namespace tarlo {

using row_op = void (*)(std::uint32_t* dst, const std::uint32_t* src, int count);
using row_lut_op = void (*)(std::uint32_t* dst, const std::uint8_t* src, const std::uint32_t* table, int count);

// The six row operations, in this order, then the paletted copy.
struct row_op_table {
    row_op row_over;        // k = src.k + floor(dst.k * src.T / 256), no saturation; top byte 0
    row_op row_over_alpha;  // T' = fade[a][src.T]; k = floor(dst.k * T' / 256) + mul[a][src.k]; top 0
    row_op row_add;         // k = min(255, dst.k + src.k)
    row_op row_sub;         // k = max(0, dst.k - src.k)
    row_lut_op row_add_lut; // as row_add with table[src[i]] as the source pixel
    row_lut_op row_sub_lut; // as row_sub with table[src[i]] as the source pixel
    row_lut_op row_copy_lut; // dst[i] = table[src[i]] (image32::blit of an image8)
};

// The set in use; the plain set until `init_blend_tables` chooses.
extern row_op_table row_ops;

// The plain (false) or the SIMD (true) set: AVX2 forms where the processor
// has them, SSE2 otherwise (same pixels either way). Without SSE2 both are
// plain.
const row_op_table& select_row_ops(bool simd);

// One particular SIMD set, or null when this build or processor lacks it
// (tests and benchmarks check each).
enum class simd_width { sse2, avx2 };
const row_op_table* simd_row_ops(simd_width width);

// The operations by level, in the order of `row_op_table`; each resolves on
// its own, so a level a row lacks falls back to the row's next one down.
extern const std::array<platform::variant_entry<row_op>, 4> row_op_rows;
extern const std::array<platform::variant_entry<row_lut_op>, 3> row_lut_op_rows;

// The set at `level`; `resolved`, when given, receives the widest column
// any of its operations came from.
row_op_table row_ops_at(platform::simd_level level, platform::simd_level* resolved = nullptr);
// Makes the set at `level` the one in use; returns its widest column.
platform::simd_level resolve_row_ops(platform::simd_level level);

using blend_table = std::array<std::array<std::uint8_t, 256>, 256>;

// mul_table[a][v] = floor(a * v / 256).
extern const blend_table mul_table;
// fade_table[a][t] = trunc(t * f + (1 - f) * 255) with f = a / 256:
// the transparency left of a pixel of transparency t drawn at opacity a.
extern const blend_table fade_table;

// Scratch state of `row_over_alpha`, filled by `set_opacity`.
struct opacity_state {
    int a = 255;
    std::array<std::uint8_t, 256> mul_row{};   // mul_table[a]
    std::array<std::uint8_t, 256> fade_row{};  // fade_table[a]
    alignas(16) std::array<std::uint16_t, 8> a_words{};  // a in every 16-bit lane
};
extern opacity_state opacity;

// Chooses the row operations (plain or SIMD) for the run. The tables
// themselves are built at compile time.
void init_blend_tables(bool simd);

// a = trunc(opacity * 256) clamped to 0-255 (NaN counts as 0).
void set_opacity(float opacity);

// Clipped blits: the source's top-left pixel lands at (x, y); clipping as
// image32::blit. Contiguous 32-bit images go to the row operation in one call.
void blit_over(image32& dst, const image32& src, int x, int y);
void blit_add(image32& dst, const image32& src, int x, int y);
void blit_sub(image32& dst, const image32& src, int x, int y);
void blit_add_palette(image32& dst, const image8& src, int x, int y);
void blit_sub_palette(image32& dst, const image8& src, int x, int y);

// Inner loop of a scaled blit: count pixels, source pixel u >> 16 each,
// u in 16.16 fixed point growing by du.
using scaled_row = void (*)(std::uint32_t* dst, const std::uint32_t* src_row, std::uint32_t u,
                            std::uint32_t du, int count);
struct scaled_row_table {
    scaled_row copy;
    scaled_row add;
    scaled_row sub;
};
// The set in use; plain until `select_scaled_rows` chooses.
extern scaled_row_table scaled_rows;
const scaled_row_table& scaled_rows_variant(bool simd);
extern const std::array<platform::variant_entry<scaled_row>, 3> scaled_row_rows;
scaled_row_table scaled_rows_at(platform::simd_level level, platform::simd_level* resolved = nullptr);
platform::simd_level resolve_scaled_rows(platform::simd_level level);
// Picks the plain or SIMD inner loops of the scaled blits. The SIMD copy is
// an AVX2 form where the processor has AVX2 (the plain loop otherwise).
void select_scaled_rows(bool simd);

// Scaled blits: the source, scaled by (sx, sy) (positive), centred on
// (cx, cy), nearest-neighbour sampled. Copy replaces, add and sub saturate.
// Float-to-integer conversions round toward +infinity; the 16.16 steps are
// one unit short of 65536 / scale, and a start that rounding would push past
// the last column or row is moved back, so no sample leaves the source.
void blit_scaled_copy(image32& dst, const image32& src, float cx, float cy, float sx, float sy);
void blit_scaled_add(image32& dst, const image32& src, float cx, float cy, float sx, float sy);
void blit_scaled_sub(image32& dst, const image32& src, float cx, float cy, float sx, float sy);

}  // namespace tarlo
