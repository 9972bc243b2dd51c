// The scan-conversion walk shared by every filling rasterizer (see raster.h
// for the rule), its round-up conversions and screen-space planes, and the
// perspective mapper's scanline piece values. Internal to the renderer.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <utility>

#include "core/simd_target.h"
#include "scene/mesh.h"

namespace tarlo {
class image32;
}

namespace tarlo::raster {

// Round-up conversions. Done explicitly so the process-wide rounding mode is
// never touched: trunc toward zero already is the ceiling for negative
// values, positive ones with a fraction go one up. Valid for |x| < 2^31.
inline int ceil_int(float x)
{
    int i = int(x);
    return i + (float(i) < x);
}

inline int ceil_int(double x)
{
    int i = int(x);
    return i + (double(i) < x);
}

// 16.16 and 1.31 fixed-point values wrap modulo 2^32 like the texture
// coordinates they feed, so the conversion goes through 64 bits.
inline int32_t ceil_fixed(double x)
{
    auto i = static_cast<int64_t>(x);
    i += double(i) < x;
    return static_cast<int32_t>(static_cast<uint32_t>(i));
}

#if TARLO_HAVE_SSE2
// ceil_int of each lane: the same truncate-and-compare, lane by lane.
inline __m128i ceil_int4(__m128 x)
{
    const __m128i truncated = _mm_cvttps_epi32(x);
    // The compare mask is -1 where a fraction was cut off.
    const __m128i up = _mm_castps_si128(_mm_cmplt_ps(_mm_cvtepi32_ps(truncated), x));
    return _mm_sub_epi32(truncated, up);
}

// ceil_fixed of both lanes into out[0], out[1]. Lanes inside the int32 range
// take the 32-bit truncation (there it equals the 64-bit one, and the +1 wraps
// the same way); any other lane, NaN included, goes through ceil_fixed.
inline void ceil_fixed_x2(__m128d x, int32_t* out)
{
    const __m128d in_range = _mm_and_pd(_mm_cmpgt_pd(x, _mm_set1_pd(-2147483648.0)),
                                        _mm_cmplt_pd(x, _mm_set1_pd(2147483648.0)));
    if (_mm_movemask_pd(in_range) == 3) {
        const __m128i truncated = _mm_cvttpd_epi32(x);
        const __m128i up = _mm_castpd_si128(_mm_cmplt_pd(_mm_cvtepi32_pd(truncated), x));
        // The compare mask is 64 bits per lane: gather its low halves.
        const __m128i up32 = _mm_shuffle_epi32(up, _MM_SHUFFLE(3, 3, 2, 0));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_sub_epi32(truncated, up32));
        return;
    }
    alignas(16) double lanes[2];
    _mm_store_pd(lanes, x);
    out[0] = ceil_fixed(lanes[0]);
    out[1] = ceil_fixed(lanes[1]);
}

// ceil_fixed of four lanes, lo's two in out[0..1] and hi's in out[2..3].
// A lane the 32-bit truncation cannot hold (NaN included) comes out as
// INT32_MIN; any such lane, and the rare in-range one that truncates to it,
// sends all four through ceil_fixed. Elsewhere the truncation equals the
// 64-bit one and the +1 wraps the same way.
inline void ceil_fixed_x4(__m128d lo, __m128d hi, int32_t* out)
{
    const __m128i t_lo = _mm_cvttpd_epi32(lo), t_hi = _mm_cvttpd_epi32(hi);
    const __m128i truncated = _mm_unpacklo_epi64(t_lo, t_hi);
    if (_mm_movemask_epi8(_mm_cmpeq_epi32(truncated, _mm_set1_epi32(INT32_MIN))) == 0) {
        // The compare masks are 64 bits per lane: their low halves, in order.
        const __m128 up_lo = _mm_castpd_ps(_mm_cmplt_pd(_mm_cvtepi32_pd(t_lo), lo));
        const __m128 up_hi = _mm_castpd_ps(_mm_cmplt_pd(_mm_cvtepi32_pd(t_hi), hi));
        const __m128i up = _mm_castps_si128(_mm_shuffle_ps(up_lo, up_hi, _MM_SHUFFLE(2, 0, 2, 0)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_sub_epi32(truncated, up));
        return;
    }
    alignas(16) double lanes[4];
    _mm_store_pd(lanes, lo);
    _mm_store_pd(lanes + 2, hi);
    for (int i = 0; i < 4; ++i) out[i] = ceil_fixed(lanes[i]);
}
#endif

#if TARLO_HAVE_SSE2
// first + line * step for four consecutive lines, four lines further at each
// next(): the float operations of edge::x() and edge::value(), kept in
// registers across a run instead of rebuilt from the edge for every group.
struct line_lanes {
    __m128 first, step;
    __m128i line;

    __m128 next()
    {
        const __m128 r = _mm_add_ps(first, _mm_mul_ps(_mm_cvtepi32_ps(line), step));
        line = _mm_add_epi32(line, _mm_set1_epi32(4));
        return r;
    }
};
#endif

// One edge of a chain: x and N more values, each with its step per scanline.
// Values on a line are first + k * step with k counted from the edge's first
// scanline, never accumulated: two polygons sharing an edge then compute
// bit-identical x on every line however they split their lines into runs or
// bands, which keeps the fill rule exact.
template <int N>
struct edge {
    int lines = 0;   // scanlines left on this edge
    int vertex = 0;  // index of the vertex the edge ends at
    int done = 0;    // scanlines of this edge already drawn
    float first_x = 0, dx = 0;
    std::array<float, N> first{}, step{};

    // x and values j lines below the current one.
    float x(int j = 0) const { return first_x + float(done + j) * dx; }
    float value(int k, int j = 0) const { return first[size_t(k)] + float(done + j) * step[size_t(k)]; }
    void advance(int n) { done += n; }

    // ceil_int(x(j + k)) for k = 0..3 in out[k]. The lanes do the same float
    // multiply and add as x() and the same truncate-and-compare as ceil_int,
    // so the results are bit-identical to the scalar ones.
    void ceil_x4(int j, int* out) const
    {
#if TARLO_HAVE_SSE2
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), ceil_int4(x4(j)));
#else
        for (int k = 0; k < 4; ++k)
            out[k] = ceil_int(x(j + k));
#endif
    }

