/*
 * Checks which pixels the flat, affine, perspective and wire rasterizers touch and what they write
 * there. Most coverage tests use span routines that add 1 to a cleared canvas, so a pixel's low
 * byte is the number of times it was drawn. Single triangles are compared row by row, and a
 * jittered mesh must cover its rectangle exactly once under three styles. The remaining tests
 * compare texels with known planes and wire lines with lines drawn directly. Line colour, line
 * operation and output lookup are global, so tests that need them set them before drawing.
 */
#include "render/raster.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "face_builder.h"
#include "render/material.h"
#include "render/output.h"
#include "render/render_engine.h"
#include "resources/glow_line.h"
#include "resources/image.h"

namespace tarlo {
namespace {

using testing::screen_point;
using testing::test_face;

// Flat faces use the first slot and textured ones the second. The adding routines make repeated
// drawing visible, which a copying routine would hide.
const span_cell count_flat{&plain::span_add, nullptr, nullptr};
const span_cell count_texture{nullptr, &plain::span_texture_add, nullptr};
const span_cell copy_texture{nullptr, &span_texture_copy, nullptr};

// Flat colour 1 added per pixel: the blue byte counts how often a pixel was drawn.
struct counting_gradient {
    counting_gradient()
    {
        // A local array is enough because the gradient material copies its colours.
        uint32_t colours[256];
        std::fill(std::begin(colours), std::end(colours), 1u);
        material = std::make_unique<gradient32_material>(colours, "count");
    }
    std::unique_ptr<gradient32_material> material;
};

// An 8x8 texture of ones in the engine layout, for counting through texture spans.
struct counting_texture {
    // Eight rows of 256 texels plus one more. Each texel is 1, so whichever one is sampled, the
    // pixel goes up by exactly one.
    counting_texture() : texels(9 * 256, 1u), view(8, 8, texels.data(), 1024), material(&view) {}
    std::vector<uint32_t> texels;
    image32 view;
    image32_material material;
};

// Counting needs a zero start, so the canvas clears itself when it is built.
struct canvas : image32 {
    canvas(int w, int h) : image32(w, h) { clear(0); }
};

// The rows of pixels drawn: for each line, the x range [first, end) that was
// hit once; -1 for lines drawn nowhere. Fails on any pixel hit twice or on a
// gap inside a line.
struct line_range {
    int first = -1, end = -1;
};

std::vector<line_range> drawn_lines(const image32& img)
{
    std::vector<line_range> lines(size_t(img.height));
    for (int y = 0; y < img.height; ++y) {
        for (int x = 0; x < img.width; ++x) {
            // Just the low byte carries the count.
            uint32_t c = img.row32(y)[x] & 0xFF;
            EXPECT_LE(c, 1u) << "pixel " << x << "," << y << " drawn twice";
            if (!c) continue;
            line_range& r = lines[size_t(y)];
            if (r.first < 0) r.first = x;
            // A pixel must continue the run where the last one ended. With 10 and 11 drawn the end
            // is 12, so a hit at 13 is reported as a gap.
            EXPECT_EQ(r.end < 0 || r.end == x, true) << "gap on line " << y;
            r.end = x + 1;
        }
    }
    return lines;
}

void expect_triangle_rows(const std::vector<line_range>& lines, int y_first, int y_end)
{
    for (int y = 0; y < int(lines.size()); ++y) {
        if (y < y_first || y >= y_end) {
            EXPECT_EQ(lines[size_t(y)].first, -1) << "line " << y;
            continue;
        }
        EXPECT_EQ(lines[size_t(y)].first, 10) << "line " << y;
        EXPECT_EQ(lines[size_t(y)].end, 30 - y) << "line " << y;
    }
}

TEST(FlatRasterizer, TriangleCasesOfTheFillRule)
{
    counting_gradient g;
    const struct {
        const char* what;
        std::vector<screen_point> points;
        bool back_facing;
        bool drawn;
    } cases[] = {
        {"front face", {{10, 10}, {10, 20}, {20, 10}}, false, true},
        {"wrong winding for a front face", {{10, 10}, {20, 10}, {10, 20}}, false, false},
        {"back-facing, reversed winding", {{10, 10}, {20, 10}, {10, 20}}, true, true},
        {"back-facing with front winding", {{10, 10}, {10, 20}, {20, 10}}, true, false},
        {"top at 9.5 prestepped", {{10, 9.5f}, {10, 19.5f}, {20, 9.5f}}, false, true},
        {"rotated start vertex", {{20, 10}, {10, 10}, {10, 20}}, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        canvas img(40, 30);
        test_face tf({c.points[0], c.points[1], c.points[2]}, c.back_facing);
        tf.f.material = g.material.get();
        tf.f.cell = &count_flat;
        rasterize_flat(tf.f, img);
        if (c.drawn)
            expect_triangle_rows(drawn_lines(img), 10, 20);
        else
            expect_triangle_rows(drawn_lines(img), 0, 0);
    }
}

TEST(FlatRasterizer, UsesTheGradientColourOfTheShadeIndex)
{
    uint32_t colours[256];
    for (int i = 0; i < 256; ++i) colours[i] = uint32_t(i) << 8;
    gradient32_material m(colours, "ramp");
    // Writes the colour instead of adding it, so the pixel can be compared with the gradient entry
    // itself.
    const span_cell fill{&span_fill, nullptr, nullptr};
    canvas img(8, 8);
    test_face tf({{1, 1}, {1, 6}, {6, 1}});
    tf.f.material = &m;
    tf.f.cell = &fill;
    // The entry at 200 holds 200 << 8, a value that no other index gives.
    tf.f.shade_index = 200;
    rasterize_flat(tf.f, img);
    EXPECT_EQ(img.row32(1)[1], 200u << 8);
    EXPECT_EQ(img.row32(7)[7], 0u);
}

TEST(FlatRasterizer, DegenerateFacesDrawNothing)
{
    counting_gradient g;
    // Pixel centres lie at whole coordinates, so the third triangle, between y 5.2 and 5.9, has
    // height but crosses no centre.
    const std::vector<std::vector<screen_point>> cases = {
        {{5, 5}, {15, 5}, {25, 5}},    // no height
        {{3, 3}, {3, 3}, {3, 3}},      // a point
        {{5, 5.2f}, {9, 5.4f}, {2, 5.9f}},  // no scanline centre inside
    };
    for (const auto& pts : cases) {
        canvas img(30, 10);
        test_face tf({pts[0], pts[1], pts[2]});
        tf.f.material = g.material.get();
        tf.f.cell = &count_flat;
        rasterize_flat(tf.f, img);
        for (const line_range& r : drawn_lines(img)) EXPECT_EQ(r.first, -1);
    }
}

// A jittered grid of shared vertices split into convex polygons: triangles
// with either diagonal and either winding convention, and quads.
struct polygon_mesh {
    // 11 by 7 cells need 12 by 8 = 96 vertices. The bounds are fractional so that the outline
    // falls between pixel centres.
    static constexpr int cols = 11, rows = 7;
    static constexpr float x0 = 10.25f, x1 = 230.75f, y0 = 5.5f, y1 = 140.6f;

    explicit polygon_mesh(uint32_t seed)
    {
        std::mt19937 rng(seed);
        // Two neighbours can move towards each other by 0.3 of a cell each, which still leaves 0.4
        // between them.
        std::uniform_real_distribution<float> jitter(-0.3f, 0.3f), depth(0.2f, 1.0f);
        const float cw = (x1 - x0) / cols, ch = (y1 - y0) / rows;
        // Sized once before any pointer is taken. The polygons store addresses of these elements,
        // so the vector must not grow afterwards.
        vertices.resize(size_t((cols + 1) * (rows + 1)));
        for (int j = 0; j <= rows; ++j)
            for (int i = 0; i <= cols; ++i) {
                vertex& v = vertices[size_t(j * (cols + 1) + i)];
                // Border vertices stay in place, so the mesh keeps an exact rectangular outline
                // that the coverage check can predict.
                bool inner = i > 0 && i < cols && j > 0 && j < rows;
                v.screen_x = x0 + float(i) * cw + (inner ? jitter(rng) * cw : 0);
                v.screen_y = y0 + float(j) * ch + (inner ? jitter(rng) * ch : 0);
                v.w = depth(rng);
                v.u = float(i) / cols;
                v.v = float(j) / rows;
                // uw and vw are products with w and have to be worked out again whenever u, v or w
                // changes.
                v.uw = v.u * v.w;
                v.vw = v.v * v.w;
            }
        for (int j = 0; j < rows; ++j)
            for (int i = 0; i < cols; ++i) {
                // The corners a, b, c, d go round the cell from the top left: right, down, then
                // left.
                vertex* a = at(i, j);
                vertex* b = at(i + 1, j);
                vertex* c = at(i + 1, j + 1);
                vertex* d = at(i, j + 1);
                // Neighbouring cells split differently but share their vertices, so a common edge
                // is the same line in both polygons, though it may be walked in the opposite
                // direction.
                switch (rng() % 3) {
                case 0: add({a, b, c}, rng()); add({a, c, d}, rng()); break;
                case 1: add({a, b, d}, rng()); add({b, c, d}, rng()); break;
                default: add({a, b, c, d}, rng()); break;
                }
            }
    }

    vertex* at(int i, int j) { return &vertices[size_t(j * (cols + 1) + i)]; }

    // Front faces need a negative area2 (chain A on the left); otherwise the
    // polygon is either reversed or marked back-facing.
    void add(std::vector<vertex*> pts, uint32_t choice)
    {
        // Twice the signed area of the first three points. For (0, 0), (1, 0), (1, 1) it is 1,
        // which is the winding that has to be turned or marked.
        double d = (double(pts[1]->screen_y) - pts[2]->screen_y) * (double(pts[0]->screen_x) - pts[2]->screen_x) -
                   (double(pts[1]->screen_x) - pts[2]->screen_x) * (double(pts[0]->screen_y) - pts[2]->screen_y);
        bool back = false;
        if (d > 0) {
            // The lowest bit picks between marking and reversing, while the bits above it pick the
            // start vertex, so the two choices vary separately.
            if (choice & 1)
                back = true;
            else
                std::reverse(pts.begin(), pts.end());
        }
        // Start at a random vertex so that top and bottom choices vary.
        std::rotate(pts.begin(), pts.begin() + (choice >> 1) % pts.size(), pts.end());
        polygons.push_back({std::move(pts), back});
    }

    // Holds pointers into vertices, so a polygon is valid only as long as the mesh it came from.
    struct polygon {
        std::vector<vertex*> pts;
        bool back;
    };
    std::vector<vertex> vertices;
    std::vector<polygon> polygons;
};

// Draws the whole mesh with one style and compares each pixel's count with 1 inside the rectangle
// and 0 outside. A gap along a shared edge shows as 0 and an overlap as 2.
template <class Draw>
void expect_exact_cover(const char* style, uint32_t seed, Draw draw)
{
    SCOPED_TRACE(style);
    polygon_mesh mesh(seed);
    canvas img(256, 160);
    for (auto& p : mesh.polygons) {
        // Value-initialised, so fields that neither this loop nor the draw callback sets are zero
        // or null.
        face f{};
        f.vertex_count = int(p.pts.size());
        f.vertices = p.pts.data();
        f.back_facing = p.back;
        draw(f, img);
    }
    const int xs = int(std::ceil(polygon_mesh::x0)), xe = int(std::ceil(polygon_mesh::x1));
    const int ys = int(std::ceil(polygon_mesh::y0)), ye = int(std::ceil(polygon_mesh::y1));
    int wrong = 0;
    for (int y = 0; y < img.height; ++y)
        for (int x = 0; x < img.width; ++x) {
            uint32_t expected = (x >= xs && x < xe && y >= ys && y < ye) ? 1 : 0;
            uint32_t got = img.row32(y)[x] & 0xFF;
            // Each wrong pixel is counted, but just the first nine are printed, so a broken rule
            // does not flood the log.
            if (got != expected && ++wrong < 10)
                ADD_FAILURE() << "seed " << seed << " pixel " << x << "," << y << " drawn " << got << " times";
        }
    EXPECT_EQ(wrong, 0);
}

TEST(FillRule, SharedEdgesCoverEveryPixelExactlyOnce)
{
    counting_gradient g;
    counting_texture t;
    // A seed gives the same mesh for all three styles, so a failure in one of them can be compared
    // with the others on equal input.
    for (uint32_t seed = 1; seed <= 6; ++seed) {
        expect_exact_cover("flat", seed, [&](face& f, image32& img) {
            f.material = g.material.get();
            f.cell = &count_flat;
            rasterize_flat(f, img);
        });
        expect_exact_cover("affine", seed, [&](face& f, image32& img) {
            f.material = &t.material;
            f.cell = &count_texture;
            rasterize_tex(f, img);
        });
        expect_exact_cover("perspective", seed, [&](face& f, image32& img) {
            f.material = &t.material;
            f.cell = &count_texture;
            rasterize_tex_persp(f, img, nullptr);
        });
    }
}

// A 256 texture whose texel holds its own coordinates: x in blue, y in green.
struct coordinate_texture {
    // Each coordinate takes one byte, so a drawn pixel names the texel it came from. As in the
    // smaller texture, there is one row more than the height.
    coordinate_texture() : texels(257 * 256), view(256, 256, texels.data(), 1024), material(&view)
    {
        for (int y = 0; y < 257; ++y)
            for (int x = 0; x < 256; ++x) texels[size_t(y * 256 + x)] = uint32_t((y & 255) << 8 | x);
    }
    std::vector<uint32_t> texels;
    image32 view;
    image32_material material;
};

TEST(AffineRasterizer, ZeroAreaTrianglesDrawNothing)
{
    coordinate_texture t;
    canvas img(40, 40);
    // The points lie on one line but have different u and v. Finding the texture gradients would
    // mean dividing by the area, which is zero, so the face has to be dropped first.
    test_face tf({{2, 2, 0, 0}, {20, 20, 1, 0}, {30, 30, 0, 1}});
    tf.f.material = &t.material;
    tf.f.cell = &count_texture;
    rasterize_tex(tf.f, img);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x) ASSERT_EQ(img.row32(y)[x], 0u);
}

TEST(AffineRasterizer, TexelsFollowTheTextureCoordinatesAlongTheLeftEdge)
{
    coordinate_texture t;
    canvas img(64, 64);
    // u runs 0..0.25 over x 0..64 (one texel per pixel), v likewise over y.
    test_face tf({{0, 0, 0, 0}, {0, 64, 0, 0.25f}, {64, 0, 0.25f, 0}});
    tf.f.material = &t.material;
    tf.f.cell = &copy_texture;
    rasterize_tex(tf.f, img);
    // The slanted edge is x + y = 64. The loops stop at x + y = 62, which keeps the test to the
    // interior, where the texel must match exactly.
    for (int y = 0; y < 63; ++y)
        for (int x = 0; x < 63 - y; ++x) ASSERT_EQ(img.row32(y)[x], uint32_t(y << 8 | x)) << x << "," << y;
}

TEST(AffineRasterizer, QuadsAreDrawnAsAFanOfTriangles)
{
    coordinate_texture t;
    canvas img(40, 40);
    // Corner 2 breaks the plane of corners 0, 1, 3: the two fan triangles
    // (0, 1, 2) and (0, 2, 3) each follow their own plane.
    test_face tf({{0, 0, 0, 0}, {0, 32, 0, 0.125f}, {32, 32, 0.25f, 0.25f}, {32, 0, 0.125f, 0}});
    tf.f.material = &t.material;
    tf.f.cell = &copy_texture;
    rasterize_tex(tf.f, img);
    // In texels, triangle (0, 1, 2) below the diagonal maps u = 2x, v = x + y;
    // triangle (0, 2, 3) above it u = x + y, v = 2y.
    auto plane = [](int x, int y, bool lower) {
        // 0.125 and 0.25 are 32 and 64 texels over 32 pixels, so the slopes are 1 and 2. At (20,
        // 5) the upper plane gives u 25, v 10; the lower one would give u 40, v 25.
        return lower ? std::pair<int, int>{2 * x, x + y} : std::pair<int, int>{x + y, 2 * y};
    };
    // The points lie well away from the diagonal x = y, so each belongs clearly to one triangle.
    const struct {
        int x, y;
        bool lower;
    } probes[] = {{2, 20, true}, {10, 30, true}, {20, 5, false}, {30, 10, false}};
    for (const auto& p : probes) {
        auto [u, v] = plane(p.x, p.y, p.lower);
        uint32_t texel = img.row32(p.y)[p.x];
        EXPECT_NEAR(int(texel & 0xFF), u, 1) << p.x << "," << p.y;
        EXPECT_NEAR(int(texel >> 8 & 0xFF), v, 1) << p.x << "," << p.y;
    }
}

TEST(WireRasterizer, DrawsOnlyTheVisibleEdgesAsGlowLines)
{
    // Colour and pixel operation are global and apply to rasterize_wire and the direct
    // draw_aa_line call alike, so both canvases are made under the same settings.
    set_line_colour(1, 1, 1);
    line_pixel_op = &line_add;
    canvas img(40, 40);
    test_face tf({{5, 5.5f}, {30, 5.5f}, {30, 30.5f}});
    tf.f.edge_bits = 0b001;  // only the edge from vertex 0 to vertex 1
    rasterize_wire(tf.f, img);
    canvas expected(40, 40);
    // Draws the one visible edge directly. Any pixel from the two hidden edges would make the
    // canvases differ.
    draw_aa_line(5, 5.5f, 30, 5.5f, expected);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x) ASSERT_EQ(img.row32(y)[x], expected.row32(y)[x]) << x << "," << y;
    // Two empty canvases would also be equal, so this makes sure that the line was drawn.
    EXPECT_NE(img.row32(5)[15], 0u);
}

TEST(WireflatRasterizer, BackFacesShowOnlyTheirWire)
{
    set_line_colour(0.5f, 0.5f, 0.5f);
    line_pixel_op = &line_add;
    counting_gradient g;
    const span_cell fill{&span_fill, nullptr, nullptr};
    // Starts without an image; each pass sets target to its own canvas before drawing.
    image32_output out(nullptr);
    for (bool back : {false, true}) {
        canvas img(40, 40);
        out.target = &img;
        // The point order is swapped together with the flag, so both faces have the winding that
        // the fill rule draws. A missing interior on the back face therefore comes from
        // draw_wireflat and not from the winding.
        test_face tf(back ? std::initializer_list<screen_point>{{5, 5}, {30, 5}, {5, 30}}
                          : std::initializer_list<screen_point>{{5, 5}, {5, 30}, {30, 5}},
                     back);
        tf.f.material = g.material.get();
        tf.f.cell = &fill;
        static output* current;
        current = &out;
        // The draw function finds its target through this global lookup, so current has to be set
        // first.
        set_object_output_lookup([](const object*) { return current; });
        draw_wireflat(&tf.f);
        // The fill colour is 1, and an exact 1 on the front face also shows that the glow of the
        // edges does not reach this far inside.
        EXPECT_EQ(img.row32(10)[10], back ? 0u : 1u) << "interior, back " << back;
        EXPECT_NE(img.row32(5)[15], 0u) << "edge, back " << back;
    }
    // Removes the lookup while out still exists, so later tests cannot reach it.
    set_object_output_lookup(nullptr);
}

}  // namespace
}  // namespace tarlo
