// Perspective-correct texture mapping in 16 x 16 screen tiles: tiles the
// polygon covers completely interpolate exact corner values bilinearly, tiles
// its edge crosses get exact values at both ends of each scanline piece.
#include <array>
#include <bit>
#include <cmath>

#include "core/simd_vector.h"
#include "render/material.h"
#include "render/output.h"
#include "render/raster.h"
#include "render/render_engine.h"
#include "render/scan_convert.h"
#include "resources/image.h"

namespace tarlo {

using raster::ceil_fixed;
using raster::ceil_int;

namespace {

constexpr int tile = 16;

// Entry n = 1/n, entry 0 = 0; only 1..16 are reached.
constexpr std::array<float, 33> reciprocal = [] {
    std::array<float, 33> r{};
    for (int n = 1; n < 33; ++n) r[size_t(n)] = 1.0f / float(n);
    return r;
}();

#if TARLO_HAVE_SSE2
__m128i load4(const int* values)
{
    return _mm_load_si128(reinterpret_cast<const __m128i*>(values));
}

__m128i load4u(const int* values)
{
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(values));
}

void store4u(int* out, __m128i values)
{
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), values);
}

// a where the mask is set, b elsewhere.
__m128i select4(__m128i mask, __m128i a, __m128i b)
{
    return _mm_or_si128(_mm_and_si128(mask, a), _mm_andnot_si128(mask, b));
}

// Lane-wise maximum and minimum of int32 lanes (SSE2 has neither).
__m128i max4(__m128i a, __m128i b)
{
    return select4(_mm_cmpgt_epi32(a, b), a, b);
}

__m128i min4(__m128i a, __m128i b)
{
    return select4(_mm_cmplt_epi32(a, b), a, b);
}

// op(op(lane 0, lane 1), op(lane 2, lane 3)) for min4 or max4.
int horizontal(__m128i x, __m128i (*op)(__m128i, __m128i))
{
    x = op(x, _mm_shuffle_epi32(x, _MM_SHUFFLE(1, 0, 3, 2)));
    x = op(x, _mm_shuffle_epi32(x, _MM_SHUFFLE(2, 3, 0, 1)));
    return _mm_cvtsi128_si32(x);
}

// Bit j set where lane j % 4 of test(j / 4) is set, for 4 * groups lines
// (groups 4 or 8): the compare masks packed down to one byte per line.
template <int groups, class Test>
uint32_t line_mask(Test test)
{
    uint32_t mask = 0;
    for (int g = 0; g < groups; g += 4) {
        const __m128i low = _mm_packs_epi32(test(g), test(g + 1)), high = _mm_packs_epi32(test(g + 2), test(g + 3));
        mask |= uint32_t(_mm_movemask_epi8(_mm_packs_epi16(low, high))) << (4 * g);
    }
    return mask;
}
#endif

// Most lines of a polygon drawn without bands (see draw_narrow).
constexpr int narrow_lines = 32;

// Scanline pieces waiting to be drawn, in drawing order, at most `capacity`
// (one draw_pieces call); room past them for the lanes a column's gathering
// writes beyond its last piece and for draw_pieces' padding.
struct piece_list {
    static constexpr int capacity = 4 * tile;
    alignas(16) int x[capacity + narrow_lines + 4], y[capacity + narrow_lines + 4], m[capacity + narrow_lines + 4];
    int n = 0;
};

// w is at most 1 at the near plane; 2^31 would wrap to a far depth, so the
// fixed-point value stops a little short (still nearer than anything else).
constexpr double depth_scale = 2147483648.0;
constexpr double depth_limit = 2147483648.0 - 1024.0;

int32_t depth_fixed(double w_scaled)
{
    return ceil_fixed(std::min(w_scaled, depth_limit));
}

}  // namespace

// --- Scanline piece values -------------------------------------------------