#if TARLO_HAVE_SSE2
    // x() and value(k) of the lines from the current one on, four at a time.
    line_lanes x_lanes() const { return {_mm_set1_ps(first_x), _mm_set1_ps(dx), current_lines()}; }
    line_lanes value_lanes(int k) const
    {
        return {_mm_set1_ps(first[size_t(k)]), _mm_set1_ps(step[size_t(k)]), current_lines()};
    }
    __m128i current_lines() const { return _mm_add_epi32(_mm_set1_epi32(done), _mm_set_epi32(3, 2, 1, 0)); }

    // x(j + k) for k = 0..3, as x() computes them.
    __m128 x4(int j) const
    {
        const __m128i lines = _mm_add_epi32(_mm_set1_epi32(done + j), _mm_set_epi32(3, 2, 1, 0));
        return _mm_add_ps(_mm_set1_ps(first_x), _mm_mul_ps(_mm_cvtepi32_ps(lines), _mm_set1_ps(dx)));
    }

    // value(k, j + l) for l = 0..3, as value() computes them.
    __m128 value4(int k, int j) const
    {
        const __m128i lines = _mm_add_epi32(_mm_set1_epi32(done + j), _mm_set_epi32(3, 2, 1, 0));
        return _mm_add_ps(_mm_set1_ps(first[size_t(k)]),
                          _mm_mul_ps(_mm_cvtepi32_ps(lines), _mm_set1_ps(step[size_t(k)])));
    }
#endif
};

// Walks the polygon v[0..n) top to bottom. values(vertex, out) gives the N
// values chain A carries (chain B carries x only). run(y, lines, a, b) draws
// `lines` scanlines from y on; the walk then advances both edges.
template <int N, class Values, class Run>
void scan_polygon(const vertex* const* v, int n, bool back_facing, Values values, Run run)
{
    // First minimum and first maximum of y. Selects instead of branches: the
    // order of a polygon's y values is a coin toss to the branch predictor.
    // (A new top can never also be a new bottom, so no else is needed.)
    int top = 0, bottom = 0;
    float top_y = v[0]->screen_y, bottom_y = top_y;
    for (int i = 1; i < n; ++i) {
        const float y = v[i]->screen_y;
        const bool above = y < top_y, below = y > bottom_y;
        top = above ? i : top;
        top_y = above ? y : top_y;
        bottom = below ? i : bottom;
        bottom_y = below ? y : bottom_y;
    }
    if (top == bottom) return;

    const int a_dir = back_facing ? n - 1 : 1;  // chain A: forward for front faces
    const int b_dir = n - a_dir;

    edge<N> a, b;
    a.vertex = b.vertex = top;
    auto start_edge = [&](auto& e, int dir, bool carries_values) {
        const vertex& from = *v[e.vertex];
        // dir is 1 or n - 1 and vertex < n: one conditional subtraction wraps.
        e.vertex += dir;
        if (e.vertex >= n) e.vertex -= n;
        const vertex& to = *v[e.vertex];
        int first = ceil_int(from.screen_y);
        e.lines = ceil_int(to.screen_y) - first;
        e.done = 0;
        if (e.lines <= 0) return;
        float dy = to.screen_y - from.screen_y;
        float prestep = float(first) - from.screen_y;
        e.dx = (to.screen_x - from.screen_x) / dy;
        e.first_x = from.screen_x + prestep * e.dx;
        if (carries_values) {
            std::array<float, N> f{}, t{};
            values(from, f);
            values(to, t);
            for (int k = 0; k < N; ++k) {
                e.step[size_t(k)] = (t[size_t(k)] - f[size_t(k)]) / dy;
                e.first[size_t(k)] = f[size_t(k)] + prestep * e.step[size_t(k)];
            }
        }
    };

    int y = ceil_int(v[top]->screen_y);
    for (;;) {
        while (a.lines <= 0) {
            if (a.vertex == bottom) return;
            start_edge(a, a_dir, true);
        }
        while (b.lines <= 0) {
            if (b.vertex == bottom) return;
            start_edge(b, b_dir, false);
        }
        int lines = std::min(a.lines, b.lines);
        run(y, lines, std::as_const(a), std::as_const(b));
        a.lines -= lines;
        b.lines -= lines;
        a.advance(lines);
        b.advance(lines);
        y += lines;
    }
}

