/*
 * Tests the s-buffer, which resolves visibility by keeping an ordered list of spans for each line
 * instead of a depth for each pixel. Hand-built faces are inserted, then the span lists, the
 * resolved image or the added light are compared with expected values. A larger w means nearer,
 * and the face inserted first wins a tie. Opaque faces go in before light volumes, because light
 * spans are cut against them on insertion; render() then writes the image and apply_lights() adds
 * to it. Random scenes are also checked against the depth-buffered rasterizer.
 */
#include "render/sbuffer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "face_builder.h"
#include "render/material.h"
#include "render/output.h"
#include "render/raster.h"
#include "render/render_engine.h"
#include "resources/image.h"
#include "support/fatal_trap.h"

namespace tarlo {
namespace {

using testing::catch_fatal;
using testing::screen_point;
using testing::test_face;

// A 1x1 texture of one colour: every pixel of its polygons shows `colour`.
struct solid_texture {
    // The members have to stay in this order, since view is built from texels.data() and material
    // from the address of view. The storage is two rows of 256 four-byte texels, which matches the
    // 1024 passed to the view.
    explicit solid_texture(uint32_t colour) : texels(2 * 256, colour), view(1, 1, texels.data(), 1024), material(&view) {}
    std::vector<uint32_t> texels;
    image32 view;
    image32_material material;
};

// A screen rectangle [x0, x1) x [y0, y1) (pixel centres) with w running
// linearly from w_left to w_right, wound for its facing.
std::unique_ptr<test_face> rectangle(float x0, float x1, float y0, float y1, float w_left, float w_right,
                                     const image32_material& m, bool back_facing = false)
{
    // Corners half a pixel outside the centres so that ceil picks exactly x0..x1-1.
    float l = x0 - 0.5f, r = x1 - 0.5f, t = y0 - 0.5f, b = y1 - 0.5f;
    // With x0 = 4 and x1 = 20 the edges lie at 3.5 and 19.5, whose ceilings 4 and 20 give pixels 4
    // to 19. The third and fourth values stay 0 at each corner, so the whole rectangle samples one
    // texel. The facing follows from the corner order below, and the flag passed with it must
    // agree.
    screen_point tl{l, t, 0, 0, w_left}, tr{r, t, 0, 0, w_right}, br{r, b, 0, 0, w_right}, bl{l, b, 0, 0, w_left};
    auto f = back_facing ? std::make_unique<test_face>(std::initializer_list<screen_point>{tl, tr, br, bl}, true)
                         : std::make_unique<test_face>(std::initializer_list<screen_point>{tl, bl, br, tr}, false);
    // The face refers to the caller's material, so the texture has to outlive the face. The cast
    // is needed because the tests hand in const materials while the face's pointer is not const.
    f->f.material = const_cast<image32_material*>(&m);
    return f;
}

// A span reduced to its pixel range and owner; the material's address tells which polygon won.
// Equal pieces may still differ in w.
struct piece {
    int x0, x1;
    const image32_material* material;
    bool operator==(const piece&) const = default;
};

// GoogleTest finds this operator when a comparison fails and prints ranges and material addresses
// instead of raw bytes.
std::ostream& operator<<(std::ostream& os, const piece& p)
{
    return os << "[" << p.x0 << "," << p.x1 << ")@" << p.material;
}

// Empty spans cover no pixel and are dropped. Neighbours with the same material are not merged, so
// a needless split still makes a comparison fail.
std::vector<piece> spans_of(const span* s)
{
    std::vector<piece> out;
    for (; s; s = s->next)
        if (s->x1 > s->x0) out.push_back({s->x0, s->x1, s->material});
    return out;
}

// Each span's back-link must be the next field of the span before it.
void expect_linked(const span* first)
{
    // The back-link of the first span is not checked, because only the span is known here and not
    // the pointer that leads to it. An empty list passes.
    for (const span* s = first; s && s->next; s = s->next)
        EXPECT_EQ(s->next->back, &const_cast<span*>(s)->next) << "after x0 " << s->x0;
}

// Looks at the same rectangle twice, first as spans and then as pixels, where render() must also
// fill the uncovered pixels with the background value.
TEST(Sbuffer, SinglePolygonGivesOneSpanPerLineAndBackgroundElsewhere)
{
    solid_texture red(0x00FF0000);
    sbuffer sb(32, 16, false);
    auto f = rectangle(4, 20, 3, 9, 0.5f, 0.5f, red.material);
    sb.insert_opaque(f->f);
    for (int y = 0; y < 16; ++y) {
        std::vector<piece> expected;
        if (y >= 3 && y < 9) expected.push_back({4, 20, &red.material});
        EXPECT_EQ(spans_of(sb.opaque_spans(y)), expected) << "line " << y;
    }
    image32 img(32, 16);
    sb.render(img, 0x00000040);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 32; ++x) {
            bool inside = y >= 3 && y < 9 && x >= 4 && x < 20;
            ASSERT_EQ(img.row32(y)[x], inside ? 0x00FF0000u : 0x00000040u) << x << "," << y;
        }
}

// Two rectangles in insertion order. The w values belong to the left and right pixel edges, half a
// pixel outside the outermost centres.
struct overlap_case {
    const char* what;
    float first_x0, first_x1, first_wl, first_wr;
    float second_x0, second_x1, second_wl, second_wr;
    std::vector<std::tuple<int, int, int>> expected;  // x0, x1, which (0 first, 1 second)
};

// In the first crossing case the gap of 0.7 closes by 0.594 from each side, so the lines meet
// after 0.7 / 1.188 = 0.589 of the 100 pixels. Counted from the edge at -0.5 that is x = 58.42,
// truncated to 58.
TEST(Sbuffer, OverlapRulesOnOneLine)
{
    solid_texture a(0x00AA0000), b(0x0000BB00);
    const overlap_case cases[] = {
        {"nearer covering polygon removes the farther span", 10, 30, 0.2f, 0.2f, 5, 40, 0.5f, 0.5f, {{5, 40, 1}}},
        {"farther polygon inserted later stays hidden", 5, 40, 0.5f, 0.5f, 10, 30, 0.2f, 0.2f, {{5, 40, 0}}},
        {"nearer polygon inside splits the farther one", 0, 50, 0.2f, 0.2f, 10, 20, 0.6f, 0.6f,
         {{0, 10, 0}, {10, 20, 1}, {20, 50, 0}}},
        {"equal depth keeps the first", 0, 30, 0.4f, 0.4f, 10, 40, 0.4f, 0.4f, {{0, 30, 0}, {30, 40, 1}}},
        {"touching spans are not split", 0, 20, 0.3f, 0.3f, 20, 40, 0.9f, 0.9f, {{0, 20, 0}, {20, 40, 1}}},
        {"disjoint spans are kept in order", 30, 40, 0.3f, 0.3f, 0, 10, 0.3f, 0.3f, {{0, 10, 1}, {30, 40, 0}}},
        // w 0.2 -> 0.8 against 0.9 -> 0.3 over the same 100 pixels cross at
        // x = 58.33: the second (nearer at the left) owns [0, 58).
        {"intersecting polygons split at the truncated crossing", 0, 100, 0.2f, 0.794f, 0, 100, 0.9f, 0.306f,
         {{0, 58, 1}, {58, 100, 0}}},
        // Here the new span's w falls four times as fast: the lines cross at 47.46.
        {"crossing inside a longer old span", 0, 100, 0.2f, 0.794f, 20, 60, 0.9f, 0.306f,
         {{0, 20, 0}, {20, 47, 1}, {47, 100, 0}}},
    };
    for (const overlap_case& c : cases) {
        SCOPED_TRACE(c.what);
        sbuffer sb(128, 4, false);
        // w runs linearly between the rectangle's left and right pixel edges.
        auto first = rectangle(c.first_x0, c.first_x1, 1, 2, c.first_wl, c.first_wr, a.material);
        auto second = rectangle(c.second_x0, c.second_x1, 1, 2, c.second_wl, c.second_wr, b.material);
        sb.insert_opaque(first->f);
        sb.insert_opaque(second->f);
        // Splitting, shortening and removing spans all have to repair the links around them, which
        // the range comparison below would not notice in the back direction.
        expect_linked(sb.opaque_spans(1));
        std::vector<piece> expected;
        for (auto [x0, x1, which] : c.expected) expected.push_back({x0, x1, which ? &b.material : &a.material});
        EXPECT_EQ(spans_of(sb.opaque_spans(1)), expected);
    }
}

TEST(Sbuffer, SplitPiecesKeepTheirValuesAtTheNewStart)
{
    solid_texture a(1), b(2);
    sbuffer sb(64, 3, false);
    auto far = rectangle(0, 60, 1, 2, 0.2f, 0.5f, a.material);
    auto near = rectangle(10, 20, 1, 2, 0.9f, 0.9f, b.material);
    sb.insert_opaque(far->f);
    // Copied by value, because the next insertion may change this span in place.
    const span original = *sb.opaque_spans(1);
    sb.insert_opaque(near->f);
    expect_linked(sb.opaque_spans(1));
    std::vector<const span*> pieces;
    for (const span* s = sb.opaque_spans(1); s; s = s->next) pieces.push_back(s);
    // The far polygon must now be [0, 10) and [20, 60) with the near one between them; ASSERT
    // protects the access to the third piece.
    ASSERT_EQ(pieces.size(), 3u);
    const span& right = *pieces[2];
    EXPECT_EQ(right.x0, 20);
    // The original starts at x = 0, so the right piece is 20 steps further on: dw is 0.3 / 60 =
    // 0.005 and w rises from 0.2025 to 0.3025.
    EXPECT_NEAR(right.w, original.w + 20 * original.dw, 1e-6);
    EXPECT_FLOAT_EQ(right.dw, original.dw);
}

TEST(Sbuffer, WithoutClearingEarlierSpansStayAndCutNewOnes)
{
    solid_texture a(1), b(2), c(3);
    sbuffer sb(64, 3, false);
    auto near = rectangle(0, 30, 1, 2, 0.9f, 0.9f, a.material);
    sb.insert_opaque(near->f);
    // With clearing off, begin_frame() keeps the old spans. The polygon of w 0.1 then loses [10,
    // 30) to the earlier one of w 0.9 and only [30, 50) remains.
    sb.set_clear_on_begin_frame(false);
    sb.begin_frame();
    auto far = rectangle(10, 50, 1, 2, 0.1f, 0.1f, b.material);
    sb.insert_opaque(far->f);
    EXPECT_EQ(spans_of(sb.opaque_spans(1)), (std::vector<piece>{{0, 30, &a.material}, {30, 50, &b.material}}));
    sb.set_clear_on_begin_frame(true);
    sb.begin_frame();
    EXPECT_EQ(sb.opaque_spans(1), nullptr);
    // Lies where the near span of the first frame was, so it can only show up if that span is
    // really gone.
    auto again = rectangle(5, 6, 1, 2, 0.1f, 0.1f, c.material);
    sb.insert_opaque(again->f);
    EXPECT_EQ(spans_of(sb.opaque_spans(1)), (std::vector<piece>{{5, 6, &c.material}}));
}

TEST(Sbuffer, CollinearCornersInsertNothing)
{
    solid_texture a(1);
    sbuffer sb(32, 32, false);
    // The fourth corner gives the quad an area, but the first three lie on one line and so fix no
    // plane for w. The face is expected to be dropped as a whole.
    test_face f({{1, 1, 0, 0, 0.5f}, {5, 5, 0, 0, 0.5f}, {9, 9, 0, 0, 0.5f}, {1, 20, 0, 0, 0.5f}});
    f.f.material = &a.material;
    sb.insert_opaque(f.f);
    for (int y = 0; y < 32; ++y) EXPECT_EQ(sb.opaque_spans(y), nullptr);
}

TEST(Sbuffer, RenderNeedsTheSameSize)
{
    // The lite buffer is enabled so that apply_lights() does not stop with its other message, the
    // one about a missing lite buffer.
    sbuffer sb(32, 16, true);
    image32 wrong(32, 17);
    EXPECT_EQ(catch_fatal([&] { sb.render(wrong, 0); }), "image must be same resolution as s-buffer");
    EXPECT_EQ(catch_fatal([&] { sb.apply_lights(wrong, 1, false); }), "image must be same resolution as s-buffer");
}

TEST(Sbuffer, RenderIsPerspectiveCorrectAcrossRuns)
{
    // A texture whose texel holds its column: the resolved span must show the
    // column u = uw / w of every pixel, exact at each 16-pixel run start.
    std::vector<uint32_t> texels(257 * 256);
    for (int y = 0; y < 257; ++y)
        for (int x = 0; x < 256; ++x) texels[size_t(y * 256 + x)] = uint32_t(x);
    image32 view(256, 256, texels.data(), 1024);
    image32_material m(&view);
    sbuffer sb(200, 2, false);
    // u from 0 to 1 across the span while w drops from 1 to 0.25.
    test_face f({{-0.5f, -0.5f, 0, 0, 1.0f}, {-0.5f, 1.5f, 0, 0, 1.0f}, {199.5f, 1.5f, 1, 0, 0.25f},
                 {199.5f, -0.5f, 1, 0, 0.25f}});
    f.f.material = &m;
    sb.insert_opaque(f.f);
    image32 img(200, 2);
    sb.render(img, 0);
    for (int x = 0; x < 200; ++x) {
        // Exact perspective-correct column at the pixel centre.
        double t = (x + 0.5) / 200.0;
        // w and uw run linearly across the screen, u itself does not. At x = 100, t is 0.5025, w
        // 0.623 and uw 0.1256, which gives column 51; interpolating u directly would give 128.
        double w = 1.0 + t * (0.25 - 1.0), uw = t * 0.25;
        int exact = int(std::floor(256.0 * uw / w));
        // The tolerance is tight at run starts, where the column is computed exactly, and wider
        // inside a run, where it is approximated.
        EXPECT_NEAR(int(img.row32(0)[x]), std::min(exact, 255), x % 16 == 0 ? 1 : 3) << x;
    }
}

// The resolve copies texels through the variant current when the buffer was
// made; both variants must give the same image (a textured tilted quad whose
// lines break into runs of every length, on a width that is no multiple of 16).
TEST(Sbuffer, ResolveGivesTheSamePixelsUnderBothVariants)
{
    std::vector<uint32_t> texels(257 * 256);
    std::mt19937 rng(5);
    // Clearing the top byte keeps each texel different from the background 0xFF000000, so the
    // count at the end can tell textured pixels apart.
    for (uint32_t& t : texels) t = rng() & 0x00FFFFFF;
    image32 view(256, 256, texels.data(), 1024);
    image32_material m(&view);
    test_face f({{3.2f, -0.5f, 0.1f, 0.2f, 0.9f}, {-0.5f, 40.5f, 0.3f, 2.7f, 0.6f}, {150.7f, 44.1f, 3.1f, 2.9f, 0.2f},
                 {148.3f, 1.3f, 2.6f, 0.4f, 0.35f}});
    f.f.material = &m;
    image32 images[2] = {image32(157, 45), image32(157, 45)};
    for (bool simd : {false, true}) {
        // Has to precede the construction of the buffer, which fixes the variant it will use.
        select_span_tables(simd);
        sbuffer sb(157, 45, false);
        sb.insert_opaque(f.f);
        sb.render(images[simd], 0xFF000000);
    }
    // There is no fixture teardown here, so the plain tables are restored by hand for later tests.
    select_span_tables(false);
    int textured = 0;
    for (int y = 0; y < 45; ++y)
        for (int x = 0; x < 157; ++x) {
            ASSERT_EQ(images[0].row32(y)[x], images[1].row32(y)[x]) << x << "," << y;
            textured += images[0].row32(y)[x] != 0xFF000000;
        }
    // Two empty images would also be equal; more than 3532 of the 7065 pixels must be textured for
    // the comparison to mean anything.
    EXPECT_GT(textured, 157 * 45 / 2);
}

// The same random scene of non-intersecting quads through the s-buffer and
// through the depth-buffered target: the visible quad per pixel must agree.
TEST(Sbuffer, MatchesTheDepthBufferOnRandomScenes)
{
    constexpr int W = 160, H = 96, quads = 24;
    std::vector<std::unique_ptr<solid_texture>> textures;
    // Quad i is drawn in colour i + 1, so a pixel names its owner and 0 is left for the
    // background.
    for (int i = 0; i < quads; ++i) textures.push_back(std::make_unique<solid_texture>(uint32_t(i + 1)));
    const span_cell depth_cell{nullptr, nullptr, &span_texture_copy_depth};
    for (uint32_t seed = 1; seed <= 8; ++seed) {
        std::mt19937 rng(seed);
        std::uniform_real_distribution<float> px(0, W), py(0, H), tilt(-0.01f, 0.01f);
        std::vector<std::unique_ptr<test_face>> faces;
        std::vector<int> bands(quads);
        for (int i = 0; i < quads; ++i) bands[size_t(i)] = i;
        // Shuffling gives each quad a band of its own, unrelated to insertion order.
        std::shuffle(bands.begin(), bands.end(), rng);
        for (int i = 0; i < quads; ++i) {
            float x0 = px(rng), y0 = py(rng);
            // A quad that starts past the last pixel centre becomes empty: 159.4 and the limit 160
            // both round up to 160. Both methods have to cope with such a face.
            float x1 = std::min(float(W), x0 + 10 + px(rng) / 2), y1 = std::min(float(H), y0 + 5 + py(rng) / 2);
            // One depth band each, 0.03 apart, tilts within 0.01: quads never
            // intersect, and they are inserted in no depth order.
            float base = 0.1f + 0.03f * float(bands[size_t(i)]);
            // Neighbouring bands stay apart even at full tilt: 0.10 + 0.01 = 0.11 is still below
            // 0.13 - 0.01 = 0.12.
            float wl = base, wr = base + tilt(rng);
            faces.push_back(rectangle(std::ceil(x0), std::ceil(x1), std::ceil(y0), std::ceil(y1), wl, wr,
                                      textures[size_t(i)]->material));
        }
        sbuffer sb(W, H, false);
        image32 from_spans(W, H);
        for (auto& f : faces) sb.insert_opaque(f->f);
        sb.render(from_spans, 0);

        image32 from_depth(W, H);
        // The same value that render() gets as background, so pixels without a quad agree in both
        // images.
        from_depth.clear(0);
        image32_z_output zout(&from_depth);
        zout.begin_frame();
        for (auto& f : faces) {
            // Only the depth-buffered path is given a cell; the span insertions above ran without
            // one.
            f->f.cell = &depth_cell;
            rasterize_tex_persp(f->f, from_depth, zout.depth_buffer());
        }
        // Counts each mismatch but reports only the first four, which keeps a broken scene from
        // flooding the log.
        int differing = 0;
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x)
                if (from_spans.row32(y)[x] != from_depth.row32(y)[x] && ++differing < 5)
                    ADD_FAILURE() << "seed " << seed << " pixel " << x << "," << y << ": span owner "
                                  << from_spans.row32(y)[x] << ", depth owner " << from_depth.row32(y)[x];
        EXPECT_EQ(differing, 0) << "seed " << seed;
    }
}