namespace raster {

void plain::piece_values(const plane& w, const plane& uw, const plane& vw, const int* xs, const int* ys,
                         const int* ms, int n, bool with_depth, piece_quad* out)
{
    for (int i = 0; i < n; ++i) {
        piece_quad& q = out[i / 4];
        const int k = i % 4;
        const double x = xs[i], y = ys[i], m = ms[i];
        // The planes are linear: the far end is the near end plus m steps.
        const double ws = w.at(x, y), us = uw.at(x, y), vs = vw.at(x, y);
        const double we = ws + m * w.dx, ue = us + m * uw.dx, ve = vs + m * vw.dx;
        const double inverse_s = 1.0 / ws, inverse_e = 1.0 / we;
        const double su = us * inverse_s, sv = vs * inverse_s, eu = ue * inverse_e, ev = ve * inverse_e;
        const double r = reciprocal[size_t(ms[i])];
        q.u[k] = ceil_fixed(su);
        q.v[k] = ceil_fixed(sv);
        q.du[k] = ceil_fixed((eu - su) * r);
        q.dv[k] = ceil_fixed((ev - sv) * r);
        q.w[k] = with_depth ? depth_fixed(ws * depth_scale) : 0;
        q.dw[k] = with_depth ? ceil_fixed((we - ws) * depth_scale * r) : 0;
    }
}

#if TARLO_HAVE_SSE2
// One kernel for both widths (piece_values_kernel.h); per width, only the
// conversion of a record's lanes differs.
namespace {
namespace sse2 {

inline void ceil_fixed_x4(const __m128d (&x)[2], int32_t* out)
{
    raster::ceil_fixed_x4(x[0], x[1], out);
}

#include "render/piece_values_kernel.h"

}  // namespace sse2
}  // namespace

// Two pieces per double vector, four per record.
void simd::piece_values(const plane& w, const plane& uw, const plane& vw, const int* xs, const int* ys,
                        const int* ms, int n, bool with_depth, piece_quad* out)
{
    sse2::piece_values<vec128>(w, uw, vw, xs, ys, ms, n, with_depth, out);
}
#endif

#if TARLO_HAVE_AVX2
TARLO_BEGIN_AVX2

namespace {
namespace avx2 {

// ceil_fixed of four lanes into out[0..3]. Rounded up first, a lane converts
// exactly; one the 32-bit conversion cannot hold (NaN included) comes out as
// INT32_MIN, and any such lane sends all four through ceil_fixed.
inline void ceil_fixed_x4(const __m256d (&x)[1], int32_t* out)
{
    const __m128i up = _mm256_cvttpd_epi32(_mm256_round_pd(x[0], _MM_FROUND_TO_POS_INF | _MM_FROUND_NO_EXC));
    if (_mm_movemask_epi8(_mm_cmpeq_epi32(up, _mm_set1_epi32(INT32_MIN))) == 0) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), up);
        return;
    }
    alignas(32) double lanes[4];
    _mm256_store_pd(lanes, x[0]);
    for (int i = 0; i < 4; ++i) out[i] = ceil_fixed(lanes[i]);
}

#include "render/piece_values_kernel.h"

}  // namespace avx2
}  // namespace

TARLO_END_AVX2
#endif

const platform::variant_entry<piece_value_routine> piece_value_variants{
    "piece_values",
    {&plain::piece_values, TARLO_SSE2_CELL(&simd::piece_values), nullptr,
     TARLO_AVX2_CELL(&avx2::piece_values<vec256>)}};

piece_value_routine select_piece_values(bool use_simd)
{
    const platform::simd_level level = platform::simd_or_plain(use_simd);
    return platform::resolve(piece_value_variants.cells, level).routine;
}

namespace {
piece_value_routine piece_values = &plain::piece_values;
}

platform::simd_level resolve_piece_values(platform::simd_level level)
{
    return platform::resolve_into(piece_value_variants, level, piece_values);
}

}  // namespace raster

namespace {

using raster::piece_values;

struct corner {
    double u, v, w;
};

// The depth variant is a separate instantiation: no per-piece test of it.
template <bool with_depth>
struct mapper {
    raster::plane w, uw, vw;
    image32& target;
    uint16_t* depth;  // null for the plain variant
    const uint32_t* texels;
    uint32_t mask;
    const span_cell& cell;
    corner at(double x, double y) const
    {
        // One reciprocal serves both coordinates.
        double wv = w.at(x, y), inverse = 1.0 / wv;
        return {uw.at(x, y) * inverse, vw.at(x, y) * inverse, wv};
    }

    void piece(int x, int y, int count, int32_t u, int32_t v, int32_t du, int32_t dv, int32_t W,
               int32_t dW) const
    {
        uint32_t* row = target.row32(y) + x;
        if constexpr (with_depth)
            cell.depth(row, texels, count, u, v, du, dv, mask, depth + ptrdiff_t(y) * target.width + x, W, dW);
        else
            cell.texture(row, texels, count, u, v, du, dv, mask);
    }