// Screen-space plane k(x, y) = k0 + x * dx + y * dy through three points.
struct plane {
    double k0 = 0, dx = 0, dy = 0;

    double at(double x, double y) const { return k0 + x * dx + y * dy; }
};

// Start values and per-pixel steps of four scanline pieces of the
// perspective mapper (lane k: piece k), 16.16 texels; w and dw are the depth
// variant's 1.31 values (zero unless asked for).
struct piece_quad {
    alignas(16) int32_t u[4], v[4], du[4], dv[4], w[4], dw[4];
};

// Fills out[0 .. (n + 3) / 4) for the pieces [xs[i], xs[i] + ms[i]) of lines
// ys[i], with exact values at both ends from the planes w, u*w and v*w.
// Entries are read up to the next multiple of 4 past n, and each needs a
// count in 1..16 (callers repeat their last piece). The variants give
// identical values: per piece the same double operations in the same order.
using piece_value_routine = void (*)(const plane& w, const plane& uw, const plane& vw, const int* xs,
                                     const int* ys, const int* ms, int n, bool with_depth, piece_quad* out);
namespace plain {
void piece_values(const plane& w, const plane& uw, const plane& vw, const int* xs, const int* ys,
                  const int* ms, int n, bool with_depth, piece_quad* out);
}
namespace simd {
void piece_values(const plane& w, const plane& uw, const plane& vw, const int* xs, const int* ys,
                  const int* ms, int n, bool with_depth, piece_quad* out);
}
extern const platform::variant_entry<piece_value_routine> piece_value_variants;
// The widest variant the processor runs when `use_simd`, else the plain one.
piece_value_routine select_piece_values(bool use_simd);
// Makes the variant of `level` the one the perspective mapper calls (plain
// until then); returns the column it took.
platform::simd_level resolve_piece_values(platform::simd_level level);

// rasterize_tex_persp with every polygon drawn in bands, none through the
// narrow-polygon path: the same pieces with the same values, in band order.
void rasterize_tex_persp_banded(const face& f, image32& target, uint16_t* depth);

// Twice the signed screen area of P, Q, R in the form the gradients use.
inline double area2(const vertex& p, const vertex& q, const vertex& r)
{
    return (double(q.screen_y) - r.screen_y) * (double(p.screen_x) - r.screen_x) -
           (double(q.screen_x) - r.screen_x) * (double(p.screen_y) - r.screen_y);
}

// Plane of the values kp, kq, kr at P, Q, R; d = area2(P, Q, R), non-zero,
// passed as its reciprocal.
inline plane solve_plane(const vertex& p, const vertex& q, const vertex& r, double kp, double kq,
                         double kr, double inverse_d)
{
    double yqr = double(q.screen_y) - r.screen_y, xpr = double(p.screen_x) - r.screen_x;
    double xqr = double(q.screen_x) - r.screen_x, ypr = double(p.screen_y) - r.screen_y;
    plane k;
    k.dx = (yqr * (kp - kr) - (kq - kr) * ypr) * inverse_d;
    k.dy = ((kq - kr) * xpr - xqr * (kp - kr)) * inverse_d;
    k.k0 = kp - p.screen_x * k.dx - p.screen_y * k.dy;
    return k;
}

}  // namespace tarlo::raster
