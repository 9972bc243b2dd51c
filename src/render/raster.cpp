#include "render/raster.h"

#include <algorithm>
#include <array>
#include <span>

#include "render/material.h"
#include "core/simd_target.h"
#include "render/output.h"
#include "render/render_engine.h"
#include "render/scan_convert.h"
#include "resources/glow_line.h"
#include "resources/image.h"
#include "core/fatal.h"

namespace tarlo {

using raster::ceil_fixed;
using raster::ceil_int;

namespace {

object_output_lookup output_lookup = nullptr;

uint32_t* pixel_at(image32& target, int x, int y)
{
    return target.row32(y) + x;
}

image32& frame_of(const face& f)
{
    // The registry binds these draw functions only to 32-bit frame buffer kinds.
    return *static_cast<image32_output&>(face_output(f)).target;
}

// A polygon's scanline pieces, gathered for the span cell's batch form: one
// call per polygon (or per full buffer) instead of one per scanline.
class piece_buffer {
public:
    // Room for k more pieces at the returned slots (a full buffer first goes
    // to flush(pieces, n)); `took(m)` then keeps the first m written there. A
    // caller writes each piece and keeps it or not, instead of branching on
    // whether a line has pixels: a coin toss to the branch predictor.
    template <class Flush>
    span_piece* room_for(int k, Flush flush)
    {
        if (n_ + k > int(pieces_.size())) finish(flush);
        return pieces_.data() + n_;
    }
    void took(int m) { n_ += m; }
    // Hands the pieces gathered so far to flush(pieces, n).
    template <class Flush>
    void finish(Flush flush)
    {
        if (n_ > 0) flush(pieces_.data(), n_);
        n_ = 0;
    }

private:
    std::array<span_piece, 64> pieces_;
    int n_ = 0;
};

}  // namespace

void set_object_output_lookup(object_output_lookup lookup)
{
    output_lookup = lookup;
}

output& face_output(const face& f)
{
    if (!output_lookup) fatal("No output lookup installed for the rasterizers");
    return *output_lookup(f.object);
}

void draw_nothing(face*) {}

void draw_unimplemented(face*)
{
    fatal("Unimplemented renderer!");
}

void draw_unsupported_mode(face*)
{
    fatal("Unsupported filter/blending mode!");
}

// --- Wire ------------------------------------------------------------------

void rasterize_wire(const face& f, image32& target)
{
    const int n = f.vertex_count;
    for (int i = 0; i < n; ++i) {
        if (i >= 32 || !(f.edge_bits >> i & 1u)) continue;
        const vertex& a = *f.vertices[i];
        const vertex& b = *f.vertices[(i + 1) % n];
        draw_aa_line(a.screen_x, a.screen_y, b.screen_x, b.screen_y, target);
    }
}

void draw_wire(face* f)
{
    rasterize_wire(*f, frame_of(*f));
}

// --- Flat ------------------------------------------------------------------

void rasterize_flat(const face& f, image32& target)
{
    const auto& gradient = static_cast<const gradient32_material&>(*f.material);
    const uint32_t colour = gradient.colour[std::clamp(f.shade_index, 0, 255)];
    const span_cell& cell = *f.cell;
    auto flush = [&](const span_piece* pieces, int n) {
        if (cell.flat_pieces) {
            cell.flat_pieces(pieces, n, colour);
            return;
        }
        for (const span_piece& p : std::span(pieces, size_t(n))) cell.flat(p.target, colour, p.count);
    };
    piece_buffer pieces;
    raster::scan_polygon<0>(f.vertices, f.vertex_count, f.back_facing, [](const vertex&, auto&) {},
                            [&](int y, int lines, const auto& a, const auto& b) {
                                // Both edges' pixel bounds four lines at a time;
                                // lanes past the run are computed and ignored.
#if TARLO_HAVE_SSE2
                                raster::line_lanes left = a.x_lanes(), right = b.x_lanes();
#endif
                                for (int i = 0; i < lines; i += 4) {
                                    alignas(16) int xs[4], xe[4];
#if TARLO_HAVE_SSE2
                                    _mm_store_si128(reinterpret_cast<__m128i*>(xs), raster::ceil_int4(left.next()));
                                    _mm_store_si128(reinterpret_cast<__m128i*>(xe), raster::ceil_int4(right.next()));
#else
                                    a.ceil_x4(i, xs);
                                    b.ceil_x4(i, xe);
#endif
                                    const int n = std::min(4, lines - i);
                                    span_piece* slot = pieces.room_for(n, flush);
                                    int kept = 0;
                                    for (int k = 0; k < n; ++k) {
                                        slot[kept] = {pixel_at(target, xs[k], y + i + k), xe[k] - xs[k], 0, 0};
                                        kept += xe[k] > xs[k];
                                    }
                                    pieces.took(kept);
                                }
                            });
    pieces.finish(flush);
}

void draw_flat(face* f)
{
    rasterize_flat(*f, frame_of(*f));
}

void draw_wireflat(face* f)
{
    image32& target = frame_of(*f);
    // A face seen from behind shows only its edges.
    if (!f->back_facing) rasterize_flat(*f, target);
    rasterize_wire(*f, target);
}

// --- Affine texture --------------------------------------------------------

namespace {

void affine_triangle(const vertex* const* tri, bool back_facing, const image32_material& m,
                     const span_cell& cell, image32& target)
{
    const vertex &p = *tri[0], &q = *tri[1], &r = *tri[2];
    double d = raster::area2(p, q, r);
    if (d == 0) return;
    const double T = double(m.size()) * 65536.0;
    const uint32_t mask = uint32_t(m.mask) << 16;
    double yqr = double(q.screen_y) - r.screen_y, ypr = double(p.screen_y) - r.screen_y;
    double dudx = (yqr * (double(p.u) - r.u) - (double(q.u) - r.u) * ypr) / d;
    double dvdx = (yqr * (double(p.v) - r.v) - (double(q.v) - r.v) * ypr) / d;
    const int32_t du = ceil_fixed(dudx * T), dv = ceil_fixed(dvdx * T);
    const uint32_t* texels = m.texture->row32(0);
    auto flush = [&](const span_piece* pieces, int n) {
        if (cell.texture_pieces) {
            cell.texture_pieces(pieces, n, texels, du, dv, mask);
            return;
        }
        for (const span_piece& p : std::span(pieces, size_t(n)))
            cell.texture(p.target, texels, p.count, p.u, p.v, du, dv, mask);
    };
    piece_buffer pieces;

    raster::scan_polygon<2>(
        tri, 3, back_facing,
        [](const vertex& vx, std::array<float, 2>& out) { out = {vx.u, vx.v}; },
        [&](int y, int lines, const auto& a, const auto& b) {
            // Four lines at a time, lanes past the run computed and ignored.
            // Per lane these are the float and double operations of one line,
            // xs = ceil(xl), u = ceil_fixed((u(xl) + (xs - xl) * du/dx) * T),
            // in the same order, so the same pixels.
#if TARLO_HAVE_SSE2
            const __m128d dudx2 = _mm_set1_pd(dudx), dvdx2 = _mm_set1_pd(dvdx), T2 = _mm_set1_pd(T);
            raster::line_lanes left = a.x_lanes(), right = b.x_lanes();
            raster::line_lanes left_u = a.value_lanes(0), left_v = a.value_lanes(1);
#endif
            for (int i = 0; i < lines; i += 4) {
                alignas(16) int xs[4], xe[4];
                alignas(16) int32_t us[4], vs[4];
#if TARLO_HAVE_SSE2
                _mm_store_si128(reinterpret_cast<__m128i*>(xe), raster::ceil_int4(right.next()));
                const __m128 xl = left.next();
                const __m128i xs4 = raster::ceil_int4(xl);
                _mm_store_si128(reinterpret_cast<__m128i*>(xs), xs4);
                const __m128 u4 = left_u.next(), v4 = left_v.next();
                for (int half = 0; half < 2; ++half) {
                    // Lanes 2 * half and 2 * half + 1 moved down.
                    const auto low = [half](__m128 q) { return half ? _mm_movehl_ps(q, q) : q; };
                    const __m128i xs_half = half ? _mm_shuffle_epi32(xs4, _MM_SHUFFLE(3, 2, 3, 2)) : xs4;
                    const __m128d prestep = _mm_sub_pd(_mm_cvtepi32_pd(xs_half), _mm_cvtps_pd(low(xl)));
                    raster::ceil_fixed_x2(
                        _mm_mul_pd(_mm_add_pd(_mm_cvtps_pd(low(u4)), _mm_mul_pd(prestep, dudx2)), T2),
                        us + 2 * half);
                    raster::ceil_fixed_x2(
                        _mm_mul_pd(_mm_add_pd(_mm_cvtps_pd(low(v4)), _mm_mul_pd(prestep, dvdx2)), T2),
                        vs + 2 * half);
                }
#else
                b.ceil_x4(i, xe);
                for (int k = 0; k < std::min(4, lines - i); ++k) {
                    const float xl = a.x(i + k);
                    xs[k] = ceil_int(xl);
                    const double prestep = double(xs[k]) - double(xl);
                    us[k] = ceil_fixed((double(a.value(0, i + k)) + prestep * dudx) * T);
                    vs[k] = ceil_fixed((double(a.value(1, i + k)) + prestep * dvdx) * T);
                }
#endif
                const int n = std::min(4, lines - i);
                span_piece* slot = pieces.room_for(n, flush);
                int kept = 0;
                for (int k = 0; k < n; ++k) {
                    slot[kept] = {pixel_at(target, xs[k], y + i + k), xe[k] - xs[k], us[k], vs[k]};
                    kept += xe[k] > xs[k];
                }
                pieces.took(kept);
            }
        });
    pieces.finish(flush);
}

}  // namespace

void rasterize_tex(const face& f, image32& target)
{
    const auto& m = static_cast<const image32_material&>(*f.material);
    for (int i = 0; i + 2 < f.vertex_count; ++i) {
        const vertex* tri[3] = {f.vertices[0], f.vertices[i + 1], f.vertices[i + 2]};
        affine_triangle(tri, f.back_facing, m, *f.cell, target);
    }
}

void draw_tex(face* f)
{
    rasterize_tex(*f, frame_of(*f));
}

}  // namespace tarlo