    // Draws the scanline pieces [xs[i], xs[i] + ms[i]) of lines ys[i],
    // i < n <= piece_list::capacity, each with exact values at both ends;
    // their values are all computed before the first span (the divisions
    // then overlap instead of waiting behind span routines). Entries n ..
    // n + 2 are overwritten with copies of the last piece.
    void draw_pieces(int* xs, int* ys, int* ms, int n) const
    {
        for (int k = n; k < n + 3; ++k) {
            xs[k] = xs[n - 1];
            ys[k] = ys[n - 1];
            ms[k] = ms[n - 1];
        }
        raster::piece_quad values[(piece_list::capacity + 3) / 4];
        piece_values(w, uw, vw, xs, ys, ms, n, with_depth, values);
        // Everything the calls need, held across them.
        const texture_span_routine texture = cell.texture;
        const depth_span_routine depth_routine = cell.depth;
        const uint32_t* const tex = texels;
        const uint32_t tex_mask = mask;
        uint8_t* const pixels = target.row(0);
        const ptrdiff_t pitch = target.bytes_per_row;
        uint16_t* const depth_rows = depth;
        const ptrdiff_t depth_pitch = target.width;
        if (!with_depth && cell.stepped_pieces) {
            stepped_piece batch[piece_list::capacity];
            for (int i = 0; i < n; ++i) {
                const raster::piece_quad& q = values[i / 4];
                const int k = i % 4;
                uint32_t* row = reinterpret_cast<uint32_t*>(pixels + ys[i] * pitch) + xs[i];
                batch[i] = {row, ms[i], q.u[k], q.v[k], q.du[k], q.dv[k]};
            }
            cell.stepped_pieces(batch, n, tex, tex_mask);
            return;
        }
        for (int i = 0; i < n; ++i) {
            const raster::piece_quad& q = values[i / 4];
            const int k = i % 4;
            uint32_t* row = reinterpret_cast<uint32_t*>(pixels + ys[i] * pitch) + xs[i];
            if constexpr (with_depth)
                depth_routine(row, tex, ms[i], q.u[k], q.v[k], q.du[k], q.dv[k], tex_mask,
                              depth_rows + ys[i] * depth_pitch + xs[i], q.w[k], q.dw[k]);
            else
                texture(row, tex, ms[i], q.u[k], q.v[k], q.du[k], q.dv[k], tex_mask);
        }
    }

    void full_tile(int bx, int y, int h, const corner& tl, const corner& tr, const corner& bl,
                   const corner& br) const
    {
        const double rh = reciprocal[size_t(h)];
        int32_t U = ceil_fixed(tl.u), V = ceil_fixed(tl.v);
        int32_t DU = ceil_fixed((tr.u - tl.u) * 0.0625), DV = ceil_fixed((tr.v - tl.v) * 0.0625);
        int32_t dU = ceil_fixed((bl.u - tl.u) * rh), dV = ceil_fixed((bl.v - tl.v) * rh);
        int32_t dDU = ceil_fixed(((br.u - bl.u) * 0.0625 - (tr.u - tl.u) * 0.0625) * rh);
        int32_t dDV = ceil_fixed(((br.v - bl.v) * 0.0625 - (tr.v - tl.v) * 0.0625) * rh);
        int32_t W = 0, DW = 0, dW = 0, dDW = 0;
        if constexpr (with_depth) {
            W = depth_fixed(tl.w * depth_scale);
            DW = ceil_fixed((tr.w - tl.w) * 0.0625 * depth_scale);
            dW = ceil_fixed((bl.w - tl.w) * rh * depth_scale);
            dDW = ceil_fixed(((br.w - bl.w) * 0.0625 - (tr.w - tl.w) * 0.0625) * depth_scale * rh);
        }
        // Integer stepping wraps like the texture coordinates themselves.
        // Without depth, the lines go to the batch form in one call.
        stepped_piece batch[tile];
        const bool batched = !with_depth && cell.stepped_pieces;
        for (int j = 0; j < h; ++j) {
            if (batched)
                batch[j] = {target.row32(y + j) + bx, tile, U, V, DU, DV};
            else
                piece(bx, y + j, tile, U, V, DU, DV, W, DW);
            U = int32_t(uint32_t(U) + uint32_t(dU));
            V = int32_t(uint32_t(V) + uint32_t(dV));
            DU = int32_t(uint32_t(DU) + uint32_t(dDU));
            DV = int32_t(uint32_t(DV) + uint32_t(dDV));
            if constexpr (with_depth) {
                W = int32_t(uint32_t(W) + uint32_t(dW));
                DW = int32_t(uint32_t(DW) + uint32_t(dDW));
            }
        }
        if (batched) cell.stepped_pieces(batch, h, texels, mask);
    }

