#include "resources/glow_line.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <map>
#include <random>
#include <utility>

#include "support/guarded.h"

namespace tarlo {
namespace {

using testing::guarded_image;

// The changed pixels of a target that started black.
std::map<std::pair<int, int>, std::uint32_t> lit(const guarded_image& t)
{
    std::map<std::pair<int, int>, std::uint32_t> out;
    for (int y = 0; y < t.h; ++y)
        for (int x = 0; x < t.w; ++x)
            if (t.at(x, y) != 0)
                out[{x, y}] = t.at(x, y);
    return out;
}

struct line_setup {
    line_setup(float r = 1.0f, float g = 1.0f, float b = 1.0f)
    {
        set_line_colour(r, g, b);
        line_pixel_op = line_add;
    }
};

TEST(LineColourTable, EntriesScaleAndLeaveCarryRoom)
{
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(line_colour_table.data()) % 1024, 0u);
    const struct {
        float r, g, b;
        int i;
        std::uint32_t entry;
    } cases[] = {
        {1, 1, 1, 255, 0x00FEFEFF}, {1, 1, 1, 128, 0x00808080}, {1, 1, 1, 127, 0x007E7E7F},
        {0.25f, 0.25f, 0.25f, 255, 0x003E3E3F},  // 63, low bits of red and green cleared
        {2, 0, 0.5f, 200, 0x00FE0064},           // red clamps at 255
        {-1, 0, 0, 100, 0x00000000},
        {1, 1, 1, 0, 0x00000000},
    };
    for (const auto& c : cases) {
        set_line_colour(c.r, c.g, c.b);
        EXPECT_EQ(line_colour_table[std::size_t(c.i)], c.entry) << c.r << "," << c.g << "," << c.b << " i " << c.i;
    }
}

TEST(LinePixelRules, SaturateAndClearPerChannel)
{
    const struct {
        bool add;
        std::uint32_t pixel, entry, want;
    } cases[] = {
        {true, 0x00000000, 0x00FEFEFF, 0x00FEFEFF},
        {true, 0x00FEFEFF, 0x00FEFEFF, 0x01FFFFFE},  // saturated; the red carry stays in the top byte
        {true, 0x00102030, 0x00020406, 0x00122436},
        {true, 0x000000F0, 0x00000020, 0x000001FE},  // blue overflows: 0xFE, its carry in green's low bit
        {true, 0x00FF0000, 0x00000000, 0x00FE0000},  // the lowest bit of red is lost
        {false, 0x00FEFEFF, 0x00FEFEFF, 0x00000000},
        {false, 0x00804020, 0x00100810, 0x00703810},
        // Blue borrowed and is cleared; the borrow ran on through green and red
        // (their low bits and the top byte show it).
        {false, 0x00000010, 0x00000020, 0xFF010100},
    };
    for (const auto& c : cases)
        EXPECT_EQ((c.add ? line_add_pixel : line_sub_pixel)(c.pixel, c.entry), c.want)
            << std::hex << c.pixel << (c.add ? " + " : " - ") << c.entry;
}

TEST(GlowLine, HorizontalBetweenTwoRowsSplitsEvenly)
{
    line_setup setup;
    guarded_image t(40, 30);
    t.fill(0);
    draw_aa_line(10.0f, 20.5f, 30.0f, 20.5f, t.view);
    std::map<std::pair<int, int>, std::uint32_t> want;
    // A level line runs with the minor axis negated: its address row is
    // ceil(20.5) = 21 (entry 255 - 128), the pair's other row 20 (entry 128).
    for (int x = 10; x <= 30; ++x) {
        want[{x, 21}] = 0x007E7E7F;
        want[{x, 20}] = 0x00808080;
    }
    EXPECT_EQ(lit(t), want);
    EXPECT_TRUE(t.guards_intact());
}

TEST(GlowLine, ClippedAtColumnOne)
{
    line_setup setup;
    guarded_image t(60, 20);
    t.fill(0);
    draw_aa_line(-50.0f, 10.0f, 50.0f, 10.0f, t.view);
    std::map<std::pair<int, int>, std::uint32_t> want;
    for (int x = 1; x <= 50; ++x)
        want[{x, 10}] = 0x00FEFEFF;  // full intensity on row 10, entry 0 below adds nothing
    EXPECT_EQ(lit(t), want);
}

TEST(GlowLine, VerticalLineSwapsTheAxes)
{
    line_setup setup;
    guarded_image t(20, 30);
    t.fill(0);
    draw_aa_line(5.5f, 3.25f, 5.5f, 20.25f, t.view);
    std::map<std::pair<int, int>, std::uint32_t> want;
    for (int y = 3; y <= 20; ++y) {
        want[{6, y}] = 0x007E7E7F;
        want[{5, y}] = 0x00808080;
    }
    EXPECT_EQ(lit(t), want);
    EXPECT_TRUE(t.guards_intact());
}

TEST(GlowLine, DiagonalStepsOneRowPerColumn)
{
    line_setup setup;
    guarded_image t(20, 20);
    t.fill(0);
    draw_aa_line(12.0f, 12.0f, 4.0f, 4.0f, t.view);
    // Drawn from the right: full intensity on the diagonal.
    for (int k = 4; k <= 12; ++k)
        EXPECT_EQ(t.at(k, k), 0x00FEFEFFu) << k;
}

// Sloped lines in each direction: every column (or row, for steep lines) of
// the line splits full intensity between the two pixels around the exact
// position, in proportion to closeness (within one step of the 8-bit index).
TEST(GlowLine, SlopedLinesShareIntensityByCloseness)
{
    const struct {
        float x0, y0, x1, y1;
    } cases[] = {
        {10, 10.3f, 30, 15.1f},  // shallow, right and down
        {30, 15.1f, 10, 10.3f},  // the same, drawn back
        {12, 22.6f, 33, 9.2f},   // shallow, right and up
        {7.4f, 3, 12.8f, 25},    // steep
    };
    line_setup setup;
    for (const auto& c : cases) {
        guarded_image t(40, 30);
        t.fill(0);
        draw_aa_line(c.x0, c.y0, c.x1, c.y1, t.view);
        const bool steep = std::abs(c.y1 - c.y0) > std::abs(c.x1 - c.x0);
        const double a0 = steep ? c.y0 : c.x0, a1 = steep ? c.y1 : c.x1;
        const double b0 = steep ? c.x0 : c.y0, b1 = steep ? c.x1 : c.y1;
        // Whole major positions strictly inside the line, away from the
        // ends where the start-up rounding may shift a step.
        for (int m = int(std::ceil(std::min(a0, a1))) + 1; m < int(std::floor(std::max(a0, a1))); ++m) {
            const double pos = b0 + (m - a0) * (b1 - b0) / (a1 - a0);
            const int lo = int(std::floor(pos));
            const double frac = pos - lo;
            auto blue = [&](int minor) { return int((steep ? t.at(minor, m) : t.at(m, minor)) & 0xFF); };
            EXPECT_NEAR(blue(lo + 1), frac * 256, 2.5) << c.x0 << "," << c.y0 << " at " << m;
            EXPECT_NEAR(blue(lo), (1 - frac) * 256, 2.5) << c.x0 << "," << c.y0 << " at " << m;
            EXPECT_EQ(blue(lo - 1) + blue(lo + 2), 0) << c.x0 << "," << c.y0 << " at " << m;
        }
        EXPECT_TRUE(t.guards_intact());
    }
}

TEST(GlowLine, DrawsNothing)
{
    const struct {
        const char* name;
        float x0, y0, x1, y1;
    } cases[] = {
        {"single point", 10, 10, 10, 10},
        {"left of column 1", -20, 5, 0.5f, 15},
        {"right of width - 2", 38.5f, 3, 60, 9},
        {"above row 1", 3, 0.2f, 30, -9},
        {"below height - 2", 3, 28.5f, 30, 40},
        {"NaN", NAN, 3, 10, 10},
        {"infinite", 3, 3, INFINITY, 10},
    };
    line_setup setup;
    for (const auto& c : cases) {
        guarded_image t(40, 30);
        t.fill(0);
        draw_aa_line(c.x0, c.y0, c.x1, c.y1, t.view);
        EXPECT_TRUE(lit(t).empty()) << c.name;
    }
}

TEST(GlowLine, TwiceSaturatesWithoutWrapping)
{
    line_setup setup;
    guarded_image t(40, 30);
    t.fill(0);
    draw_aa_line(2.0f, 7.0f, 35.0f, 7.0f, t.view);
    draw_aa_line(2.0f, 7.0f, 35.0f, 7.0f, t.view);
    for (int x = 2; x <= 35; ++x)
        EXPECT_EQ(t.at(x, 7) & 0x00FFFFFFu, 0x00FFFFFEu) << x;
}

TEST(GlowLine, SubtractModeTakesLightAway)
{
    line_setup setup;
    line_pixel_op = line_sub;
    guarded_image t(40, 30);
    t.fill(0x00FFFFFFu);
    draw_aa_line(2.0f, 7.0f, 35.0f, 7.0f, t.view);
    line_pixel_op = line_add;
    for (int x = 2; x <= 35; ++x) {
        EXPECT_EQ(t.at(x, 7), 0x00000000u) << x;
        EXPECT_EQ(t.at(x, 6), 0x00FEFEFFu) << x;  // entry 0: only the low bits go
        EXPECT_EQ(t.at(x, 8), 0x00FFFFFFu) << x;
    }
    EXPECT_EQ(t.at(1, 7), 0x00FFFFFFu);
}

// Random lines, many of them far outside: every write stays inside the
// target, and inside the 1-pixel clipping frame for the line's own pixels.
TEST(GlowLine, NeverWritesOutsideTheTarget)
{
    line_setup setup;
    std::mt19937 gen(8);
    std::uniform_real_distribution<float> coord(-30.0f, 70.0f);
    for (int n = 0; n < 20000; ++n) {
        const int w = 3 + int(gen() % 30), h = 3 + int(gen() % 20);
        guarded_image t(w, h);
        t.fill(0);
        const float x0 = coord(gen), y0 = coord(gen), x1 = coord(gen), y1 = coord(gen);
        draw_aa_line(x0, y0, x1, y1, t.view);
        ASSERT_TRUE(t.guards_intact()) << x0 << "," << y0 << " -> " << x1 << "," << y1 << " on " << w << "x" << h;
    }
}

}  // namespace
}  // namespace tarlo
