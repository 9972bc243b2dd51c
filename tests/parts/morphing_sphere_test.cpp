/*
 * Checks how music rows kick the camera, how the sphere's vertices are morphed, where the
 * scrolling strip is tiled, and how all this looks in rendered frames. Kicks advance through a
 * table and store speed, direction and time; the camera derives its drift from those values, and
 * the same kick state decides which of two scenes is current. The formula tests use hand-computed
 * values, while the render tests compare snapshots or read scene vertices between two renders.
 */
#include "parts/morphing_sphere.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "resources/load_png.h"
#include "resources/rle_sprite.h"
#include "render_checks.h"
#include "scene/object.h"
#include "scene/scene.h"
#include "show_data.h"

namespace tarlo {
namespace {

// The table row follows the count of kicks so far and not the position. From the eleventh kick on
// the last entry repeats while kick_index keeps counting, so the index can run past the table's
// end and must not be used to address it unchecked.
TEST(MorphKicks, EverySixteenthRowTakesTheNextTableRow)
{
    struct Case {
        float speed;
        _3dvect direction;
        bool second;
    };
    // After kick n (0-based), n = 0 .. 13.
    const Case after[] = {
        {5, {0, 0, 40}, false},  {5, {-50, 0, 40}, false}, {8, {0, 40, 0}, false},
        {8, {0, -40, 0}, false}, {5, {0, 40, 0}, false},   {8, {-50, 0, 80}, true},
        {8, {50, 0, 60}, true},  {5, {0, 0, -40}, true},   {8, {40, 0, 60}, true},
        {5, {0, 0, -40}, true},  {5, {-90, 0, 80}, true},  {5, {-90, 0, 80}, true},
        {5, {-90, 0, 80}, true}, {5, {-90, 0, 80}, true},
    };
    morph_kicks k;
    k.start(10.0);
    EXPECT_EQ(k.kick_speed, 0);
    EXPECT_EQ(k.kick_time, 10.0f);
    std::uint32_t position = 0x1E00;
    for (int n = 0; n < int(std::size(after)); ++n, position += 16) {
        SCOPED_TRACE(::testing::Message() << "kick " << n << " at 0x" << std::hex << position);
        const float t = 11.0f + n;
        k.sync(position, t);
        EXPECT_EQ(k.kick_index, n + 1);
        EXPECT_EQ(k.kick_time, t);
        EXPECT_EQ(k.kick_speed, after[n].speed);
        EXPECT_EQ(k.kick_direction, after[n].direction);
        EXPECT_EQ(k.second_model, after[n].second);
    }
}

TEST(MorphKicks, OtherRowsChangeNothing)
{
    for (std::uint32_t position : {0x1E01u, 0x1E08u, 0x1E0Fu, 0x1E11u, 0x1EFFu, 0x1F21u}) {
        morph_kicks k;
        k.start(10.0);
        // This first kick sets known values, so a second one at the tested row would show in the
        // index, time and direction.
        k.sync(0x1E00, 11.0);
        k.sync(position, 12.0);
        SCOPED_TRACE(::testing::Message() << "position 0x" << std::hex << position);
        EXPECT_EQ(k.kick_index, 1);
        EXPECT_EQ(k.kick_time, 11.0f);
        EXPECT_EQ(k.kick_direction, (_3dvect{0, 0, 40}));
    }
    // Any order whose row is a multiple of 16 kicks, 0x00 and 0xF0 included.
    for (std::uint32_t position : {0x1F00u, 0x20F0u, 0x0030u}) {
        morph_kicks k;
        k.start(10.0);
        k.sync(position, 11.0);
        EXPECT_EQ(k.kick_index, 1) << std::hex << position;
    }
}

TEST(MorphCamera, SitsAt150BeforeTheFirstKickAndDriftsAsTheRootOfTime)
{
    morph_kicks k;
    k.start(20.0);
    // The origin's camera-space position: the slow turn does not move it.
    for (double s : {0.0, 1.0, 7.5})
        EXPECT_TRUE(testing::near(transform({0, 0, 0}, morph_camera(k, 20.0 + s, s)), {0, 0, 150}, 1e-3f));

    k.sync(0x1E00, 21.0);  // speed 5 along (0, 0, 40)
    struct Case {
        double t;
        float r;
    };
    // Drift is the direction times sqrt(speed * elapsed): 0.2 seconds give sqrt(5 * 0.2) = 1 and 5
    // seconds give sqrt(25) = 5, which puts the origin at 150 + 200 = 350.
    for (const Case c : {Case{21.0, 0}, Case{21.2, 1}, Case{21.8, 2}, Case{26.0, 5}}) {
        SCOPED_TRACE(::testing::Message() << "t " << c.t);
        EXPECT_TRUE(testing::near(k.drift(c.t), {0, 0, 40 * c.r}, 2e-3f));
        // Straight back along the view axis at s = 0: no turn yet.
        EXPECT_TRUE(testing::near(transform({0, 0, 0}, morph_camera(k, c.t, 0)), {0, 0, 150 + 40 * c.r}, 2e-2f));
    }
    // An event stamped after the frame's clock reading leaves the camera at
    // the kick point instead of producing a NaN.
    EXPECT_TRUE(testing::near(k.drift(20.9), {0, 0, 0}, 0));
}

TEST(MorphCamera, KicksAfterTheEleventhRestartTheLastDriftFromZero)
{
    morph_kicks k;
    k.start(0.0);
    for (int n = 0; n < 11; ++n)
        k.sync(0x1E00 + 16 * std::uint32_t(n), 1.0 + n);
    EXPECT_TRUE(testing::near(k.drift(11.2), {-90, 0, 80}, 1e-3f));  // sqrt(0.2 * 5) = 1
    // The direction stays the same but the clock starts again, so the drift drops back to zero
    // instead of adding up. Without this kick it would be sqrt(4 * 5), about 4.5 times the
    // direction; 0.8 seconds after it the factor is sqrt(0.8 * 5) = 2.
    k.sync(0x1EB0, 15.0);
    EXPECT_TRUE(testing::near(k.drift(15.0), {0, 0, 0}, 1e-4f));
    EXPECT_TRUE(testing::near(k.drift(15.8), {-180, 0, 160}, 2e-3f));
}

TEST(MorphLight, IsTheViewingDirectionOfTheCameraTurnedFurther)
{
    // With an unturned camera the light comes from the extra turns alone.
    const matrix camera = translation(0, 0, 150);
    // The expected value is built from the two turns without the translation, so a match also
    // shows that the camera's distance has no effect on the light.
    const _3dvect d = morph_light(camera);
    const _3dvect expected =
        viewing_direction(multiply(rotation_x(0.4f), rotation_y(0.21f)));
    EXPECT_TRUE(testing::near(d, expected, 1e-5f));
    EXPECT_NEAR(length(d), 1, 1e-5f);
    EXPECT_GT(d.z, 0.85f);
    EXPECT_GT(std::fabs(d.x), 0.1f);
    EXPECT_GT(std::fabs(d.y), 0.1f);
}

TEST(MorphWave, BlendsBetweenRestAndTheSphereOfRadius110)
{
    struct Case {
        rest_position p;
        float w;
        _3dvect expected;
    };
    const float quarter = float(3.14159265 / 2 / 0.06);  // 0.06 w = pi / 2: k = 0.7
    const float three_quarters = 3 * quarter;            // k = -0.2
    // The wave gives k = 0.25 + 0.45 * sin(0.06 w) for points on the z axis, and the result is (1
    // - k) times the rest position plus k * 110 along its direction. With k = 0.7, z = 50 becomes
    // 15 + 77 = 92; with k = -0.2 it becomes 60 - 22 = 38. The last two fields are the length and
    // its reciprocal, and the origin carries 0 for both, so no division by zero arises.
    const Case cases[] = {
        {{0, 0, 50, 50, 0.02f}, 0, {0, 0, 65}},  // k = 0.25: 0.75 * 50 + 27.5
        {{0, 0, 50, 50, 0.02f}, quarter, {0, 0, 92}},
        {{0, 0, 50, 50, 0.02f}, three_quarters, {0, 0, 38}},  // pulled in below rest
        {{0, 110, 0, 110, 1 / 110.0f}, 17, {0, 110, 0}},     // on the radius already
        {{0, 0, 0, 0, 0}, 5, {0, 0, 0}},                     // the origin stays put
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "w " << c.w << " y " << c.p.y);
        EXPECT_TRUE(testing::near(morph_wave(c.p, c.w), c.expected, 2e-3f));
    }
    // x and y shift the wave's phase.
    const rest_position a{30, 0, 0, 30, 1 / 30.0f}, b{0, 30, 0, 30, 1 / 30.0f};
    // Both points are 30 from the origin, so different lengths can come only from the way x and y
    // enter the phase.
    EXPECT_NE(length(morph_wave(a, 0)), length(morph_wave(b, 0)));
}

TEST(MorphStrip, TilesOverlapByTwelveRowsAndStartAboveTheFrame)
{
    struct Case {
        double s;
        int h, first;
    };
    // Tiles are h - 12 rows apart, and the first is moved up by whole steps until its bottom is at
    // or above row 0. For s = 1 and h = 88, -63 would end at row 25, so it becomes -63 - 76 =
    // -139. Heights of 12 or less would give a step of zero or below, hence the 1.
    const Case cases[] = {
        {0, 88, -152},   // step 76; -76 still reaches row 12
        {1, 88, -139},   // -63 % 76 = -63, one step up is enough
        {0.5, 88, -107}, // trunc(-31.5) = -31
        {0, 13, -13},    // step 1
        {0, 5, -5},      // step taken as 1
    };
    for (const Case& c : cases) {
        const int first = morph_strip_first_row(c.s, c.h);
        EXPECT_EQ(first, c.first) << "s " << c.s << " h " << c.h;
        EXPECT_LE(first + c.h, 0);
    }
}

using MorphRender = testing::started_part_test<morphing_sphere, morphing_sphere_part, 90.0>;

TEST_F(MorphRender, FramesChangeOverTime)
{
    testing::render_frames(part, start, {0.0, 1.0, 2.5, 5.0});
}

TEST_F(MorphRender, SixthKickSwitchesToTheSecondModelForGood)
{
    EXPECT_EQ(part.current_scene(), part.scene_a());
    std::uint32_t position = 0x1E00;
    for (int n = 0; n < 5; ++n, position += 16)
        part.sync(position, start + 1 + 0.1 * n);
    EXPECT_EQ(part.current_scene(), part.scene_a());
    const double t = start + 2.0;
    const auto before = testing::snapshot(*part.render(t));
    // This kick also changes the camera's speed, direction and time. The fifth kick's values are
    // put back below, since otherwise a moved camera alone could make the frames differ.
    part.sync(position, start + 1.5);
    position += 16;
    EXPECT_EQ(part.current_scene(), part.scene_b());
    // Same camera state as before the switch, so only the model differs.
    part.kicks.kick_speed = 5, part.kicks.kick_direction = {0, 40, 0}, part.kicks.kick_time = float(start + 1.4);
    const auto after = testing::snapshot(*part.render(t));
    EXPECT_GT(testing::count_differences(before, after), 500);
    // Eight more kicks bring the total to fourteen, beyond the table's eleven entries, and the
    // second model has to stay.
    for (int n = 0; n < 8; ++n, position += 16) {
        part.sync(position, start + 2 + n);
        EXPECT_EQ(part.current_scene(), part.scene_b()) << "kick " << 6 + n;
    }
}

TEST_F(MorphRender, WaveMovesOnlyTheSphere)
{
    part.render(start + 1.0);
    object* inner = part.scene_a()->find_object("inner");
    // The positions are copied because the pointers lead into the live scene, whose sphere
    // vertices the next render rewrites.
    std::vector<_3dvect> inner_before;
    for (const vertex& v : inner->vertices())
        inner_before.push_back(v.position);
    object* sphere = part.scene_a()->find_object("GeoSphere0");
    const _3dvect v0 = sphere->vertices()[0].position;
    part.render(start + 2.0);
    EXPECT_NE(sphere->vertices()[0].position, v0);
    for (std::size_t i = 0; i < inner_before.size(); ++i)
        EXPECT_EQ(inner->vertices()[i].position, inner_before[i]) << "inner vertex " << i;
}

TEST_F(MorphRender, StripRunsDownTheLeftEdgeFromColumn14)
{
    const auto picture = load_png8("vly4.png");
    const auto bg = testing::picture_snapshot(*picture);
    // Columns of the strip picture that hold anything.
    const auto strip = load_png32("valser.png");
    // The range starts reversed, so a strip without any filled pixel leaves first_column above
    // last_column and fails the assertion below instead of giving meaningless edges.
    int first_column = strip->width, last_column = -1;
    for (int y = 0; y < strip->height; ++y)
        for (int x = 0; x < strip->width; ++x)
            if (strip->row32(y)[x] != empty_pixel)
                first_column = std::min(first_column, x), last_column = std::max(last_column, x);
    ASSERT_LE(first_column, last_column);

    for (double s : {0.0, 1.3, 4.0}) {
        SCOPED_TRACE(::testing::Message() << "part time " << s);
        const auto frame = testing::snapshot(*part.render(start + s));
        // Left of x = 100 only the strip covers the picture (the sphere stays
        // near the middle), top to bottom.
        int x0 = frame_width, x1 = -1, top = 0, bottom = 0;
        for (int y = 0; y < frame_height; ++y)
            for (int x = 0; x < 100; ++x) {
                const std::size_t i = std::size_t(y) * frame_width + std::size_t(x);
                if (frame[i] == bg[i])
                    continue;
                x0 = std::min(x0, x), x1 = std::max(x1, x);
                // Pixels in the outermost 16 rows at both ends are counted to show that the tiles
                // reach top and bottom at different scroll offsets.
                top += y < 16;
                bottom += y >= frame_height - 16;
            }
        EXPECT_EQ(x0, 14 + first_column);
        EXPECT_EQ(x1, 14 + last_column);
        EXPECT_GT(top, 40);
        EXPECT_GT(bottom, 40);
    }
}

}  // namespace
}  // namespace tarlo