    void flush(piece_list& pieces) const
    {
        if (pieces.n) draw_pieces(pieces.x, pieces.y, pieces.m, pieces.n);
        pieces.n = 0;
    }

    // Appends the pieces of column [bx, column_end) on the lines whose bit is
    // set in `lines`: line j is y0 + j with pixel bounds [left_x[j],
    // right_x[j]). Both arrays are read for 16 lines (32 when `lines` has a
    // bit past 15) and 3 entries past the last line.
    void gather_column(int bx, int column_end, const int* left_x, const int* right_x, uint32_t lines, int y0,
                       piece_list& pieces) const
    {
        // A line has pixels in the column if it has any, starts left of the
        // column's end and ends right of its start.
#if TARLO_HAVE_SSE2
        const __m128i first = _mm_set1_epi32(bx), last = _mm_set1_epi32(column_end);
        const auto in_column_test = [&](int q) {
            return _mm_and_si128(_mm_cmplt_epi32(load4(left_x + 4 * q), last),
                                 _mm_cmpgt_epi32(load4(right_x + 4 * q), first));
        };
        const uint32_t in_column =
            lines & (lines >> tile ? line_mask<8>(in_column_test) : line_mask<4>(in_column_test));
#else
        uint32_t in_column = 0;
        for (uint32_t rest = lines; rest; rest &= rest - 1) {
            const int j = std::countr_zero(rest);
            in_column |= uint32_t(left_x[j] < column_end && right_x[j] > bx) << j;
        }
#endif
        if (!in_column) return;
        const int j0 = std::countr_zero(in_column);
        const uint32_t run = in_column >> j0;
        if ((run & (run + 1)) == 0) {
            // One run of lines (the usual case: the bounds are monotone along
            // an edge): four pieces per step, no test per line.
            const int j1 = j0 + std::countr_one(run);
#if TARLO_HAVE_SSE2
            for (int j = j0; j < j1; j += 4) {
                const __m128i xs = max4(load4u(left_x + j), first);
                const __m128i xe = min4(load4u(right_x + j), last);
                const int at = pieces.n + (j - j0);
                store4u(pieces.x + at, xs);
                store4u(pieces.m + at, _mm_sub_epi32(xe, xs));
                store4u(pieces.y + at, _mm_add_epi32(_mm_set1_epi32(y0 + j), _mm_set_epi32(3, 2, 1, 0)));
            }
#else
            for (int j = j0; j < j1; ++j) {
                const int at = pieces.n + (j - j0);
                const int xs = std::max(left_x[j], bx);
                pieces.x[at] = xs;
                pieces.m[at] = std::min(right_x[j], column_end) - xs;
                pieces.y[at] = y0 + j;
            }
#endif
            pieces.n += j1 - j0;
            return;
        }
        // Lines with gaps (slivers narrower than a pixel): one by one.
        for (uint32_t rest = in_column; rest; rest &= rest - 1) {
            const int j = std::countr_zero(rest);
            const int xs = std::max(left_x[j], bx);
            pieces.x[pieces.n] = xs;
            pieces.y[pieces.n] = y0 + j;
            pieces.m[pieces.n] = std::min(right_x[j], column_end) - xs;
            ++pieces.n;
        }
    }