// --- Light volumes ---------------------------------------------------------

class LightVolume : public ::testing::Test {
protected:
    LightVolume() : sb(64, 32, true), img(64, 32)
    {
        for (int i = 0; i < 256; ++i) table[i] = uint32_t(i);  // the blue byte shows the entry
        sb.set_light_table(table);
        img.clear(0);
    }

    // A box between depths z_front and z_back seen straight on (near = 1).
    void insert_box(float x0, float x1, float y0, float y1, float z_front, float z_back)
    {
        // The w values are reciprocals of the depths, so a box from 10 to 50 has faces at w 0.1
        // and 0.02. Opaque faces must already be inserted, as light spans are cut against them at
        // this point.
        front = rectangle(x0, x1, y0, y1, 1 / z_front, 1 / z_front, glow.material, false);
        back = rectangle(x0, x1, y0, y1, 1 / z_back, 1 / z_back, glow.material, true);
        sb.insert_light(front->f);
        sb.insert_light(back->f);
    }

    // One row of the lite buffer is 64 entries, the width given to the s-buffer.
    int lite(int x, int y) const { return sb.lite_buffer()[y * 64 + x]; }

    // Declared before the s-buffer and the faces, and therefore destroyed after them, so their
    // material pointers stay valid.
    solid_texture glow{0}, wall{0x00300000};
    sbuffer sb;
    image32 img;
    uint32_t table[256];
    std::unique_ptr<test_face> front, back, opaque;
};

