// Perspective-correct texture mapping in 16 x 16 screen tiles: tiles the
// polygon covers completely interpolate exact corner values bilinearly, tiles
// its edge crosses get exact values at both ends of each scanline piece.
#include <emmintrin.h>

#include <array>
#include <cmath>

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

// w is at most 1 at the near plane; 2^31 would wrap to a far depth, so the
// fixed-point value stops a little short (still nearer than anything else).
constexpr double depth_scale = 2147483648.0;
constexpr double depth_limit = 2147483648.0 - 1024.0;

int32_t depth_fixed(double w_scaled)
{
    return ceil_fixed(std::min(w_scaled, depth_limit));
}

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
    // The u*w and v*w planes side by side (u in the low lane) for the
    // scanline pieces: two-lane double arithmetic rounds exactly like the
    // scalar expressions it replaces.
    __m128d uv_k0 = _mm_set_pd(vw.k0, uw.k0), uv_dx = _mm_set_pd(vw.dx, uw.dx),
            uv_dy = _mm_set_pd(vw.dy, uw.dy);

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

    // One scanline piece [xs, xe) with exact values at both ends.
    void partial_line(int xs, int xe, int y) const
    {
        int m = xe - xs;
        // The planes are linear: the far end is the near end plus m steps.
        const double x = xs, yy = y, dm = m;
        double ws = w.at(x, yy);
        double we = ws + dm * w.dx;
        const __m128d uvs = _mm_add_pd(_mm_add_pd(uv_k0, _mm_mul_pd(_mm_set1_pd(x), uv_dx)),
                                       _mm_mul_pd(_mm_set1_pd(yy), uv_dy));
        const __m128d uve = _mm_add_pd(uvs, _mm_mul_pd(_mm_set1_pd(dm), uv_dx));
        // 1 / ws in the low lane, 1 / we in the high one: one division.
        const __m128d inverse = _mm_div_pd(_mm_set1_pd(1.0), _mm_set_pd(we, ws));
        const __m128d s = _mm_mul_pd(uvs, _mm_unpacklo_pd(inverse, inverse));
        const __m128d e = _mm_mul_pd(uve, _mm_unpackhi_pd(inverse, inverse));
        double r = reciprocal[size_t(m)];
        int32_t W = 0, dW = 0;
        if constexpr (with_depth) {
            W = depth_fixed(ws * depth_scale);
            dW = ceil_fixed((we - ws) * depth_scale * r);
        }
        alignas(16) int32_t start[2], step[2];
        raster::ceil_fixed_x2(s, start);
        raster::ceil_fixed_x2(_mm_mul_pd(_mm_sub_pd(e, s), _mm_set1_pd(r)), step);
        piece(xs, y, m, start[0], start[1], step[0], step[1], W, dW);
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
        for (int j = 0; j < h; ++j) {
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
    }

    // Lines [y, y + h) of the edges' current lines, `skip` lines below them.
    template <class Edge>
    void band(int y, int h, const Edge& left, const Edge& right, int skip) const
    {
        float xl = left.x(skip), xr = right.x(skip);
        float xl_last = left.x(skip + h - 1), xr_last = right.x(skip + h - 1);
        int l_min = ceil_int(std::min(xl, xl_last)), l_max = ceil_int(std::max(xl, xl_last));
        int r_min = ceil_int(std::min(xr, xr_last)), r_max = ceil_int(std::max(xr, xr_last));
        const int width = target.width;
        int start = std::max(l_min, 0) & ~(tile - 1);
        int end = std::min(r_max + 1, width);
        bool previous_full = false;
        corner tr{}, br{};
        // Each line's pixel bounds, converted once for all the band's
        // partial tiles (four lines per step, h rounded up).
        alignas(16) int left_x[tile], right_x[tile];
        bool bounds_ready = false;
        for (int bx = start; bx < end; bx += tile) {
            // A full tile must also end inside the target (widths not a multiple of 16).
            if (bx >= l_max && bx + tile <= r_min && bx + tile <= width) {
                corner tl = previous_full ? tr : at(bx, y);
                corner bl = previous_full ? br : at(bx, y + h);
                tr = at(bx + tile, y);
                br = at(bx + tile, y + h);
                full_tile(bx, y, h, tl, tr, bl, br);
                previous_full = true;
                continue;
            }
            previous_full = false;
            if (!bounds_ready) {
                for (int j = 0; j < h; j += 4) {
                    left.ceil_x4(skip + j, left_x + j);
                    right.ceil_x4(skip + j, right_x + j);
                }
                bounds_ready = true;
            }
            for (int j = 0; j < h; ++j) {
                int xs = std::max(left_x[j], bx);
                int xe = std::min({right_x[j], bx + tile, width});
                if (xe > xs) partial_line(xs, xe, y + j);
            }
        }
    }
};

}  // namespace

void rasterize_tex_persp(const face& f, image32& target, uint16_t* depth)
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
