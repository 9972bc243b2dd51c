#include "parts/glow_curve.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "support/fatal_trap.h"

namespace tarlo {
namespace {

// A 512x256 frame image with guard rows above and below (the fixed stride
// leaves no room for guard columns: a stray dot would land on a neighbouring
// row's edge instead, which the tests check).
struct frame {
    static constexpr std::uint32_t guard = 0x5A17C0DEu;
    std::vector<std::uint32_t> memory = std::vector<std::uint32_t>(512 * 260, guard);
    image32 view{512, 256, memory.data() + 512 * 2, 2048};
    frame()
    {
        for (int y = 0; y < 256; ++y)
            for (int x = 0; x < 512; ++x)
                at(x, y) = 0;
    }
    std::uint32_t& at(int x, int y) { return view.row32(y)[x]; }
    bool guards_intact() const
    {
        for (int i = 0; i < 512 * 2; ++i)
            if (memory[std::size_t(i)] != guard || memory[memory.size() - 1 - std::size_t(i)] != guard)
                return false;
        return true;
    }
    // Sum of the blue channel over the frame.
    long blue_sum()
    {
        long s = 0;
        for (int y = 0; y < 256; ++y)
            for (int x = 0; x < 512; ++x)
                s += at(x, y) & 0xFF;
        return s;
    }
};

// Replaces the exp table by the identity so a pixel's colour tells which
// index sum its dots used; restores the real tables afterwards.
struct identity_exp {
    identity_exp()
    {
        init_glow(2.0f);
        for (int j = 0; j < 256; ++j)
            glow_exp_table[std::size_t(j)] = std::uint8_t(j);
        glow_colour_table.fill(0);
    }
    ~identity_exp()
    {
        init_glow(2.0f);
        glow_colour_table.fill(0);
    }
};

TEST(GlowTables, LogExpAndStepLevels)
{
    init_glow(2.0f);
    const struct {
        int i, log;
    } logs[] = {{0, 0}, {1, 0}, {2, 5}, {32, 38}, {64, 47}, {128, 55}, {255, 63}};
    for (const auto& c : logs)
        EXPECT_EQ(glow_log_table[std::size_t(c.i)], c.log) << c.i;
    for (int j : {0, 64, 128, 192, 200, 255}) {
        const double v = std::min(255.0, std::floor(4096.0 * std::pow(0.005, 4.0 - j / 64.0)));
        EXPECT_EQ(glow_exp_table[std::size_t(j)], int(v)) << j;
    }
    EXPECT_EQ(glow_exp_table[0], 0);
    EXPECT_EQ(glow_exp_table[255], 255);
    const int densities[8] = {47, 38, 30, 22, 13, 5, 0, 0};  // lt[64], lt[32], ..., lt[1], lt[0]
    for (int k = 0; k < 8; ++k) {
        const glow_step_level& lv = glow_step_levels[std::size_t(k)];
        EXPECT_EQ(lv.steps, 4 << k);
        EXPECT_EQ(lv.step_unit, 65536 / (4 << k));
        EXPECT_EQ(lv.density, densities[k]) << k;
        ASSERT_EQ(lv.basis.size(), std::size_t(lv.steps) + 1);
        EXPECT_EQ(lv.basis.front(), (std::array<float, 4>{256, 0, 0, 0}));
        EXPECT_EQ(lv.basis.back(), (std::array<float, 4>{0, 0, 256, 0}));
        const auto& mid = lv.basis[std::size_t(lv.steps / 2)];
        EXPECT_EQ(mid, (std::array<float, 4>{128, 32, 128, -32})) << k;
    }
}

TEST(GlowCurve, DotOnAPixelCentreWeighsThatPixel)
{
    identity_exp tables;
    // One point: the loop collapses to it and all 32 dots (4 steps of 8)
    // land on (100, 50) with level 10 + density 47 = 57.
    glow_colour_table[126 + 57] = 0x00000002;  // lt[255] + lt[255] + L
    glow_colour_table[63 + 57] = 0x00000200;   // lt[0] + lt[255] + L
    glow_colour_table[57] = 0x00020000;        // lt[0] + lt[0] + L
    frame f;
    const glow_point p[] = {{100.0f, 50.0f, 10}};
    draw_glow_curve_closed(f.view, p);
    EXPECT_EQ(f.at(100, 50), 0x00000040u);
    EXPECT_EQ(f.at(101, 50), 0x00004000u);
    EXPECT_EQ(f.at(100, 51), 0x00004000u);
    EXPECT_EQ(f.at(101, 51), 0x00400000u);
    EXPECT_EQ(f.blue_sum(), 0x40);
}

TEST(GlowCurve, StepCountFollowsTheSegmentLength)
{
    // Two points make a loop of two equal segments with zero tangents; each
    // dot adds 2 to four pixels, so the blue sum counts the dots.
    const struct {
        float length;
        int dots_per_segment;
    } cases[] = {
        {40.0f, 64},    // estimate 5 -> 8 steps
        {30.0f, 32},    // estimate 3 -> 4 steps
        {64.0f, 64},    // estimate 8 -> 8 steps
        {72.0f, 128},   // estimate 9 -> 16 steps
        {300.0f, 512},  // estimate 37 -> 64 steps
    };
    for (const auto& c : cases) {
        identity_exp tables;
        for (int e = 1; e < 256; ++e)
            glow_colour_table[std::size_t(e)] = 0x00000002;
        frame f;
        const glow_point p[] = {{100.0f, 100.0f, 0}, {100.0f + c.length, 100.0f, 0}};
        draw_glow_curve_closed(f.view, p);
        EXPECT_EQ(f.blue_sum(), 2L * 4 * 2 * c.dots_per_segment) << c.length;
    }
}

// The dots follow the Catmull-Rom loop through the points: every lit pixel
// lies near the curve (evaluated here with the textbook formula) and the
// curve has no gaps.
TEST(GlowCurve, DotsFollowTheCatmullRomLoop)
{
    identity_exp tables;
    for (int e = 0; e < 256; ++e)
        glow_colour_table[std::size_t(e)] = 0x00000002;
    const std::vector<glow_point> pts = {{100, 60, 0}, {300, 80, 0}, {260, 200, 0}, {140, 180, 0}, {60, 120, 0}};
    frame f;
    draw_glow_curve_closed(f.view, pts);
    std::vector<std::pair<double, double>> curve;
    const std::size_t n = pts.size();
    for (std::size_t i = 0; i < n; ++i) {
        const glow_point &p0 = pts[(i + n - 1) % n], &p1 = pts[i], &p2 = pts[(i + 1) % n], &p3 = pts[(i + 2) % n];
        for (int k = 0; k < 400; ++k) {
            const double t = k / 400.0, t2 = t * t, t3 = t2 * t;
            auto cr = [&](double a, double b, double c, double d) {
                return 0.5 * (2 * b + (-a + c) * t + (2 * a - 5 * b + 4 * c - d) * t2 + (-a + 3 * b - 3 * c + d) * t3);
            };
            curve.push_back({cr(p0.x, p1.x, p2.x, p3.x), cr(p0.y, p1.y, p2.y, p3.y)});
        }
    }
    auto near_curve = [&](double x, double y) {
        for (const auto& c : curve)
            if (std::abs(c.first - x) <= 2.0 && std::abs(c.second - y) <= 2.0)
                return true;
        return false;
    };
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 512; ++x)
            if (f.at(x, y) != 0) {
                ASSERT_TRUE(near_curve(x, y)) << "lit pixel " << x << "," << y << " far from the curve";
            }
    for (std::size_t k = 0; k < curve.size(); k += 7) {
        const int cx = int(std::floor(curve[k].first)), cy = int(std::floor(curve[k].second));
        bool lit = false;
        for (int dy = -1; dy <= 2 && !lit; ++dy)
            for (int dx = -1; dx <= 2 && !lit; ++dx)
                lit = f.at(cx + dx, cy + dy) != 0;
        ASSERT_TRUE(lit) << "gap at " << curve[k].first << "," << curve[k].second;
    }
}

TEST(GlowCurve, DotsOutsideTheFrameAreDropped)
{
    identity_exp tables;
    for (int e = 0; e < 256; ++e)
        glow_colour_table[std::size_t(e)] = 0x00000002;
    const struct {
        const char* name;
        std::vector<glow_point> points;
        int dark_column;  // a column at the opposite edge that must stay dark, or -1
        bool lights_inside;
    } cases[] = {
        {"through the left edge", {{-60, 100, 0}, {60, 100, 0}, {60, 140, 0}, {-60, 140, 0}}, 510, true},
        {"through the right edge", {{450, 100, 0}, {600, 100, 0}, {600, 140, 0}, {450, 140, 0}}, 0, true},
        {"through the top", {{100, -40, 0}, {140, -40, 0}, {140, 30, 0}, {100, 30, 0}}, -1, true},
        {"through the bottom", {{100, 230, 0}, {140, 230, 0}, {140, 300, 0}, {100, 300, 0}}, -1, true},
        {"far away", {{-1e9f, 3, 0}, {1e9f, 3, 0}, {5, 1e12f, 0}}, -1, false},
        {"not a number", {{NAN, 3, 0}, {20, 20, 0}, {40, 3, 0}}, -1, false},
    };
    for (const auto& c : cases) {
        frame f;
        draw_glow_curve_closed(f.view, c.points);
        EXPECT_TRUE(f.guards_intact()) << c.name;
        // Dropped, not wrapped onto the neighbouring row's far end.
        if (c.dark_column >= 0) {
            for (int y = 0; y < 256; ++y)
                EXPECT_EQ(f.at(c.dark_column, y) | f.at(c.dark_column + 1, y), 0u) << c.name << " row " << y;
        }
        if (c.lights_inside) {
            EXPECT_GT(f.blue_sum(), 0) << c.name;
        }
    }
}

TEST(GlowCurve, IndexSumsOutsideTheTablesAreHeldAtItsEnds)
{
    const struct {
        int level;
        std::size_t entry;
    } cases[] = {{400, 255}, {-400, 0}};
    for (const auto& c : cases) {
        identity_exp tables;
        glow_colour_table[c.entry] = 0x00000002;
        frame f;
        const glow_point p[] = {{100.0f, 50.0f, c.level}};
        draw_glow_curve_closed(f.view, p);
        // All four pixels of the 32 dots use the end entry.
        EXPECT_EQ(f.blue_sum(), 4 * 0x40) << c.level;
    }
}

TEST(GlowCurve, RefusesTargetsWithAnotherStride)
{
    init_glow(2.0f);
    std::vector<std::uint32_t> memory(600 * 40, 0);
    const glow_point p[] = {{10, 10, 0}, {20, 20, 0}};
    const struct {
        int w, stride;
    } cases[] = {{256, 1024}, {512, 2400}, {600, 2400}};
    for (const auto& c : cases) {
        image32 target(c.w, 20, memory.data(), c.stride);
        const auto message = tarlo::testing::catch_fatal([&] { draw_glow_curve_closed(target, p); });
        ASSERT_TRUE(message.has_value()) << c.w;
        EXPECT_NE(message->find("512"), std::string::npos) << *message;
    }
    for (std::uint32_t v : memory)
        ASSERT_EQ(v, 0u);
}

}  // namespace
}  // namespace tarlo