// The expected value is (z_back - z_front) * scale: 20 - 10 times 4 is 40, and 298 times 0.5 is
// 149. A thickness of 395 must stop at 255, the last table entry, with and without SIMD.
TEST_F(LightVolume, ClosedBoxAddsItsThicknessTimesTheScale)
{
    const struct {
        float scale, z_front, z_back;
        int expected;
        bool use_simd;
    } cases[] = {{1, 10, 50, 40, false}, {1, 10, 50, 40, true},     {4, 10, 20, 40, true},
                 {0.5f, 2, 300, 149, false}, {1, 5, 400, 255, true}, {1, 5, 400, 255, false}};
    for (const auto& c : cases) {
        // Drops the previous case's spans; otherwise its box would add to this one.
        sb.begin_frame();
        img.clear(0);
        sb.set_light_scale(c.scale);
        insert_box(10, 40, 5, 20, c.z_front, c.z_back);
        sb.apply_lights(img, 1.0f, c.use_simd);
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 64; ++x) {
                bool inside = x >= 10 && x < 40 && y >= 5 && y < 20;
                int got = int(img.row32(y)[x]);
                if (!inside) {
                    ASSERT_EQ(got, 0) << x << "," << y;
                    continue;
                }
                // Reciprocals such as 1 / 50 are not exact in float, hence the tolerance of one.
                ASSERT_NEAR(got, c.expected, 1) << "scale " << c.scale << " at " << x << "," << y;
                ASSERT_EQ(lite(x, y), 0) << "entries are cleared once applied";
            }
    }
}