    // Lines [y, y + h) of the edges' current lines, `skip` lines below them.
    template <class Edge>
    void band(int y, int h, const Edge& left, const Edge& right, int skip) const
    {
        // Each line's pixel bounds, four lines per step (h rounded up; the
        // lanes past it are computed and never used). The conversion is
        // monotone, so the ends of the band give the bounds' extremes.
        alignas(16) int left_x[tile + 4] = {}, right_x[tile + 4] = {};
        for (int j = 0; j < h; j += 4) {
            left.ceil_x4(skip + j, left_x + j);
            right.ceil_x4(skip + j, right_x + j);
        }
        const int l_min = std::min(left_x[0], left_x[h - 1]), l_max = std::max(left_x[0], left_x[h - 1]);
        const int r_min = std::min(right_x[0], right_x[h - 1]), r_max = std::max(right_x[0], right_x[h - 1]);
        const int width = target.width;
        const int start = std::max(l_min, 0) & ~(tile - 1);
        const int end = std::min(r_max + 1, width);
        // Bit j set: line j has pixels at all.
#if TARLO_HAVE_SSE2
        const uint32_t lines =
            line_mask<4>([&](int q) { return _mm_cmplt_epi32(load4(left_x + 4 * q), load4(right_x + 4 * q)); }) &
            ((1u << h) - 1);
#else
        uint32_t lines = 0;
        for (int j = 0; j < h; ++j)
            lines |= uint32_t(left_x[j] < right_x[j]) << j;
#endif
        bool previous_full = false;
        corner tr{}, br{};
        // Partial tiles' pieces are drawn in batches: before a full tile,
        // when a further column might not fit, at the end.
        piece_list pieces;
        for (int bx = start; bx < end; bx += tile) {
            // A full tile must also end inside the target (widths not a multiple of 16).
            if (bx >= l_max && bx + tile <= r_min && bx + tile <= width) {
                flush(pieces);
                corner tl = previous_full ? tr : at(bx, y);
                corner bl = previous_full ? br : at(bx, y + h);
                tr = at(bx + tile, y);
                br = at(bx + tile, y + h);
                full_tile(bx, y, h, tl, tr, bl, br);
                previous_full = true;
                continue;
            }
            previous_full = false;
            if (pieces.n > piece_list::capacity - tile) flush(pieces);
            gather_column(bx, std::min(bx + tile, width), left_x, right_x, lines, y, pieces);
        }
        flush(pieces);
    }

    // A polygon of at most narrow_lines lines none of which is 16 pixels
    // wide can have no full tile in any band: its pieces are those of the
    // bands, gathered column by column over the whole polygon at once (the
    // per-band work was most of a small polygon's cost). False, with nothing
    // drawn, for any other polygon.
    bool draw_narrow(const vertex* const* v, int n, bool back_facing) const
    {
        // The bounds are stored for the column pass, but what is decided here
        // comes from the registers: runs start at any line, so loading the
        // stores straight back would straddle them and stall.
        alignas(16) int left_x[narrow_lines + 4] = {}, right_x[narrow_lines + 4] = {};
        int count = 0, y0 = 0;
        bool fits = true;
        uint32_t lines = 0, wide = 0;  // bit j: line j has pixels, is 16 or more wide
#if TARLO_HAVE_SSE2
        __m128i left_min = _mm_set1_epi32(INT32_MAX), right_max = _mm_set1_epi32(INT32_MIN);
        const __m128i widest = _mm_set1_epi32(tile - 1), lane = _mm_set_epi32(3, 2, 1, 0);
#else
        int l_min = INT32_MAX, r_max = INT32_MIN;
#endif
        raster::scan_polygon<0>(
            v, n, back_facing, [](const vertex&, auto&) {}, [&](int y, int run, const auto& a, const auto& b) {
                if (count == 0) y0 = y;
                fits = fits && count + run <= narrow_lines;
                if (!fits) return;
#if TARLO_HAVE_SSE2
                // Four lines per step; lanes past the run are no lines of it.
                for (int j = 0; j < run; j += 4) {
                    const __m128i l = raster::ceil_int4(a.x4(j)), r = raster::ceil_int4(b.x4(j));
                    store4u(left_x + count + j, l);
                    store4u(right_x + count + j, r);
                    const __m128i in_run = _mm_cmplt_epi32(lane, _mm_set1_epi32(run - j));
                    const auto bits = [&](__m128i test) {
                        return uint32_t(_mm_movemask_ps(_mm_castsi128_ps(_mm_and_si128(in_run, test))))
                               << (count + j);
                    };
                    lines |= bits(_mm_cmplt_epi32(l, r));
                    wide |= bits(_mm_cmpgt_epi32(_mm_sub_epi32(r, l), widest));
                    left_min = min4(left_min, select4(in_run, l, _mm_set1_epi32(INT32_MAX)));
                    right_max = max4(right_max, select4(in_run, r, _mm_set1_epi32(INT32_MIN)));
                }
#else
                for (int j = 0; j < run; ++j) {
                    const int l = ceil_int(a.x(j)), r = ceil_int(b.x(j));
                    left_x[count + j] = l;
                    right_x[count + j] = r;
                    lines |= uint32_t(l < r) << (count + j);
                    // The difference wraps as the vector lanes' does.
                    wide |= uint32_t(int32_t(uint32_t(r) - uint32_t(l)) > tile - 1) << (count + j);
                    l_min = std::min(l_min, l);
                    r_max = std::max(r_max, r);
                }
#endif
                count += run;
            });
        // A line 16 or more pixels wide sends the polygon to the bands.
        if (!fits || wide) return false;
        if (!lines) return true;
#if TARLO_HAVE_SSE2
        const int l_min = horizontal(left_min, min4), r_max = horizontal(right_max, max4);
#endif
        const int width = target.width;
        piece_list pieces;
        for (int bx = std::max(l_min, 0) & ~(tile - 1), end = std::min(r_max + 1, width); bx < end; bx += tile) {
            if (pieces.n > piece_list::capacity - narrow_lines) flush(pieces);
            gather_column(bx, std::min(bx + tile, width), left_x, right_x, lines, y0, pieces);
        }
        flush(pieces);
        return true;
    }
};

}  // namespace

