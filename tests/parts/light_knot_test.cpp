/*
 * Checks the knot part from its pieces up to whole frames: the random grid of ring cells, the
 * formulas for ring places and curve points, the projection with its brightness index, and then
 * rendered pictures. The random tests reseed the generator and replay its draws, so they fix the
 * number and order of draws as well as the result. The render tests overwrite the cell flags
 * directly and compare snapshots of one moment, which separates the rings from the moving knot.
 */
#include "parts/light_knot.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "render_checks.h"
#include "resources/load_png.h"
#include "parts/load_sprite.h"
#include "core/random.h"
#include "show_data.h"

namespace tarlo {
namespace {

constexpr double pi = std::numbers::pi;

// Reseeding replays the sequence fill_random consumed. A cell is set when its draw exceeds 16383,
// and filling column by column would hand the same draws to other cells.
TEST(KnotCells, FillDrawsRowByRowColumnsWithinARow)
{
    for (std::uint32_t seed : {1u, 77u, 0x7A69u}) {
        tarlo::srand(seed);
        knot_cells cells;
        cells.fill_random();
        tarlo::srand(seed);
        for (int r = 0; r < knot_grid_rows; ++r)
            for (int k = 0; k < knot_grid_columns; ++k)
                EXPECT_EQ(cells.at(r, k), tarlo::rand() > 16383) << "seed " << seed << " cell " << r << "," << k;
    }
}

TEST(KnotCells, EachToggleInvertsTheCellOfColumnThenRowDraws)
{
    tarlo::srand(12345);
    knot_cells cells;
    cells.fill_random();
    for (int event = 0; event < 40; ++event) {
        // Preview the two draws the toggle will make.
        const knot_cells before = cells;
        tarlo::srand(1000 + event);
        // The column is drawn before the row. The two moduli differ, so swapping the draws would
        // pick another cell for most seeds, and the second srand makes toggle_random see these
        // same two values.
        const int k = tarlo::rand() % 8;
        const int r = tarlo::rand() % 9;
        tarlo::srand(1000 + event);
        cells.toggle_random();
        for (int rr = 0; rr < knot_grid_rows; ++rr)
            for (int kk = 0; kk < knot_grid_columns; ++kk) {
                const bool flipped = rr == r && kk == k;
                EXPECT_EQ(cells.at(rr, kk), flipped ? !before.at(rr, kk) : before.at(rr, kk))
                    << "event " << event << " cell " << rr << "," << kk;
            }
        // Byte r + 9 k, not r * 8 + k.
        EXPECT_NE(cells.flags[std::size_t(r + 9 * k)], before.flags[std::size_t(r + 9 * k)]);
    }
}

TEST(KnotGrid, OddRowsShiftHalfACellAndTheGridStaysRightOfTheKnot)
{
    struct Case {
        int r, k, x, y;
    };
    // A ring sits at x = 280 + 30 k, plus 15 in odd rows, and y = 10 + 27 r. Cell (7, 7) gives 280
    // + 210 + 15 = 505, the largest x, while the largest y, 226, belongs to row 8.
    const Case cases[] = {{0, 0, 280, 10}, {1, 0, 295, 37}, {2, 3, 370, 64}, {8, 7, 490, 226}, {7, 7, 505, 199}};
    for (const Case& c : cases) {
        EXPECT_EQ(knot_ring_x(c.r, c.k), c.x) << c.r << "," << c.k;
        EXPECT_EQ(knot_ring_y(c.r), c.y) << c.r;
    }
}

TEST(KnotCurve, PointsFollowTheCircleWobbleAndWave)
{
    struct Case {
        int i;
        double s;
        _3dvect p;
    };
    // At s = 0 point 512 is half way round the circle, so x = -60 + 10 = -50. The wobble angle
    // grows by pi / 4 per point, so at point 4 it has reached pi and its 10 units count against
    // the circle's 60.
    const Case cases[] = {
        {0, 0, {70, 0, 60}},      // all three angles zero
        {256, 0, {10, 60, -60}},  // a quarter round: 64 wobbles, 5 waves
        {512, 0, {-50, 0, 60}},
        {4, 0, {float(60 * std::cos(pi / 128) + 10 * std::cos(pi)), float(60 * std::sin(pi / 128)),
                float(60 * std::cos(20 * pi * 4 / 1024))}},
    };
    for (const Case& c : cases) {
        const _3dvect p = knot_curve(c.s).point(c.i);
        EXPECT_TRUE(testing::near(p, c.p, 1e-4)) << "i " << c.i;
    }
    // With time the three angles move at their own rates.
    for (double s : {0.7, 3.0, 11.5})
        for (int i : {1, 3, 100, 513, 1000, 1023}) {
            // Each angle has its own rate, so nonzero times would expose two rates that were
            // swapped.
            const double u = i / 1024.0;
            const _3dvect p = knot_curve(s).point(i);
            EXPECT_NEAR(p.x, 60 * std::cos(2 * pi * u + 0.32323 * s) + 10 * std::cos(256 * pi * u + 0.12323 * s), 1e-4);
            EXPECT_NEAR(p.y, 60 * std::sin(2 * pi * u + 0.32323 * s) + 10 * std::sin(256 * pi * u + 0.12323 * s), 1e-4);
            EXPECT_NEAR(p.z, 60 * std::cos(20 * pi * u + 0.293242 * s), 1e-4);
        }
}

TEST(KnotProjection, CentreLandsAt156By138AndRecedesTwoUnitsPerSecond)
{
    for (double s : {0.0, 1.0, 5.5, 14.0}) {
        const _3dvect centre = transform({0, 0, 0}, knot_camera(s));
        EXPECT_NEAR(centre.z, 117 + 2 * s, 1e-4) << "s " << s;
        const glow_point p = knot_project(centre);
        EXPECT_NEAR(p.x, 156, 1e-3) << "s " << s;
        EXPECT_NEAR(p.y, 138, 1e-3) << "s " << s;
    }
    // Screen y runs down: a point above the axis lands above the centre.
    const glow_point up = knot_project({10, 20, 178});
    // At depth 178 one unit is one pixel: x = 156 + 10 and y = 138 - 20.
    EXPECT_FLOAT_EQ(up.x, 166);
    EXPECT_FLOAT_EQ(up.y, 118);
}

TEST(KnotProjection, NearnessPicksTheLevelIndex)
{
    struct Case {
        float z;
        int index;
    };
    // The index is 71475712 / z^3, truncated and capped at 255. At 65.4 it is 255.5, giving 255;
    // at 415 it is just over 1, giving 1; at 500 it is 0.57, giving 0.
    const Case cases[] = {
        {1, 255},     {65.0f, 255}, {65.4f, 255}, {65.6f, 253},  // 71475712 / 65.6^3 = 253.2
        {100, 71},    {200, 8},     {415, 1},     {500, 0},
        {0, 0},       {-30, 0},     // at or behind the eye: darkest, never outside the table
    };
    for (const Case& c : cases)
        EXPECT_EQ(knot_level_index(c.z), c.index) << "z " << c.z;
}

TEST(KnotStart, ColourRampHasTheLowBitsCleared)
{
    light_knot part;  // start touches no asset
    part.start(5.0);
    struct Case {
        int i;
        std::uint32_t colour;
    };
    // Ramp 0 -> (130, 110, 80) over 256 entries, rounded, then AND 0xFEFEFE.
    const Case cases[] = {{0, 0x000000}, {1, 0x000000}, {128, 0x403628}, {255, 0x806E50}};
    // Entry 128 is half the ramp, (65, 55, 40) or 0x413728, and clearing the low bits leaves
    // 0x403628. Entry 1 rounds to at most 1 per channel, so it ends up black.
    for (const Case& c : cases)
        EXPECT_EQ(glow_colour_table[std::size_t(c.i)], c.colour) << "entry " << c.i;
    EXPECT_EQ(glow_log_table[255], 63) << "start builds the glow tables";
}

using KnotRender = testing::started_part_test<light_knot, light_knot_part, 40.0>;

TEST_F(KnotRender, FramesChange)
{
    testing::render_frames(part, 40.0, {0.0, 1.5, 4.0, 9.0});
}

TEST_F(KnotRender, KnotAroundItsCentreAndRingGridOnTheRight)
{
    const auto picture = load_png8("handfun2.png");
    const auto bg = testing::picture_snapshot(*picture);
    const auto ring = load_sprite("ring23.png");

    for (double s : {0.0, 3.0, 8.0}) {
        SCOPED_TRACE(::testing::Message() << "part time " << s);
        // The flags must be cleared on each pass, because the previous one left all cells set and
        // the rings would be counted as part of the knot.
        part.cells.flags.fill(0);
        const auto knot = testing::snapshot(*part.render(40.0 + s));
        const testing::box k = testing::difference_box(knot, bg, frame_width);
        EXPECT_GT(k.x1, k.x0) << "the knot is drawn";
        // The knot spreads around its centre; its nearest loops reach past
        // x = 280 into the grid's half.
        EXPECT_LT(k.x0, 156);
        EXPECT_GT(k.x1, 156);
        EXPECT_LT(k.y0, 138);
        EXPECT_GT(k.y1, 138);
        EXPECT_LT(k.x0, 280);

        part.cells.flags.fill(1);
        const auto all = testing::snapshot(*part.render(40.0 + s));
        const testing::box g = testing::difference_box(all, knot, frame_width);
        EXPECT_EQ(g.x0, 280);
        EXPECT_EQ(g.y0, 10);
        EXPECT_LE(g.x1, 505 + ring->width);
        EXPECT_LE(g.y1, 226 + ring->height);
    }
}

TEST_F(KnotRender, OneSetCellShowsOneRingInItsPlace)
{
    const auto ring = load_sprite("ring23.png");
    const double t = 42.0;
    part.cells.flags.fill(0);
    const auto none = testing::snapshot(*part.render(t));
    struct Case {
        int r, k;
    };
    for (const Case c : {Case{0, 0}, Case{3, 5}, Case{8, 7}}) {
        part.cells.flags.fill(0);
        // Cells are stored column by column, nine rows to a column: cell (3, 5) is byte 3 + 45 =
        // 48.
        part.cells.flags[std::size_t(c.r + 9 * c.k)] = 1;
        const auto one = testing::snapshot(*part.render(t));
        const testing::box b = testing::difference_box(one, none, frame_width);
        EXPECT_GE(b.x0, knot_ring_x(c.r, c.k)) << c.r << "," << c.k;
        EXPECT_GE(b.y0, knot_ring_y(c.r)) << c.r << "," << c.k;
        EXPECT_LE(b.x1, knot_ring_x(c.r, c.k) + ring->width) << c.r << "," << c.k;
        EXPECT_LE(b.y1, knot_ring_y(c.r) + ring->height) << c.r << "," << c.k;
        // The four limits above would also hold for a few stray pixels; this one requires a good
        // part of the ring to show.
        EXPECT_GT(b.x1 - b.x0, ring->width / 2) << c.r << "," << c.k;
    }
}

TEST_F(KnotRender, EveryRowEventTogglesExactlyOneCell)
{
    tarlo::srand(99);
    for (music_position p = 0x1600; p < 0x1640; ++p) {
        const knot_cells before = part.cells;
        part.sync(p, 41.0);
        int changed = 0;
        // Comparing all flags catches a second toggle as well: on another cell it would give 2, on
        // the same cell 0.
        for (std::size_t i = 0; i < before.flags.size(); ++i)
            changed += before.flags[i] != part.cells.flags[i];
        EXPECT_EQ(changed, 1) << "position 0x" << std::hex << p;
    }
}

}  // namespace
}  // namespace tarlo