TEST_F(LightVolume, OpaqueWallInsideTheVolumeRemovesItsLight)
{
    // The wall at depth 30 stands between the front faces at 10 and the back faces at 50. For x
    // from 10 to 24 only the front faces remain, and the pixel must show the bare wall, not the 20
    // units of volume before it.
    opaque = rectangle(0, 25, 0, 32, 1 / 30.0f, 1 / 30.0f, wall.material);
    sb.insert_opaque(opaque->f);
    insert_box(10, 40, 5, 20, 10, 50);
    // render() comes first because it writes the pixels that the light is then added to.
    sb.render(img, 0);
    sb.apply_lights(img, 1.0f, false);
    for (int x = 0; x < 64; ++x) {
        uint32_t px = img.row32(10)[x];
        if (x < 25)
            EXPECT_EQ(px, 0x00300000u) << x;  // the wall; inside the box it hides the back faces
        else if (x < 40)
            EXPECT_NEAR(int(px), 40, 1) << x;  // open space: the full thickness
        else
            EXPECT_EQ(px, 0u) << x;
    }
}

TEST_F(LightVolume, VolumeBehindAnOpaqueSurfaceLeavesBothListsEmpty)
{
    // A w of 0.5 is depth 2, nearer than both sides of the box. The lists are read straight after
    // insertion, so the light spans must be rejected there and not later in apply_lights().
    opaque = rectangle(0, 64, 0, 32, 0.5f, 0.5f, wall.material);
    sb.insert_opaque(opaque->f);
    insert_box(10, 40, 5, 20, 10, 50);
    for (int y = 0; y < 32; ++y) {
        EXPECT_EQ(sb.front_light_spans(y), nullptr);
        EXPECT_EQ(sb.back_light_spans(y), nullptr);
    }
}

TEST_F(LightVolume, OnePixelSpanUsesTheExactDepth)
{
    // Depths 8 and 16 have exact reciprocals: 8 units thick, scale 10 -> 80.
    insert_box(7, 8, 3, 4, 8, 16);
    // Set after the box is inserted and still expected to count, so the scale takes effect when
    // the lights are applied.
    sb.set_light_scale(10);
    sb.apply_lights(img, 1.0f, false);
    EXPECT_EQ(img.row32(3)[7], 80u);
    EXPECT_EQ(img.row32(3)[8], 0u);
    EXPECT_EQ(img.row32(3)[6], 0u);
}

TEST(LightVolumes, NeedALiteBuffer)
{
    // Buffer and image have the same size, which leaves the disabled lite buffer as the only
    // reason to stop.
    sbuffer sb(16, 16, false);
    image32 img(16, 16);
    EXPECT_EQ(catch_fatal([&] { sb.apply_lights(img, 1.0f, true); }), "lite-buffer not enabled!");
}

}  // namespace
}  // namespace tarlo
