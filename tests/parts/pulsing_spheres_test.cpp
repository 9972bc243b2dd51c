#include "parts/pulsing_spheres.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "render_checks.h"
#include "resources/load_png.h"
#include "resources/rle_sprite.h"
#include "scene/load_3ds.h"
#include "scene/object.h"
#include "scene/scene.h"
#include "show_data.h"

namespace tarlo {
namespace {

TEST(SpheresSync, WalkerTogglesAt0x1D20AndClearsAt0x1D30)
{
    struct Case {
        const char* what;
        std::vector<std::uint32_t> events;
        int walker;
    };
    const Case cases[] = {
        {"hidden at first", {}, 0},
        {"shown at 0x1D20", {0x1D20}, 1},
        {"other rows leave it", {0x1D20, 0x1D21, 0x1D2F, 0x1D00, 0x1E20, 0x0D20}, 1},
        {"hidden at 0x1D30", {0x1D20, 0x1D30}, 0},
        {"0x1D30 never shows it", {0x1D30, 0x1D30}, 0},
        {"a second 0x1D20 hides it again", {0x1D20, 0x1D20}, 0},
        {"and a third shows it", {0x1D20, 0x1D20, 0x1D20}, 1},
    };
    for (const Case& c : cases) {
        pulsing_spheres part;  // start and sync touch no asset
        part.start(3.0);
        for (std::uint32_t p : c.events)
            part.sync(p, 4.0);
        EXPECT_EQ(part.walker_on, c.walker) << c.what;
    }
    pulsing_spheres part;
    part.sync(0x1D20, 1.0);
    part.start(2.0);
    EXPECT_EQ(part.walker_on, 0) << "start hides the walker";
}

TEST(SpheresSinking, RestsOnTheBottomRowThenMovesDown25PixelsPerSecond)
{
    struct Case {
        double s;
        int h, y;
    };
    const Case cases[] = {
        {0, 160, 96}, {0, 256, 0}, {0, 1, 255},  // bottom row on row 255 at s = 0
        {0.03, 160, 96}, {0.04, 160, 97},         // truncated
        {1, 160, 121}, {6.4, 160, 256},           // gone below the frame
        {0.5, 300, -31},                          // taller than the frame: truncation toward zero
    };
    for (const Case& c : cases)
        EXPECT_EQ(spheres_sinking_y(c.s, c.h), c.y) << "s " << c.s << " h " << c.h;
}

TEST(SpheresStrip, FirstTileLiesWhollyAboveTheFrame)
{
    struct Case {
        double s;
        int h, first;
    };
    const Case cases[] = {
        {0, 32, -32},     // the second tile starts at row 0
        {0.5, 32, -54},   // trunc(-22.5) = -22: remainder -22, then one tile up
        {1, 32, -45},     // -45 % 32 = -13, one tile up
        {2, 32, -58},     // -90 % 32 = -26
        {0.5, 1, -1},     // height 1 stays 1
        {0.5, 0, -1},     // height 0 counts as 1
    };
    for (const Case& c : cases) {
        const int first = spheres_strip_first_row(c.s, c.h);
        EXPECT_EQ(first, c.first) << "s " << c.s << " h " << c.h;
        const int h = c.h <= 1 ? 1 : c.h;
        EXPECT_LE(first + h, 0);
        EXPECT_GT(first + 2 * h, 0);
    }
}

TEST(SpheresBreath, RestShapeAtSixTenthsPushedOutWhereTheWavesAgree)
{
    struct Case {
        rest_position p;
        float w, factor;
    };
    const Case cases[] = {
        {{0, 0, 0, 0, 0}, 0, 0.6f},                   // every sine 0
        {{2, 2, 2, 3.4641f, 0.2887f}, 0, 0.807666f},  // all four sines positive
        {{-2, 2, 2, 3.4641f, 0.2887f}, 0, 0.6f},      // q <= 0
        {{2, 2, 2, 3.4641f, 0.2887f}, 1.67f, 0.668752f},
        {{3, 1, 4, 5.099f, 0.1961f}, 5, 0.6f},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(spheres_breath(c.p, c.w), c.factor, 1e-5) << c.p.x << "," << c.p.y << "," << c.p.z << " w " << c.w;
    for (float w : {0.0f, 2.0f, 17.0f})
        for (float x = -30; x <= 30; x += 7.5f) {
            const float f = spheres_breath({x, x * 0.5f, -x, 0, 0}, w);
            EXPECT_GE(f, 0.6f);
            EXPECT_LE(f, 1.2f);
        }
}

TEST(SpheresRotation, TurnsAboutYFirstThenAboutX)
{
    // At s with 0.02381 s = pi/2 the y turn alone takes x to -z or z; the x
    // turn by -0.281 s then tilts that, so the image of the x axis leaves the
    // ground plane only if the x turn comes second.
    const double s = (3.14159265 / 2) / 0.02381;
    const _3dvect x_axis = transform({1, 0, 0}, spheres_rotation(s));
    const matrix y_only = rotation_y(float(0.02381 * s));
    const _3dvect after_y = transform({1, 0, 0}, y_only);
    const _3dvect expected = transform(after_y, rotation_x(float(-0.281 * s)));
    EXPECT_TRUE(testing::near(x_axis, expected, 1e-5));
    EXPECT_GT(std::fabs(x_axis.y), 0.1f) << "the x turn tilts the turned axis";
}

using SpheresRender = testing::started_part_test<pulsing_spheres, pulsing_spheres_part, 80.0>;

TEST_F(SpheresRender, FramesChangeOverTime)
{
    testing::render_frames(part, start, {0.0, 1.0, 2.5, 5.0});
}

TEST_F(SpheresRender, WalkerShowsBottomLeftBetweenItsRows)
{
    const double t = start + 1.5;
    const auto hidden = testing::snapshot(*part.render(t));
    part.sync(0x1D20, t);
    const auto shown = testing::snapshot(*part.render(t));
    const rle_sprite& walker = *part.walker();
    const testing::box b = testing::difference_box(shown, hidden, frame_width);
    EXPECT_GT(b.x1 - b.x0, walker.width / 3);
    EXPECT_LE(b.x1, walker.width);
    EXPECT_GE(b.y0, frame_height - walker.height);
    EXPECT_GT(b.y1, frame_height - walker.height / 4);
    part.sync(0x1D30, t);
    EXPECT_EQ(testing::count_differences(testing::snapshot(*part.render(t)), hidden), 0);
}

TEST_F(SpheresRender, AtTheStartTheSpheresAreTheirRestShapeScaledBySixTenthsOrMore)
{
    // Rest positions straight from the file, as the part took them.
    const std::unique_ptr<tarlo::scene> rest_scene = load_3ds("flares.3ds");
    for (const char* name : {"GeoSphere0", "GeoSphere1"}) {
        SCOPED_TRACE(name);
        const object& rest = *rest_scene->find_object(name);
        object& sphere = *part.scene()->find_object(name);
        // A later frame first: the shape is rebuilt from rest, not from the
        // previous frame's positions.
        part.render(start + 3.0);
        part.render(start);
        ASSERT_EQ(sphere.vertex_count(), rest.vertex_count());
        int at_six_tenths = 0, pushed_out = 0;
        for (int i = 0; i < rest.vertex_count(); ++i) {
            const _3dvect r = rest.vertices()[std::size_t(i)].position;
            const _3dvect p = sphere.vertices()[std::size_t(i)].position;
            const float ratio = length(p) / length(r);
            ASSERT_GE(ratio, 0.6f - 1e-5f) << "vertex " << i;
            ASSERT_LE(ratio, 1.2f + 1e-5f) << "vertex " << i;
            // Same direction as at rest.
            EXPECT_NEAR(dot(p, r), length(p) * length(r), 1e-3f * length(p) * length(r)) << "vertex " << i;
            at_six_tenths += std::fabs(ratio - 0.6f) < 1e-5f;
            pushed_out += ratio > 0.61f;
        }
        EXPECT_GT(at_six_tenths, 0) << "where q <= 0 the vertex sits at 0.6";
        EXPECT_GT(pushed_out, 0) << "where q > 0 it is pushed out";
    }
}

TEST_F(SpheresRender, FigureStandsTopLeftOverTheSpheres)
{
    const auto figure = load_png32("manboy.png");
    for (double s : {0.0, 0.7, 3.0}) {
        SCOPED_TRACE(::testing::Message() << "part time " << s);
        const auto frame = testing::snapshot(*part.render(start + s));
        EXPECT_GT(testing::expect_opaque_pixels_at(frame, *figure, 0, 0), 0);
    }
}

}  // namespace
}  // namespace tarlo
