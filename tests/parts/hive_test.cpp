/*
 * Checks a flight whose state is changed by music positions and read back as functions of time.
 * The first tests drive the state by itself: start comes first, sync then stores new rates and the
 * times at which a pulse, the braking or the ending began, and the speeds, scales and fades follow
 * from the time passed since then. Further tests check the camera, the shape and the grey bands as
 * plain calculations. The last two compare pictures: one rebuilds the expected marks sprite by
 * sprite, the other renders the loaded part before and after a beat.
 */
#include "parts/hive.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

#include "parts/common.h"
#include "resources/rle_sprite.h"
#include "render_checks.h"
#include "resources/load_png.h"
#include "show_data.h"

namespace tarlo {
namespace {

constexpr double pi = std::numbers::pi;

TEST(HiveSync, PositionsSetTheirValues)
{
    // Each position applied to a freshly started flight, with what it changes.
    struct Case {
        std::uint32_t position;
        void (*expect)(hive_flight& want, double T);
    };
    // The high byte of a position is the order and the low byte the row. The entries that change
    // nothing lie next to real ones, such as row 0x11 after 0x10, or use the right row in another
    // order, such as 0x0D18. None of the special rows is 2 modulo 4, so they leave the beat count
    // alone; 0x0C02 and 0x0B0A (row 10) do nothing but count.
    const Case cases[] = {
        {0x0B10, [](hive_flight& w, double T) { w.pulse_amount = 0.3f; w.pulse_rate = 7.0f; w.pulse_time = float(T); }},
        {0x0B20, [](hive_flight& w, double T) { w.pulse_amount = 0.3f; w.pulse_rate = 7.0f; w.pulse_time = float(T); }},
        {0x0C00, [](hive_flight& w, double) { w.spin_rate = -0.482; }},
        {0x0C08, [](hive_flight& w, double) { w.spin_rate = 0.282; }},
        {0x0C10, [](hive_flight& w, double) { w.spin_rate = -0.282; }},
        {0x0C18, [](hive_flight& w, double T) {
             w.spin_rate = -0.282;
             w.braking = true;
             w.brake_time = T;
             w.ending = true;
             w.end_time = T;
         }},
        {0x0B00, [](hive_flight&, double) {}},
        {0x0B11, [](hive_flight&, double) {}},
        {0x0C19, [](hive_flight&, double) {}},
        {0x0D18, [](hive_flight&, double) {}},
        {0x0C02, [](hive_flight& w, double) { w.beats = 1; }},
        {0x0B0A, [](hive_flight& w, double) { w.beats = 1; }},
    };
    for (const Case& c : cases) {
        // T differs from the start time, so a stored time shows which of the two it came from.
        // 43.25 is exact as a float, which lets pulse_time be compared for equality.
        const double start = 40.0, T = 43.25;
        hive_flight got, want;
        got.start(start);
        // Both flights start alike, so a field that sync changes without being listed in the table
        // also shows up as a difference.
        want.start(start);
        got.sync(c.position, T);
        c.expect(want, T);
        SCOPED_TRACE(::testing::Message() << "position 0x" << std::hex << c.position);
        EXPECT_EQ(got.pulse_amount, want.pulse_amount);
        EXPECT_EQ(got.pulse_rate, want.pulse_rate);
        EXPECT_EQ(got.pulse_time, want.pulse_time);
        EXPECT_EQ(got.spin_rate, want.spin_rate);
        EXPECT_EQ(got.braking, want.braking);
        EXPECT_EQ(got.brake_time, want.brake_time);
        EXPECT_EQ(got.ending, want.ending);
        EXPECT_EQ(got.end_time, want.end_time);
        EXPECT_EQ(got.beats, want.beats);
        // A position may change rates and times, but doesn't move the flight itself.
        EXPECT_EQ(got.speed, 82.0);
        EXPECT_EQ(got.distance, 0.0);
    }
}

TEST(HiveSync, BeatsCountRowsTwoModuloFour)
{
    hive_flight f;
    f.start(0);
    // Every row of two orders: rows 2, 6, …, 62 and 66 … of each order count.
    std::uint32_t counted = 0;
    for (std::uint32_t order : {0x0Bu, 0x0Cu}) {
        // An order has 64 rows, 16 of them 2 modulo 4, so two orders give 32. The count carries on
        // from one order to the next.
        for (std::uint32_t row = 0; row < 0x40; ++row) {
            f.sync(order * 256 + row, 1.0);
            if (row % 4 == 2)
                ++counted;
            ASSERT_EQ(f.beats, counted) << std::hex << order << "/" << row;
        }
    }
    EXPECT_EQ(counted, 32u);
    // The first button follows the count.
    for (std::uint32_t beats : {0u, 1u, 2u, 3u, 4u, 7u, 33u}) {
        f.beats = beats;
        EXPECT_EQ(f.first_button(), int(beats % 4));
    }
}

// The same second is cut into different numbers of steps. The sum has to come out the same, so
// each advance must weigh its step by the time since the last call, which last_time holds.
TEST(HiveFlight, DistanceAfterOneSecondIsIndependentOfFrameRate)
{
    for (int frames : {1, 3, 25, 60, 1000}) {
        hive_flight f;
        f.start(100.0);
        for (int i = 1; i <= frames; ++i)
            f.advance(100.0 + double(i) / frames);
        EXPECT_NEAR(f.distance, 82.0, 1e-9) << frames << " frames";
        EXPECT_NEAR(f.angle, -0.182, 1e-12) << frames << " frames";
        // Exact equality works because the last step adds frames / frames, which is exactly 1.
        EXPECT_EQ(f.last_time, 101.0);
    }
    // Uneven intervals too.
    hive_flight f;
    f.start(0.0);
    for (double t : {0.001, 0.3, 0.31, 0.9, 1.0})
        f.advance(t);
    EXPECT_NEAR(f.distance, 82.0, 1e-9);
}

TEST(HiveFlight, BrakingSwingsTheSpeedToMinusOnePointFour)
{
    hive_flight f;
    f.start(0.0);
    f.sync(0x0C18, 10.0);
    struct Case {
        double after, velocity;
    };
    // The values fit 82 × (1.2 cos(1.6 a) - 0.2) for a seconds after braking: 82 at the start,
    // zero where the cosine is 1/6 (about 0.88 s), and 82 × -1.4 = -114.8 at half a turn (about
    // 1.96 s). From there the speed is held; at 5 s the bare cosine would already have brought it
    // back to about -31.
    const Case cases[] = {
        {0.0, 82.0},
        {std::acos(1.0 / 6.0) / 1.6, 0.0},
        {pi / 1.6, -114.8},
        {5.0, -114.8},  // stays reversed
        {100.0, -114.8},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(f.velocity(10.0 + c.after), c.velocity, 1e-9) << "after " << c.after;
}

TEST(HivePulse, BumpPeaksAndIsGone)
{
    hive_flight f;
    f.start(0.0);
    EXPECT_DOUBLE_EQ(f.pulse_scale(0.0), 1.0) << "no pulse before the first position";
    EXPECT_DOUBLE_EQ(f.pulse_scale(5.0), 1.0);
    f.sync(0x0B10, 2.0);
    struct Case {
        double after, scale;
    };
    // The values fit 1 + 0.3 × (0.5 + 0.5 cos(7a - 0.3)), a seconds after the position. The pulse
    // starts near 1.293, peaks at 1.3 after 0.3 / 7 s and reaches 1 when the cosine's argument is
    // pi. It then has to stay there: at 3 s a wave running on would give about 1.109.
    const Case cases[] = {
        {0.0, 1.0 + 0.3 * (0.5 + 0.5 * std::cos(-0.3))},
        {0.3 / 7.0, 1.3},
        {(pi + 0.3) / 7.0, 1.0},
        {3.0, 1.0},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(f.pulse_scale(2.0 + c.after), c.scale, 1e-6) << "after " << c.after;
}

TEST(HiveEnding, FadesStartOnlyAtTheBrakingPosition)
{
    struct Case {
        double after, bands, hexagon, buttons;
    };
    // Bands gain 0.061 per second and the hexagon's fade 0.3 per second, both held at 1: after 20
    // s the bands would otherwise stand at 1.22. The buttons wait 3 s and then gain 0.2 per
    // second, which gives 0.2 at 4 s and 1 at 8 s.
    const Case cases[] = {
        {0.0, 0.0, 0.0, 0.0},
        {1.0, 0.061, 0.3, 0.0},
        {3.0, 0.183, 0.9, 0.0},
        {4.0, 0.244, 1.0, 0.2},
        {8.0, 0.488, 1.0, 1.0},
        {20.0, 1.0, 1.0, 1.0},
    };
    hive_flight f;
    f.start(0.0);
    for (double t : {0.0, 5.0, 60.0}) {
        EXPECT_EQ(f.band_fade(t), 0.0) << "circles stay invisible before 0x0C18";
        EXPECT_EQ(f.hexagon_fade(t), 0.0);
        EXPECT_EQ(f.button_strength(t), 0.0);
    }
    f.sync(0x0C18, 30.0);
    for (const Case& c : cases) {
        EXPECT_NEAR(f.band_fade(30.0 + c.after), c.bands, 1e-9) << c.after;
        EXPECT_NEAR(f.hexagon_fade(30.0 + c.after), c.hexagon, 1e-9) << c.after;
        EXPECT_NEAR(f.button_strength(30.0 + c.after), c.buttons, 1e-9) << c.after;
    }
}

TEST(HiveCamera, BacksAwayFrom120To225)
{
    // The distance grows by 6 per second: 120 + 17.5 × 6 = 225, where it stops. At 30 s it would
    // otherwise be 300.
    const double cases[][2] = {{0, 120}, {1, 126}, {17.5, 225}, {30, 225}};
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(hive_camera_distance(c[0]), c[1]);
}

TEST(HiveShape, RipplesHeightAndScrollsAlongZ)
{
    const double x90 = (pi / 2) / 0.01443;  // sin term at its peak for L = 0
    struct Case {
        _3dvect rest;
        double scale, offset, L;
        _3dvect want;
    };
    // The height is multiplied by the scale and by 0.6 plus a ripple of up to 0.3, so the third
    // case gives 10 × 1.3 × 0.9 = 11.7. In the last case the sine has moved to its peak at x = 0
    // and the cosine factor remains: 0.6 + 0.3 × cos(1.473) is about 0.629, a height of 6.29.
    const Case cases[] = {
        {{0, 10, 0}, 1.0, 0.0, 0.0, {0, 6, 0}},                 // no ripple on x = 0: 0.6
        {{float(x90), 10, 0}, 1.0, 0.0, 0.0, {float(x90), 9, 0}},  // ripple peak: 0.9
        {{float(x90), 10, 0}, 1.3, 0.0, 0.0, {float(x90), 11.7f, 0}},
        {{0, 10, 50}, 1.0, 20.0, 0.0, {0, 6, 30}},              // z moves by the offset
        {{0, 10, 0}, 1.0, 0.0, pi / 4, {0, float(10 * (0.6 + 0.3 * std::cos(1.876 * pi / 4))), 0}},
    };
    for (const Case& c : cases) {
        const _3dvect got = hive_shape(c.scale, c.offset, c.L).at(c.rest);
        EXPECT_FLOAT_EQ(got.x, c.want.x);
        EXPECT_NEAR(got.y, c.want.y, 1e-4);
        EXPECT_FLOAT_EQ(got.z, c.want.z);
    }
}

TEST(HiveCamera, KeepsThePointAboveTheOriginAtItsDistance)
{
    // The view first lifts the model by 40 and turns it about the vertical
    // axis, then tilts it and backs away: the world point (0, 40, 0) ends on
    // the horizon plane of the camera at the camera distance.
    for (double L : {0.0, 5.0, 30.0})
        for (double angle : {0.0, -1.3, 4.0}) {
            // The point lies on the vertical axis, so turning the model about that axis can't move
            // it, and the results must be the same for each angle.
            const _3dvect p = transform({0, 40, 0}, hive_view(L, angle));
            EXPECT_NEAR(p.y, 0.0f, 1e-4f);
            EXPECT_NEAR(length(p), hive_camera_distance(L), 1e-3);
            EXPECT_NEAR(p.x / p.z, std::tan(0.21), 1e-5) << "the final turn of 0.21 rad";
        }
}

TEST(HiveBands, SubtractBetween0And104UntilTheEnding)
{
    struct Case {
        double fade;
        int lo, hi;
    };
    const Case cases[] = {
        {0.0, 0, 104},   // w in 0.9 ± 0.305
        {1.0, 55, 211},  // darker once the ending has run its course
    };
    for (const Case& c : cases) {
        int darkest = 0;
        for (double L : {0.0, 1.3, 7.9, 33.0}) {
            std::array<std::uint32_t, 512> row{};
            hive_band_row(L, c.fade, row);
            for (std::uint32_t p : row) {
                const int g = int(p & 0xFF);
                // Equal to g in all three channels with a zero top byte: for g = 0x40 the pixel
                // must be 0x00404040.
                ASSERT_EQ(p, std::uint32_t(g) * 0x010101u) << "bands are grey";
                ASSERT_GE(g, c.lo);
                ASSERT_LE(g, c.hi);
                darkest = std::max(darkest, g);
            }
        }
        // A row left at zero would pass the range check for fade 0, so at least one pixel has to
        // be darkened.
        EXPECT_GT(darkest, 0) << "fade " << c.fade;
    }
}

TEST(HiveMarks, HexagonCirclesAndButtonsWhereAndWhenTheyBelong)
{
    // The sprites differ in colour, and the buttons also in height, so a swapped button or a wrong
    // vertical centre changes pixels. The white first column of the circles sprite shows where
    // each tile begins; without it, a row of plain tiles would look the same at any offset.
    const rle_sprite hexagon = testing::solid_sprite(20, 10, 0x000000FF);
    const rle_sprite circles = testing::solid_sprite(8, 8, 0x0000FF00, 0x00FFFFFF);
    const rle_sprite buttons[] = {
        testing::solid_sprite(10, 4, 0x00FF0000), testing::solid_sprite(10, 6, 0x00FFFF00),
        testing::solid_sprite(10, 8, 0x0000FFFF), testing::solid_sprite(10, 2, 0x00FF00FF)};
    const hive_sprites sprites{&hexagon, &circles, {&buttons[0], &buttons[1], &buttons[2], &buttons[3]}};

    struct Case {
        bool ending;
        std::uint32_t beats;
        double t;  // start at 0, ending at 10
        float hexagon, circles, buttons;
        int first_button, buttons_x;
    };
    // The strengths are the fades scaled down: 0.79 × (1 - hexagon fade), 0.5 × band fade and 0.6
    // × button strength. At t = 14, 4 s into the ending, that makes 0, 0.5 × 0.244 and 0.6 × 0.2.
    const Case cases[] = {
        {false, 3, 5.0, 0.79f, 0.0f, 0.0f, 0, 0},        // before the ending: hexagon only
        {true, 0, 11.0, 0.79f * 0.7f, 0.5f * 0.061f, 0.0f, 0, -30},
        {true, 5, 14.0, 0.0f, 0.5f * 0.244f, 0.6f * 0.2f, 1, -121},
        {true, 2, 19.0, 0.0f, 0.5f * 0.549f, 0.6f, 2, -272},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "t = " << c.t);
        hive_flight state;
        state.start(0.0);
        if (c.ending)
            state.sync(0x0C18, 10.0);
        state.beats = c.beats;

        image32 frame(frame_width, frame_height);
        frame.clear(0);
        draw_hive_marks(frame, sprites, state, c.t);

        image32 expected(frame_width, frame_height);
        expected.clear(0);
        // Drawn in the order hexagon, circles, buttons, since partly transparent sprites that
        // overlap give another colour in another order.
        hexagon.draw(expected, (512 - 20) / 2, (256 - 10) / 2, c.hexagon);
        const int offset = int(45 * c.t);
        // Begins up to one tile left of the frame, so the left edge is covered at each offset: at
        // t = 5 the offset is 225, 225 % 8 = 1, and the first tile is at -7.
        for (int x = offset % 8 - 8; x < 512; x += 8)
            circles.draw(expected, x, (256 - 8) / 2, c.circles);
        if (c.ending) {
            // The first button belongs to the leftmost place even when that is outside the frame.
            // At t = 19 button 2 is at -272, 3 at -172 and 0 at -72, so the first one to be seen
            // is button 1 at x = 28.
            int k = c.first_button;
            for (int x = c.buttons_x; x < 512; x += 100, k = (k + 1) % 4)
                buttons[k].draw(expected, x, (256 - buttons[k].height) / 2, c.buttons);
        }
        EXPECT_EQ(testing::count_differences(testing::snapshot(frame), testing::snapshot(expected)), 0);
    }
}

using HiveRender = testing::loaded_part_test<hive_part>;

TEST_F(HiveRender, FramesChangeAndButtonsFollowTheBeat)
{
    part.start(30.0);
    testing::render_frames(part, 30.0, {0.5, 3.0, 10.0});

    // With the row of buttons fully in, one more beat shifts the row's
    // pattern; nothing outside the buttons' rows changes.
    part.sync(0x0C18, 41.0);
    // The buttons reach full strength 8 s after the ending began, so 9 s is past their fade.
    const double t = 41.0 + 9.0;
    // The snapshot is a copy, so the next render can't change it. Both renders use the same t,
    // which leaves the beat as the one difference between them.
    const auto before = testing::snapshot(*part.render(t));
    part.sync(0x0C1A, t);
    // Row 0x1A is 26, which is 2 modulo 4 and counts; row 0x18 before it doesn't.
    ASSERT_EQ(part.state().beats, 1u);
    const auto after = testing::snapshot(*part.render(t));

    // Ends up as the rows of the tallest button, since each picture is centred by its own height.
    int top = frame_height, bottom = 0;
    for (const char* name : {"knap1.png", "knap2.png", "knap3.png", "knap4.png"}) {
        const auto b = load_png32(name);
        top = std::min(top, centred(frame_height, b->height));
        bottom = std::max(bottom, centred(frame_height, b->height) + b->height);
    }
    const testing::box changed = testing::difference_box(before, after, frame_width);
    // Stops here when nothing changed, as the row checks below would then judge an empty box.
    ASSERT_GT(changed.x1, changed.x0) << "the beat made no difference";
    EXPECT_GE(changed.y0, top);
    EXPECT_LE(changed.y1, bottom);
}

}  // namespace
}  // namespace tarlo