namespace {

void draw_polygon(const face& f, image32& target, uint16_t* depth, bool allow_narrow)
{
    const int n = f.vertex_count;
    const vertex* const* v = f.vertices;
    // The triple with the largest area gives the most precise gradients.
    int best = 0;
    double best_d = 0;
    for (int i = 0; i + 2 < n; ++i) {
        double d = raster::area2(*v[i], *v[i + 1], *v[i + 2]);
        if (std::fabs(d) > std::fabs(best_d)) {
            best = i;
            best_d = d;
        }
    }
    if (best_d == 0) return;

    const auto& m = static_cast<const image32_material&>(*f.material);
    const double T = double(m.size()) * 65536.0;
    const vertex &p = *v[best], &q = *v[best + 1], &r = *v[best + 2];
    const double inverse_d = 1.0 / best_d;
    auto draw = [&](const auto& map) {
        if (allow_narrow && map.draw_narrow(v, n, f.back_facing)) return;
        raster::scan_polygon<0>(v, n, f.back_facing, [](const vertex&, auto&) {},
                                [&](int y, int lines, const auto& a, const auto& b) {
                                    // Bands never cross a vertex: they split each run.
                                    for (int done = 0; done < lines; done += tile) {
                                        int h = std::min(lines - done, tile);
                                        map.band(y + done, h, a, b, done);
                                    }
                                });
    };
    const raster::plane pw = raster::solve_plane(p, q, r, p.w, q.w, r.w, inverse_d);
    const raster::plane puw = raster::solve_plane(p, q, r, p.uw * T, q.uw * T, r.uw * T, inverse_d);
    const raster::plane pvw = raster::solve_plane(p, q, r, p.vw * T, q.vw * T, r.vw * T, inverse_d);
    const uint32_t* texels = m.texture->row32(0);
    const uint32_t mask = uint32_t(m.mask) << 16;
    if (depth)
        draw(mapper<true>{pw, puw, pvw, target, depth, texels, mask, *f.cell});
    else
        draw(mapper<false>{pw, puw, pvw, target, nullptr, texels, mask, *f.cell});
}

}  // namespace

void rasterize_tex_persp(const face& f, image32& target, uint16_t* depth)
{
    draw_polygon(f, target, depth, true);
}

void raster::rasterize_tex_persp_banded(const face& f, image32& target, uint16_t* depth)
{
    draw_polygon(f, target, depth, false);
}

void draw_tex_persp(face* f)
{
    rasterize_tex_persp(*f, *static_cast<image32_output&>(face_output(*f)).target, nullptr);
}

void draw_tex_persp_depth(face* f)
{
    auto& target = static_cast<image32_z_output&>(face_output(*f));
    rasterize_tex_persp(*f, *target.target, target.depth_buffer());
}

}  // namespace tarlo
