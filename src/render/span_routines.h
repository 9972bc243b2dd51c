// Span routines: the innermost loops of the software renderer.
//
// A span routine writes one horizontal run of `count` (>= 1) pixels of a
// 32-bit target row. Pixels are 0x00RRGGBB; only the three colour bytes carry
// meaning (the top byte of a result is whatever the variant leaves there).
//
// Texture coordinates u, v are 16.16 texel coordinates of the first pixel,
// du, dv their increment per pixel (wrapping modulo 2^32). `mask` is
// (S - 1) << 16 for a texture of size S; textures have a fixed 1024-byte row
// pitch (see material.h), so the texel byte offset of (u, v) is
// ((u & mask) >> 14) + ((v & mask) >> 6): textures repeat in both directions.
//
// Every routine with a SIMD (SSE2) variant has a plain scalar twin in the same
// file giving the same colour bytes; `namespace plain` and `namespace simd`
// hold them. The texture copy and add also have an AVX2 form, chosen at
// start-up where the processor has it. The bilinear routines read the texel
// to the right and the one below without wrapping, which the texture
// layout's spare row and columns allow.
#pragma once

#include <cstdint>

#include "core/simd_level.h"

namespace tarlo {

using flat_span_routine = void (*)(uint32_t* target, uint32_t colour, int count);
using texture_span_routine = void (*)(uint32_t* target, const uint32_t* texels, int count,
                                      int u, int v, int du, int dv, uint32_t mask);
// Texture span with depth test: W is w * 2^31 at the first pixel, dW its step;
// `depth` points at the depth entry of the first pixel.
using depth_span_routine = void (*)(uint32_t* target, const uint32_t* texels, int count,
                                    int u, int v, int du, int dv, uint32_t mask,
                                    uint16_t* depth, int W, int dW);
// Adds light_table[clamp(lite, 0, 255)] to each pixel with saturation and
// zeroes the lite entry.
using lite_apply_routine = void (*)(uint32_t* target, int16_t* lite, const uint32_t* light_table,
                                    int count);

// One scanline piece of a polygon, for the batch forms below: its first
// pixel, its length (>= 1) and, for texture spans, u and v there.
struct span_piece {
    uint32_t* target;
    int count;
    int u, v;
};
// Batch forms: a rasterizer hands over the pieces of a polygon it has
// collected in one call, whose span routine is inlined and whose set-up for
// the polygon's constants (colour, texture, du, dv) is done once. They give
// the pixels of the span routine called piece after piece.
using flat_pieces_routine = void (*)(const span_piece* pieces, int n, uint32_t colour);
using texture_pieces_routine = void (*)(const span_piece* pieces, int n, const uint32_t* texels, int du,
                                        int dv, uint32_t mask);
// A piece with texture steps of its own (the perspective mapper's), and the
// batch form for such pieces: the span routine called per piece with them.
struct stepped_piece {
    uint32_t* target;
    int count;
    int u, v, du, dv;
};
using stepped_pieces_routine = void (*)(const stepped_piece* pieces, int n, const uint32_t* texels,
                                        uint32_t mask);
// The batch form of a flat or texture span routine declared here; null for
// any other routine (a caller then calls the span routine per piece).
flat_pieces_routine pieces_form(flat_span_routine span);
texture_pieces_routine pieces_form(texture_span_routine span);
stepped_pieces_routine stepped_pieces_form(texture_span_routine span);

// Bytes from one texture row to the next: 256 pixels of 4 bytes, whatever
// the texture's size (material.h ties the layout to it).
inline constexpr int texture_pitch = 1024;

// Byte offset of texel (u, v) from texel (0, 0): u >> 16 texels of 4 bytes
// plus v >> 16 rows of texture_pitch bytes, each folded into one shift.
constexpr uint32_t texel_offset(uint32_t u, uint32_t v, uint32_t mask)
{
    static_assert(texture_pitch == 1 << (16 - 6), "the row shift below is 16 - log2(pitch)");
    return ((u & mask) >> 14) + ((v & mask) >> 6);
}

// The fill (the image classes' row fill) serves both variant sets. The plain
// set and the s-buffer's resolve use this copy, the SIMD set its twin below.
void span_fill(uint32_t* target, uint32_t colour, int count);
void span_texture_copy(uint32_t* target, const uint32_t* texels, int count, int u, int v, int du,
                       int dv, uint32_t mask);
void span_texture_copy_depth(uint32_t* target, const uint32_t* texels, int count, int u, int v,
                             int du, int dv, uint32_t mask, uint16_t* depth, int W, int dW);

namespace plain {
void span_add(uint32_t* target, uint32_t colour, int count);
void span_sub(uint32_t* target, uint32_t colour, int count);
void span_average(uint32_t* target, uint32_t colour, int count);
void span_half_add(uint32_t* target, uint32_t colour, int count);
void span_texture_add(uint32_t* target, const uint32_t* texels, int count, int u, int v, int du,
                      int dv, uint32_t mask);
void span_texture_sub(uint32_t* target, const uint32_t* texels, int count, int u, int v, int du,
                      int dv, uint32_t mask);
// Scalar twins of the bilinear routines; no plain mode table registers them.
void span_bilinear_copy(uint32_t* target, const uint32_t* texels, int count, int u, int v, int du,
                        int dv, uint32_t mask);
void span_bilinear_add(uint32_t* target, const uint32_t* texels, int count, int u, int v, int du,
                       int dv, uint32_t mask);
void span_bilinear_sub(uint32_t* target, const uint32_t* texels, int count, int u, int v, int du,
                       int dv, uint32_t mask);
void lite_apply(uint32_t* target, int16_t* lite, const uint32_t* light_table, int count);
}  // namespace plain

namespace simd {
// Four texel addresses per step; the same pixels as the shared copy.
void span_texture_copy(uint32_t* target, const uint32_t* texels, int count, int u, int v, int du,
                       int dv, uint32_t mask);
// Eight texel addresses per step in AVX2; only where the processor has it.
// Spans under eight pixels take the four-address form.
void span_texture_copy_avx2(uint32_t* target, const uint32_t* texels, int count, int u, int v,
                            int du, int dv, uint32_t mask);
void span_add(uint32_t* target, uint32_t colour, int count);
void span_sub(uint32_t* target, uint32_t colour, int count);
void span_average(uint32_t* target, uint32_t colour, int count);
void span_half_add(uint32_t* target, uint32_t colour, int count);
void span_texture_add(uint32_t* target, const uint32_t* texels, int count, int u, int v, int du,
                      int dv, uint32_t mask);
void span_texture_sub(uint32_t* target, const uint32_t* texels, int count, int u, int v, int du,
                      int dv, uint32_t mask);
// Eight pixels per step in AVX2, only where the processor has it; spans
// under eight pixels take the four-pixel form.
void span_texture_add_avx2(uint32_t* target, const uint32_t* texels, int count, int u, int v, int du,
                           int dv, uint32_t mask);
void span_bilinear_copy(uint32_t* target, const uint32_t* texels, int count, int u, int v, int du,
                        int dv, uint32_t mask);
void span_bilinear_add(uint32_t* target, const uint32_t* texels, int count, int u, int v, int du,
                       int dv, uint32_t mask);
void span_bilinear_sub(uint32_t* target, const uint32_t* texels, int count, int u, int v, int du,
                       int dv, uint32_t mask);
void lite_apply(uint32_t* target, int16_t* lite, const uint32_t* light_table, int count);
}  // namespace simd

// The families of the lite apply and of the texture copy, a cell per level.
extern const platform::variant_entry<lite_apply_routine> lite_apply_variants;
extern const platform::variant_entry<texture_span_routine> texture_copy_variants;
// The routines in use (plain until resolved); the s-buffer's resolve copies
// texture spans with `current_texture_copy`.
extern lite_apply_routine current_lite_apply;
extern texture_span_routine current_texture_copy;
// Make the routines of `level` current; each returns the column it took.
platform::simd_level resolve_lite_apply(platform::simd_level level);
platform::simd_level resolve_texture_copy(platform::simd_level level);

// The lite-buffer apply routine of the chosen variant.
lite_apply_routine select_lite_apply(bool use_simd);
// The texture copy of the chosen variant: with SIMD, the widest form the
// processor runs.
texture_span_routine select_texture_copy(bool use_simd);

}  // namespace tarlo
