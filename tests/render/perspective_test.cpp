/*
 * Checks the perspective texture mapper by drawing faces and looking either at the pixels or at
 * the spans it hands out. Recording span routines replace the drawing ones through the face's
 * span_cell and store each call in a file-level vector, which a test clears before drawing and
 * reads afterwards. The recorded texture coordinates are compared with an exact double-precision
 * mapping, with the affine mapper, or between two code paths. Further tests cover clipping, depth
 * and the piece value routines. The recorders find a pixel's position through a file-level image
 * pointer, so that must name the target before rasterizing starts.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <tuple>
#include <vector>

#include "face_builder.h"
#include "render/material.h"
#include "render/output.h"
#include "render/raster.h"
#include "render/render_engine.h"
#include "render/scan_convert.h"
#include "resources/image.h"

namespace tarlo {
namespace {

using testing::screen_point;
using testing::test_face;

// u and v are the texture coordinates of the first pixel in 16.16 fixed-point texels, and du and
// dv the change per pixel, so 65536 is one texel.
struct span_call {
    int x, y, count, u, v, du, dv;
};

// Records every span the mapper hands out; pixels are located through the
// recording target's rows.
std::vector<span_call> calls;
// Must point to the image being drawn before a face with recording_cell is rasterized, since
// record_span reads it on each call.
const image32* recording_target = nullptr;

void record_span(uint32_t* target, const uint32_t*, int count, int u, int v, int du, int dv, uint32_t)
{
    ptrdiff_t offset = target - recording_target->row32(0);
    int y = int(offset / (recording_target->bytes_per_row / 4)), x = int(offset % (recording_target->bytes_per_row / 4));
    calls.push_back({x, y, count, u, v, du, dv});
}

// The three slots are the flat, texture and depth-tested texture routines. Just the middle one is
// set, so these cells suit textured faces drawn without a depth buffer.
const span_cell recording_cell{nullptr, &record_span, nullptr};
const span_cell copy_cell{nullptr, &span_texture_copy, nullptr};

// A 256 texture whose texel holds its own coordinates: x in blue, y in green.
struct coordinate_texture {
    // The members depend on each other in declaration order: view points into texels and material
    // is built from view. There are 257 rows, one more than the texture's height.
    coordinate_texture() : texels(257 * 256), view(256, 256, texels.data(), 1024), material(&view)
    {
        // The mask makes row 256 a copy of row 0, so a read one row past the end sees the wrapped
        // texel. Texel x 3, y 5 holds 0x0503.
        for (int y = 0; y < 257; ++y)
            for (int x = 0; x < 256; ++x) texels[size_t(y * 256 + x)] = uint32_t((y & 255) << 8 | x);
    }
    std::vector<uint32_t> texels;
    image32 view;
    image32_material material;
};

// Exact perspective texture coordinate (in texels) at a screen point of the
// triangle p, q, r, by barycentric interpolation of w, u*w, v*w.
struct exact_mapping {
    exact_mapping(const screen_point& p, const screen_point& q, const screen_point& r) : p(p), q(q), r(r) {}
    std::pair<double, double> at(double x, double y) const
    {
        // Twice the signed area of the triangle. It is zero for points on one line, so at() needs
        // a real triangle.
        double d = (double(q.y) - r.y) * (double(p.x) - r.x) - (double(q.x) - r.x) * (double(p.y) - r.y);
        double a = ((double(q.y) - r.y) * (x - r.x) - (double(q.x) - r.x) * (y - r.y)) / d;
        double b = ((double(r.y) - p.y) * (x - r.x) + (double(p.x) - r.x) * (y - r.y)) / d;
        // The three weights add up to 1 and may be negative outside the triangle, where the planes
        // simply continue. The tests use that for span ends that lie past the edge.
        double c = 1 - a - b;
        double w = a * p.w + b * q.w + c * r.w;
        // u * w and w are linear on the screen while u is not, hence the division at the end.
        // Halfway between u 0, w 1 and u 1, w 0.25 this gives 0.125 / 0.625 = 0.2, or 51.2 texels,
        // where a linear mix would give 128.
        double uw = a * p.u * p.w + b * q.u * q.w + c * r.u * r.w;
        double vw = a * p.v * p.w + b * q.v * q.w + c * r.v * r.w;
        return {256.0 * uw / w, 256.0 * vw / w};
    }
    screen_point p, q, r;
};

TEST(PerspectiveMapper, ScreenParallelQuadMatchesTheAffineStyle)
{
    coordinate_texture t;
    // Constant w and texture coordinates on one plane: perspective and
    // affine mapping are the same.
    auto at = [](float x, float y) {
        return screen_point{x, y, 0.05f + 0.002f * x + 0.001f * y, 0.1f - 0.001f * x + 0.004f * y, 0.4f};
    };
    // Over these corners u stays below 96 texels and v between 5 and 116, so neither byte wraps
    // and a difference of one in a byte really is one texel.
    test_face quad({at(3.3f, 2.7f), at(10.2f, 90.1f), at(120.6f, 80.4f), at(100.1f, 5.2f)});
    quad.f.material = &t.material;
    quad.f.cell = &copy_cell;
    image32 persp(128, 96), affine(128, 96);
    // The texture's texels use the low 16 bits at most, so 0xFF000000 can never be drawn and marks
    // untouched pixels.
    persp.clear(0xFF000000);
    affine.clear(0xFF000000);
    rasterize_tex_persp(quad.f, persp, nullptr);
    rasterize_tex(quad.f, affine);
    int drawn = 0;
    for (int y = 0; y < 96; ++y)
        for (int x = 0; x < 128; ++x) {
            uint32_t a = affine.row32(y)[x], p = persp.row32(y)[x];
            // Both mappers must touch the same pixels. This is an assertion because the texel
            // comparison below makes no sense for a pixel only one of them drew.
            ASSERT_EQ(a == 0xFF000000u, p == 0xFF000000u) << "coverage differs at " << x << "," << y;
            if (a == 0xFF000000u) continue;
            ++drawn;
            // Up to rounding: one texel apart at most, in both directions.
            EXPECT_LE(std::abs(int(a & 0xFF) - int(p & 0xFF)), 1) << x << "," << y;
            EXPECT_LE(std::abs(int(a >> 8 & 0xFF) - int(p >> 8 & 0xFF)), 1) << x << "," << y;
        }
    // The quad covers about 8470 pixels; the lower bound keeps the loop from passing on two empty
    // images.
    EXPECT_GT(drawn, 5000);
}

TEST(PerspectiveMapper, NarrowPolygonsGetOneExactPiecePerLine)
{
    image32 img(64, 64);
    recording_target = &img;
    coordinate_texture t;
    // x runs from 33.2 to 45.9, which is narrower than a 16-pixel tile and also stays inside the
    // column from 32 to 48.
    const screen_point p{33.2f, 1.5f, 0.1f, 0.1f, 0.9f}, q{35.0f, 60.5f, 0.3f, 0.9f, 0.2f},
        r{45.9f, 20.1f, 0.8f, 0.4f, 0.5f};
    test_face tri({p, q, r});
    tri.f.material = &t.material;
    tri.f.cell = &recording_cell;
    calls.clear();
    rasterize_tex_persp(tri.f, img, nullptr);
    exact_mapping exact(p, q, r);
    ASSERT_FALSE(calls.empty());
    // No line has this number, so the first recorded call passes the check for a repeated line.
    int previous_y = -1;
    for (const span_call& c : calls) {
        EXPECT_LT(c.count, 16) << "a full tile in a 13-pixel-wide polygon";
        EXPECT_NE(c.y, previous_y) << "line " << c.y << " cut into pieces";
        previous_y = c.y;
        auto [us, vs] = exact.at(c.x, c.y);
        // The end point is one past the last pixel, where the steps of the span add up to its full
        // length.
        auto [ue, ve] = exact.at(c.x + c.count, c.y);
        EXPECT_NEAR(c.u / 65536.0, us, 1.0 / 256) << "line " << c.y;
        EXPECT_NEAR(c.v / 65536.0, vs, 1.0 / 256) << "line " << c.y;
        // du is widened to double before the multiplication, so the product cannot overflow an
        // int. The end is allowed eight times the error of the start, as it also carries the error
        // of the step.
        EXPECT_NEAR((c.u + double(c.du) * c.count) / 65536.0, ue, 1.0 / 32) << "line " << c.y;
        EXPECT_NEAR((c.v + double(c.dv) * c.count) / 65536.0, ve, 1.0 / 32) << "line " << c.y;
    }
}

TEST(PerspectiveMapper, FullTilesStartAtExactCornersSharedWithTheirNeighbours)
{
    image32 img(160, 128);
    recording_target = &img;
    coordinate_texture t;
    // w falls from 1.0 to 0.25 across the triangle, so the mapping is strongly curved and a linear
    // shortcut over more than a tile would miss the tolerances.
    const screen_point p{2.5f, 1.5f, 0, 0, 1.0f}, q{4.0f, 125.0f, 0, 0.9f, 0.5f}, r{157.0f, 3.0f, 0.9f, 0, 0.25f};
    test_face tri({p, q, r});
    tri.f.material = &t.material;
    tri.f.cell = &recording_cell;
    calls.clear();
    rasterize_tex_persp(tri.f, img, nullptr);
    exact_mapping exact(p, q, r);

    // Group the full tiles' first lines by band: a tile's first line is a
    // 16-pixel piece at a multiple of 16 whose line above is not of the same tile.
    int full_first_lines = 0, neighbours = 0;
    for (size_t i = 0; i < calls.size(); ++i) {
        const span_call& c = calls[i];
        // Calls for one tile follow each other line by line, so a call just below its predecessor
        // at the same x continues that tile. After (32, 16) with 16 pixels, a call at (32, 17) is
        // skipped, while one at (48, 16) counts as a new start.
        bool tile_start = c.count == 16 && c.x % 16 == 0 &&
                          (i == 0 || calls[i - 1].x != c.x || calls[i - 1].y != c.y - 1 || calls[i - 1].count != 16);
        if (!tile_start) continue;
        ++full_first_lines;
        auto [u, v] = exact.at(c.x, c.y);
        EXPECT_NEAR(c.u / 65536.0, u, 1.0 / 1024) << "tile " << c.x << "," << c.y;
        EXPECT_NEAR(c.v / 65536.0, v, 1.0 / 1024) << "tile " << c.x << "," << c.y;
        // The right neighbour starts where this tile's first line ends:
        // both use the one exact value of their common corner.
        for (size_t j = i + 1; j < calls.size(); ++j) {
            const span_call& n = calls[j];
            // The neighbour need not be the next call, since the other lines of this tile come in
            // between. A tile at the right end of its band has no full neighbour and adds nothing
            // to the count.
            if (n.y == c.y && n.x == c.x + 16 && n.count == 16) {
                auto [ur, vr] = exact.at(c.x + 16, c.y);
                EXPECT_NEAR(n.u / 65536.0, ur, 1.0 / 1024);
                // A step rounded to 16.16 is off by less than one unit per pixel, so over 16
                // pixels the end may miss the corner by up to 16 units.
                EXPECT_NEAR((c.u + 16.0 * c.du) / 65536.0, ur, 16.0 / 65536);
                EXPECT_NEAR(n.v / 65536.0, vr, 1.0 / 1024);
                ++neighbours;
                break;
            }
        }
    }
    // Without these minimums the test would also pass when no full tile was recorded at all.
    EXPECT_GT(full_first_lines, 10);
    EXPECT_GT(neighbours, 5);
}

TEST(PerspectiveMapper, WritesStayInsideATargetOf500Pixels)
{
    // Rows of 512 pixels with only 500 in the image: the 12 beyond must keep
    // their guard value even for a polygon reaching past the right border.
    std::vector<uint32_t> buffer(512 * 40, 0xDEADBEEF);
    image32 img(500, 40, buffer.data(), 512 * 4);
    // Clears just the 500 pixels that belong to the image and leaves the guard value in the last
    // 12 of each row.
    for (int y = 0; y < 40; ++y) std::fill_n(img.row32(y), 500, 0u);
    coordinate_texture t;
    for (float right : {499.5f, 507.0f}) {
        // The first quad ends at 499.5 and so covers pixel 499, the last one of the row. The
        // second reaches 507 and has to be cut at 500.
        test_face quad({{300, 0, 0, 0, 0.5f}, {300, 39.5f, 0, 1, 0.5f}, {right, 39.5f, 1, 1, 0.3f}, {right, 0, 1, 0, 0.3f}});
        quad.f.material = &t.material;
        quad.f.cell = &copy_cell;
        rasterize_tex_persp(quad.f, img, nullptr);
        for (int y = 0; y < 40; ++y)
            for (int x = 500; x < 512; ++x) ASSERT_EQ(buffer[size_t(y * 512 + x)], 0xDEADBEEFu) << x << "," << y;
        // The last column must still be drawn, so clipping one pixel too early fails as well.
        EXPECT_NE(img.row32(20)[499], 0u);
    }
}

TEST(PerspectiveMapper, DepthVariantCutsInterpenetratingPolygonsPerPixel)
{
    const span_cell depth_cell{nullptr, nullptr, &span_texture_copy_depth};
    std::vector<uint32_t> red(2 * 256, 0x00FF0000), blue(2 * 256, 0x000000FF);
    // A 1x1 image gives the mask 0, so whatever the coordinates are, the single colour is read and
    // the pixel tells which quad won.
    image32 red_view(1, 1, red.data(), 1024), blue_view(1, 1, blue.data(), 1024);
    image32_material red_m(&red_view), blue_m(&blue_view);
    image32 img(128, 64);
    img.clear(0);
    image32_z_output out(&img);
    // Zeroes the depth buffer, which lets the first quad pass everywhere, since its w is at least
    // 0.2.
    out.begin_frame();
    // w rises to the right on one quad and falls on the other: they cross at
    // x = 64.
    test_face a({{0, 0, 0, 0, 0.2f}, {0, 63.5f, 0, 0, 0.2f}, {127.5f, 63.5f, 0, 0, 0.8f}, {127.5f, 0, 0, 0, 0.8f}});
    test_face b({{0, 0, 0, 0, 0.8f}, {0, 63.5f, 0, 0, 0.8f}, {127.5f, 63.5f, 0, 0, 0.2f}, {127.5f, 0, 0, 0, 0.2f}});
    a.f.material = &red_m;
    b.f.material = &blue_m;
    a.f.cell = b.f.cell = &depth_cell;
    // Both quads share one depth buffer. Red goes in first, so left of the crossing blue has to
    // overwrite it and right of it blue has to be refused.
    rasterize_tex_persp(a.f, img, out.depth_buffer());
    rasterize_tex_persp(b.f, img, out.depth_buffer());
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 128; ++x) {
            // The larger w wins. The planes meet at x = 63.75: at 63 red is behind by 0.007 and at
            // 64 it is ahead by 0.002.
            double wa = 0.2 + 0.6 * x / 127.5, wb = 0.8 - 0.6 * x / 127.5;
            if (std::abs(wa - wb) < 2.0 / 65536) continue;  // the crossing itself may go either way
            ASSERT_EQ(img.row32(y)[x], wa > wb ? 0x00FF0000u : 0x000000FFu) << x << "," << y;
        }
}

TEST(PerspectiveMapper, ZeroAreaPolygonsDrawNothing)
{
    image32 img(32, 32);
    recording_target = &img;
    coordinate_texture t;
    // The four corners lie on the line y = x, so the area is zero and there is no plane to
    // interpolate on. The mapper has to return before it calls a span routine.
    test_face line({{1, 1, 0, 0, 0.5f}, {10, 10, 0, 0, 0.5f}, {20, 20, 0, 0, 0.5f}, {30, 30, 0, 0, 0.5f}});
    line.f.material = &t.material;
    line.f.cell = &recording_cell;
    calls.clear();
    rasterize_tex_persp(line.f, img, nullptr);
    EXPECT_TRUE(calls.empty());
}

}  // namespace
}  // namespace tarlo

namespace tarlo {
namespace {

// Through the bound draw function: the depth target's lookup gives both the
// image and the depth buffer; of two coplanar polygons the later one shows.
TEST(PerspectiveMapper, CoplanarPolygonsOnTheDepthTargetShowTheLaterOne)
{
    // Static because the lookup is a plain function pointer: a lambda that captured a local could
    // not convert to one.
    static output* current = nullptr;
    set_object_output_lookup([](const object*) { return current; });
    std::vector<uint32_t> first(2 * 256, 0x00112233), second(2 * 256, 0x00445566);
    image32 first_view(1, 1, first.data(), 1024), second_view(1, 1, second.data(), 1024);
    image32_material first_m(&first_view), second_m(&second_view);
    image32 img(48, 32);
    img.clear(0);
    image32_z_output out(&img);
    current = &out;
    out.begin_frame();
    draw_function draw = nullptr;
    const span_cell* cell = nullptr;
    // Takes the renderer through the engine's lookup by style, target kind and material kind, so
    // the registration is tested along with the drawing.
    get_render_engine()
        ->find_renderer(render_tex_persp, &image32_z_output_kind, &image32_material_kind)
        ->get_draw_function(1, 1, draw, cell);
    // Stops the test if another function was bound, as the loop below calls whatever pointer came
    // back.
    ASSERT_EQ(draw, &draw_tex_persp_depth);
    // Both passes use the same corners and w values, so the depths are equal pixel by pixel. The
    // second colour can show only if the depth test accepts equal values.
    for (image32_material* m : {&first_m, &second_m}) {
        test_face quad({{2, 2, 0, 0, 0.3f}, {2, 30, 0, 0, 0.6f}, {40, 30, 0, 0, 0.6f}, {40, 2, 0, 0, 0.3f}});
        quad.f.material = m;
        quad.f.cell = cell;
        draw(&quad.f);
    }
    // The lookup is global and would otherwise outlive out, which later tests must not reach.
    set_object_output_lookup(nullptr);
    // The edges at 2 belong to the quad and those at 30 and 40 do not, so the last line is 29 and
    // the last column 39.
    for (int y = 2; y < 30; ++y)
        for (int x = 2; x < 40; ++x) ASSERT_EQ(img.row32(y)[x], 0x00445566u) << x << "," << y;
    EXPECT_EQ(img.row32(1)[5], 0u);
    // The depth rows are 48 entries wide, so this is x 10, y 10. After the clear at the start, a
    // non-zero value means the draw wrote depth.
    EXPECT_NE(out.depth_buffer()[10 * 48 + 10], 0);
}

}  // namespace
}  // namespace tarlo

namespace tarlo {
namespace {

// The piece value variants against the plain one, field by field, on random
// pieces: ordinary planes, coordinates past the 32-bit range (the slow
// conversion path, in some lanes or all), and depth at the near limit.
TEST(PerspectiveMapper, PieceValueVariantsMatchThePlainOne)
{
    struct plane_case {
        const char* name;
        raster::plane w, uw, vw;
    };
    const plane_case cases[] = {
        {"ordinary", {0.2, 1e-4, 3e-3}, {1e6, 2.5e4, -1.2e4}, {-3e5, 1.1e3, 4.4e4}},
        {"past 32 bits", {0.5, 1e-4, 0}, {2.1e9, 1e5, 0}, {-2.2e9, -1e6, 1e3}},
        {"at the depth limit", {1.2, 1e-5, 2e-6}, {5e5, 1e3, 0}, {0, 0, 1e3}},
        {"far and steep", {0.01, -1.5e-5, 1e-6}, {3e4, 7e2, -9e2}, {1e4, -4e1, 3e3}},
    };
    std::mt19937 rng(5);
    // The largest x plus the longest piece is 495 + 16 = 511. The fixed seed keeps the pieces the
    // same in each run.
    std::uniform_int_distribution<int> px(0, 495), py(0, 255), pm(1, 16);
    constexpr int n = 37;  // not a multiple of 4: the last record is partly padding
    for (const plane_case& c : cases)
        for (bool with_depth : {false, true}) {
            std::vector<int> xs(n + 3), ys(n + 3), ms(n + 3);
            for (int i = 0; i < n; ++i) {
                xs[size_t(i)] = px(rng);
                ys[size_t(i)] = py(rng);
                ms[size_t(i)] = pm(rng);
            }
            // The routines work on four pieces at a time, so the last group reads three entries
            // past n. Repeating the last piece gives those lanes valid input.
            for (int i = n; i < n + 3; ++i) {
                xs[size_t(i)] = xs[n - 1];
                ys[size_t(i)] = ys[n - 1];
                ms[size_t(i)] = ms[n - 1];
            }
            const auto run = [&](raster::piece_value_routine routine) {
                // Four pieces share a record: 37 pieces need (37 + 3) / 4 = 10 records, and piece
                // 36 is lane 0 of record 9.
                std::vector<raster::piece_quad> out((n + 3) / 4);
                routine(c.w, c.uw, c.vw, xs.data(), ys.data(), ms.data(), n, with_depth, out.data());
                return out;
            };
            // The plain routine is the reference. The variants must match it bit for bit, so the
            // comparisons below have no tolerance.
            const auto expected = run(&raster::plain::piece_values);
            const std::pair<const char*, raster::piece_value_routine> variants[] = {
                {"simd", TARLO_SSE2_CELL(&raster::simd::piece_values)}, {"widest", raster::select_piece_values(true)}};
            for (const auto& [variant, routine] : variants) {
                if (!routine)
                    continue;  // not in this build
                const auto got = run(routine);
                // Stops at n, so the three padding lanes of the last record are not compared.
                for (int i = 0; i < n; ++i) {
                    const auto& e = expected[size_t(i / 4)];
                    const auto& g = got[size_t(i / 4)];
                    const int k = i % 4;
                    SCOPED_TRACE(std::string(c.name) + (with_depth ? ", depth, " : ", ") + variant + ", piece " +
                                 std::to_string(i));
                    EXPECT_EQ(g.u[k], e.u[k]);
                    EXPECT_EQ(g.v[k], e.v[k]);
                    EXPECT_EQ(g.du[k], e.du[k]);
                    EXPECT_EQ(g.dv[k], e.dv[k]);
                    EXPECT_EQ(g.w[k], e.w[k]);
                    EXPECT_EQ(g.dw[k], e.dw[k]);
                }
            }
            if (with_depth && std::string(c.name) == "at the depth limit") {
                // 2147482624 is 1024 below 2 to the 31st. Checking it in the reference shows that
                // this case really reaches the limit, which equal results alone would not.
                EXPECT_EQ(expected[0].w[0], int32_t(2147483648.0 - 1024.0)) << "the near limit not reached";
            }
        }
    EXPECT_EQ(raster::select_piece_values(false), &raster::plain::piece_values);
}

}  // namespace
}  // namespace tarlo

namespace tarlo {
namespace {

// Every piece a span routine is handed, depth values included.
struct piece_call {
    int x, y, count, u, v, du, dv, w, dw;
    // With y and x first, sorted calls come in screen order. All nine fields take part, so both
    // operators agree and two calls are equal only if nothing differs.
    auto key() const { return std::tie(y, x, count, u, v, du, dv, w, dw); }
    bool operator<(const piece_call& o) const { return key() < o.key(); }
    bool operator==(const piece_call& o) const { return key() == o.key(); }
};
std::vector<piece_call> piece_calls;
// Has to be set before a face is drawn with the piece recorders, because locate measures from its
// row 0.
const image32* piece_target = nullptr;

piece_call locate(const uint32_t* target, int count, int u, int v, int du, int dv, int w, int dw)
{
    const ptrdiff_t offset = target - piece_target->row32(0), pitch = piece_target->bytes_per_row / 4;
    return {int(offset % pitch), int(offset / pitch), count, u, v, du, dv, w, dw};
}

void record_piece(uint32_t* target, const uint32_t*, int count, int u, int v, int du, int dv, uint32_t)
{
    // Without depth the two extra fields are stored as zero, so calls from both recorders compare
    // by the same key.
    piece_calls.push_back(locate(target, count, u, v, du, dv, 0, 0));
}

// The depth pointer is ignored and no test is made, so pieces are recorded whatever the buffer
// holds and one trial cannot affect the next.
void record_depth_piece(uint32_t* target, const uint32_t*, int count, int u, int v, int du, int dv, uint32_t,
                        uint16_t*, int w, int dw)
{
    piece_calls.push_back(locate(target, count, u, v, du, dv, w, dw));
}

// Small polygons skip the bands; on random triangles (narrow ones short and
// tall, wide ones, slivers, both windings, with and without depth) that path
// hands out exactly the pieces of the banded one.
TEST(PerspectiveMapper, NarrowPolygonsGetTheBandsPieces)
{
    image32 img(100, 90);
    piece_target = &img;
    std::vector<uint16_t> depth(100 * 90);
    coordinate_texture t;
    const span_cell cell{nullptr, &record_piece, &record_depth_piece};
    struct shape {
        const char* name;
        float width, height;
    };
    const shape shapes[] = {{"small", 12, 14}, {"narrow and tall", 9, 60}, {"wide", 60, 30}, {"sliver", 1.5f, 40}};
    std::mt19937 rng(9);
    std::uniform_real_distribution<float> unit(0, 1);
    int narrow_drawn = 0;
    for (const shape& sh : shapes)
        for (int trial = 0; trial < 60; ++trial) {
            // The box starts at 2 or later and ends by x 98 and y 88, inside the 100 by 90 image,
            // so clipping plays no part here.
            const float x0 = 2 + unit(rng) * (96 - sh.width), y0 = 2 + unit(rng) * (86 - sh.height);
            auto point = [&] {
                return screen_point{x0 + unit(rng) * sh.width, y0 + unit(rng) * sh.height, unit(rng), unit(rng),
                                    0.2f + 0.8f * unit(rng)};
            };
            // Orientation, depth and shape repeat at different periods and so combine: trial 0 is
            // a front-facing parallelogram with depth, trial 3 a back-facing triangle with depth.
            const bool back = trial % 2 != 0, with_depth = trial % 3 == 0;
            // Every fourth a slanted parallelogram in the same box: four
            // vertices, more runs.
            const float side = unit(rng) * sh.width, top = x0 + unit(rng) * (sh.width - side),
                        bottom = x0 + unit(rng) * (sh.width - side), y1 = y0 + sh.height * (0.3f + 0.7f * unit(rng));
            const screen_point a{top, y0, 0.1f, 0.2f, 0.9f}, b{bottom, y1, 0.3f, 0.8f, 0.3f},
                c{bottom + side, y1, 0.9f, 0.7f, 0.4f}, e{top + side, y0, 0.6f, 0.1f, 0.8f};
            // The random triangles have either winding, so some are not drawn at all; then both
            // paths must hand out nothing.
            test_face tri = trial % 4 == 0 ? test_face({a, b, c, e}, back) : test_face({point(), point(), point()}, back);
            tri.f.material = &t.material;
            tri.f.cell = &cell;
            uint16_t* d = with_depth ? depth.data() : nullptr;
            piece_calls.clear();
            raster::rasterize_tex_persp_banded(tri.f, img, d);
            // A copy, because the second run clears and refills the same vector.
            auto banded = piece_calls;
            piece_calls.clear();
            rasterize_tex_persp(tri.f, img, d);
            // The two paths may hand out their pieces in a different order, so both lists are
            // sorted before they are compared.
            std::sort(banded.begin(), banded.end());
            std::sort(piece_calls.begin(), piece_calls.end());
            ASSERT_EQ(piece_calls, banded) << sh.name << " trial " << trial;
            // Counts trials with pieces in shapes under 16 pixels wide. Three of the four shapes
            // qualify, 180 trials in all, and more than 50 must have drawn something.
            narrow_drawn += !banded.empty() && sh.width < 16;
        }
    EXPECT_GT(narrow_drawn, 50);
}

}  // namespace
}  // namespace tarlo
