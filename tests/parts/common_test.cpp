/*
 * Checks the helpers shared by the parts: sums of five waves turned into brightness levels, tile
 * positions for a scrolling strip, the camera's forward direction, and rest positions for
 * deforming a scene. Most tests walk a table of inputs with results worked out by hand. The row
 * functions are compared with the single-index function, which is itself checked against fixed
 * values first. The rest position test captures a scene once and then deforms it repeatedly from
 * that copy.
 */
#include "parts/common.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "scene/object.h"
#include "scene/scene.h"

namespace tarlo {
namespace {

constexpr double pi = std::numbers::pi;

TEST(BandWaves, SumFollowsTheSinCosCosSinSinPattern)
{
    // With zero frequencies each term is its function of the phase alone, so a
    // swapped sin/cos or a dropped term changes the sum.
    struct Case {
        std::array<double, 5> phase;
        double sum;
    };
    const Case cases[] = {
        {{0, 0, 0, 0, 0}, 2.0},                          // cos terms only
        {{pi / 2, 0, 0, 0, 0}, 3.0},                     // first term is a sine
        {{0, pi, 0, 0, 0}, 0.0},                         // second is a cosine
        {{0, 0, pi, 0, 0}, 0.0},                         // third is a cosine
        {{0, 0, 0, pi / 2, 0}, 3.0},                     // fourth is a sine
        {{0, 0, 0, 0, -pi / 2}, 1.0},                    // fifth is a sine
        {{pi / 2, pi, pi, pi / 2, pi / 2}, 1.0},
    };
    for (const Case& c : cases) {
        // With zero frequencies the index has no influence, so 17 is arbitrary. The last case adds
        // up as 1 - 1 - 1 + 1 + 1 = 1.
        const band_waves waves{{0, 0, 0, 0, 0}, c.phase};
        EXPECT_NEAR(band_wave_sum(waves, 17), c.sum, 1e-12);
    }
}

TEST(BandWaves, FrequencyScalesTheIndex)
{
    const band_waves waves{{0.125, 0.071, 0.363, 0.33, 0.705}, {-0.4, 0.3, -0.2, 0.1, -0.05}};
    for (int i : {0, 1, 100, 511}) {
        const double expected = std::sin(0.125 * i - 0.4) + std::cos(0.071 * i + 0.3) +
                                std::cos(0.363 * i - 0.2) + std::sin(0.33 * i + 0.1) +
                                std::sin(0.705 * i - 0.05);
        EXPECT_NEAR(band_wave_sum(waves, i), expected, 1e-12) << "index " << i;
    }
}

TEST(BandWaves, LevelTruncatesAndClamps)
{
    const band_waves flat{{0, 0, 0, 0, 0}, {0, pi / 2, pi / 2, 0, 0}};  // sum 0
    const band_waves two{{0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}};             // sum 2
    struct Case {
        const band_waves* waves;
        double base, amplitude;
        int level;
    };
    // The level is 255 * (base + amplitude * sum), cut to a whole number and held within 0 to 255.
    // For two with 0.0 and 0.25 that is 255 * 0.5 = 127.5, hence 127. The -1e30 case needs the
    // clamp before the conversion to int, as converting a double outside the range of int is
    // undefined.
    const Case cases[] = {
        {&flat, 0.5, 1.0, 127},    // 127.5 truncates down
        {&flat, 1.0, 1.0, 255},
        {&flat, 7.0, 1.0, 255},    // clamped high
        {&flat, -0.1, 1.0, 0},     // clamped low
        {&flat, -1e30, 1.0, 0},    // far out of range stays defined
        {&two, 0.1, 0.1, 76},      // 255 × 0.3 = 76.5
        {&two, -0.3, 0.1, 0},      // 255 × −0.1
        {&two, 0.0, 0.25, 127},
    };
    for (const Case& c : cases)
        EXPECT_EQ(band_level(*c.waves, c.base, c.amplitude, 3), c.level)
            << "base " << c.base << " amplitude " << c.amplitude;
}

TEST(BandWaves, RowsFillEveryIndex)
{
    const band_waves waves{{0.01775, 0.006461, 0.016456, 0.020295, 0.047235}, {1, 2, -3, 4, -5}};
    std::vector<std::uint8_t> levels(512, 0xAB);
    band_levels(waves, 0.9, 0.061, levels);
    // Every value written below ends in 7, so an entry left at 0xDEADBEEF cannot pass.
    std::vector<std::uint32_t> row(512, 0xDEADBEEF);
    // The cast comes before the shift because a level of 128 or more shifted by 24 does not fit a
    // signed int. Level 127 becomes 0x7F000007.
    fill_band_row(waves, 0.9, 0.061, row, [](int v) { return std::uint32_t(v) << 24 | 7; });
    for (int i = 0; i < 512; ++i) {
        const int v = band_level(waves, 0.9, 0.061, i);
        ASSERT_EQ(levels[i], v) << "index " << i;
        ASSERT_EQ(row[i], std::uint32_t(v) << 24 | 7) << "index " << i;
    }
}

TEST(Tiling, PositionsCoverTheViewFromOneTileLeftOfIt)
{
    struct Case {
        int offset, width, view;
        std::vector<int> xs;
    };
    // Tiles line up with the offset's remainder, a positive one being moved one width left, and
    // the first tile lies one more width to the left. Offset 5 with width 10 gives -5, so the
    // tiles start at -15 and go on while x is below the view's 25; the next one, at 25, is left
    // out.
    const Case cases[] = {
        {0, 10, 25, {-10, 0, 10, 20}},
        {5, 10, 25, {-15, -5, 5, 15}},
        {25, 10, 25, {-15, -5, 5, 15}},     // whole widths drop out
        {-3, 10, 20, {-13, -3, 7, 17}},     // negative remainder keeps its sign
        {-36, 10, 20, {-16, -6, 4, 14}},
        {3, 10, 0, {-17, -7}},              // empty view: only clipped tiles
        {2, 0, 3, {-1, 0, 1, 2}},           // width 0 counts as 1
        {7, -4, 2, {-1, 0, 1}},             // negative width counts as 1
    };
    for (const Case& c : cases) {
        std::vector<int> xs;
        for_each_tile(c.offset, c.width, c.view, [&](int x) { xs.push_back(x); });
        EXPECT_EQ(xs, c.xs) << "offset " << c.offset << " width " << c.width;
        EXPECT_EQ(first_tile_x(c.offset, c.width), c.xs.front());
    }
}

TEST(ViewingDirection, IsCameraForwardInWorldSpace)
{
    struct Case {
        const char* name;
        matrix view;
    };
    const Case cases[] = {
        {"identity", matrix::identity()},
        {"turned", rotation_y(0.7f)},
        {"tilted and moved", translation(-140, 0, 97) * rotation_x(0.4f) * rotation_y(0.21f)},
        {"scaled", rotation_x(-0.852f) * scale(3.0f) * translation(0, 0, 120) * rotation_y(0.21f)},
        {"rolled", rotation_z(1.3f) * rotation_x(2.0f) * translation(1, 2, 3)},
    };
    for (const Case& c : cases) {
        const _3dvect d = viewing_direction(c.view);
        EXPECT_NEAR(length(d), 1.0f, 1e-5f) << c.name;
        // Stepping along d from any world point moves straight ahead in camera space.
        const _3dvect p{4, -2, 9};
        // Taking the difference of two transformed points cancels the translation and leaves only
        // what the view does to d. Its z is only required to be positive, because the scaled view
        // makes the step about 3 long although d has length 1.
        const _3dvect step = transform(p + d, c.view) - transform(p, c.view);
        EXPECT_NEAR(step.x, 0.0f, 1e-4f) << c.name;
        EXPECT_NEAR(step.y, 0.0f, 1e-4f) << c.name;
        EXPECT_GT(step.z, 0.0f) << c.name;
    }
}

TEST(ViewingDirection, TurnAboutYSwingsItInTheGroundPlane)
{
    // The view takes world to camera, so the world direction comes from undoing the turn, which is
    // why x is minus the sine: about (-0.479, 0, 0.878).
    const _3dvect d = viewing_direction(rotation_y(0.5f));
    EXPECT_NEAR(d.x, -std::sin(0.5f), 1e-6f);
    EXPECT_NEAR(d.y, 0.0f, 1e-6f);
    EXPECT_NEAR(d.z, std::cos(0.5f), 1e-6f);
}

TEST(RestPositions, CapturePerObjectAndRebuildWithoutDrift)
{
    scene s("rest", nullptr);
    object* a = s.new_object("a");
    a->set_vertex_count(3);
    a->set_vertex(3, 4, 0, 0);
    a->set_vertex(0, 0, 0, 1);
    a->set_vertex(-1, 2, 2, 2);
    object* b = s.new_object("b");
    b->set_vertex_count(1);
    b->set_vertex(0, 0, -5, 0);

    // The outer index follows the order in which objects were created, the inner one the vertex
    // index.
    const rest_positions rest = capture_rest_positions(s);
    ASSERT_EQ(rest.size(), 2u);
    ASSERT_EQ(rest[0].size(), 3u);
    ASSERT_EQ(rest[1].size(), 1u);
    struct Case {
        const rest_position& got;
        rest_position want;
    };
    const Case cases[] = {
        {rest[0][0], {3, 4, 0, 5, 0.2f}},
        {rest[0][1], {0, 0, 0, 0, 0}},  // no division by a zero length
        {rest[0][2], {-1, 2, 2, 3, 1 / 3.0f}},
        {rest[1][0], {0, 0, -5, 5, 0.2f}},
    };
    // Coordinates are plain copies and must match exactly. The lengths come from a square root and
    // a division, so they may differ by rounding.
    for (const Case& c : cases) {
        EXPECT_EQ(c.got.x, c.want.x);
        EXPECT_EQ(c.got.y, c.want.y);
        EXPECT_EQ(c.got.z, c.want.z);
        EXPECT_FLOAT_EQ(c.got.length, c.want.length);
        EXPECT_FLOAT_EQ(c.got.inverse_length, c.want.inverse_length);
    }

    // Every frame starts again from rest: applying a deformation twice
    // gives the same shape as applying it once.
    const auto doubled = [](const rest_position& p) { return _3dvect{2 * p.x, 2 * p.y, p.z + 1}; };
    // The second call must read from rest, not from the vertices the first one moved. Vertex (3,
    // 4, 0) stays at (6, 8, 1); building on the moved shape would give (12, 16, 2).
    deform_from_rest(s, rest, doubled);
    deform_from_rest(s, rest, doubled);
    const _3dvect want_a[] = {{6, 8, 1}, {0, 0, 1}, {-2, 4, 3}};
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(a->vertices()[std::size_t(i)].position, want_a[i]) << "vertex " << i;
    EXPECT_EQ(b->vertices()[0].position, (_3dvect{0, 0, -4}));
}

}  // namespace
}  // namespace tarlo
