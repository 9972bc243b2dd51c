/*
 * Checks the flare sphere: its cue curves, the light ray and enlargement passes, the snow and the
 * finished frames. The cue tests set a known state with reset_cues, call sync with a position and
 * a time, and then read the decaying swell, jolt or wash at chosen times. The pixel passes run on
 * small buffers filled here, in a plain and a SIMD variant for the rays. The last tests start a
 * loaded part and look at the ring points and the frame that render leaves behind.
 */
#include "parts/flare_sphere.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "render_checks.h"
#include "resources/image.h"
#include "core/random.h"
#include "show_data.h"

namespace tarlo {
namespace {

TEST(FlareRings, TwelveOnThePolarRingsTwentyElsewhere384InAll)
{
    // The sum is 12 + 18 * 20 + 12 = 384. It also catches a changed number of rings, which the
    // check inside the loop would not.
    int total = 0;
    for (int s = 0; s < flare_rings; ++s) {
        const int n = flare_ring_points(s);
        EXPECT_EQ(n, s == 0 || s == 19 ? 12 : 20) << "ring " << s;
        total += n;
    }
    EXPECT_EQ(total, 384);
}

TEST(FlareSync, SwellJoltAndWashCues)
{
    struct Case {
        music_position position;
        float swell_amount;
        float jolt_y;
        double fade_rate, fade_back;  // fade_start = T - fade_back
    };
    // The last two rows and 0x2A21 lie next to real cues and must trigger nothing.
    const Case cases[] = {
        {0x2920, 0.9f, 0, 0, 0},        {0x2A20, 0.9f, 0, 0, 0},       {0x2900, 0, -40, 0, 0},
        {0x2A00, 0, -40, 0, 0},         {0x2B00, 0, 40, 0.012, 6.0},   {0x2B2F, 0, 0, 1.5, 0.1},
        {0x2A10, -0.6f, 0, 0, 0},       {0x2B10, -0.6f, 0, 0, 0},      {0x2A21, 0, 0, 0, 0},
        {0x2B30, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        // A fresh part for each position, so nothing set by an earlier cue can show up in a later
        // row.
        flare_sphere p;
        p.reset_cues(360.0);
        p.sync(c.position, 365.0);
        SCOPED_TRACE(::testing::Message() << "position 0x" << std::hex << c.position);
        EXPECT_EQ(p.swell_amount, c.swell_amount);
        EXPECT_EQ(p.swell_rate, c.swell_amount != 0 ? 4.0f : 0.0f);
        EXPECT_EQ(p.jolt.y, c.jolt_y);
        EXPECT_EQ(p.jolt_rate, c.jolt_y != 0 ? 4.0f : 0.0f);
        EXPECT_EQ(p.fade_rate, c.fade_rate);
        // A wash cue puts its start in the past, so the fade is already under way when it arrives:
        // at 365 the start becomes 359 or 364.9. Without one the 360 from reset_cues stays.
        EXPECT_EQ(p.fade_start, c.fade_rate != 0 ? 365.0 - c.fade_back : 360.0);
    }
}

TEST(FlareSwell, OneBeforeAnyCueNineTenthsMoreAfterRow20HalvingEveryQuarterSecond)
{
    // The swell is 1 plus an amount that halves every 0.25 s. After a cue of 0.9 at 366 it reads
    // 1.9, then 1.45, then 1.225, and after 14 s it is back at 1 within the tolerance.
    flare_sphere p;
    p.reset_cues(360.0);
    EXPECT_EQ(p.current_swell(), 1.0f);
    EXPECT_EQ(p.swell(370.0), 1.0f);
    p.sync(0x2A20, 366.0);
    struct Case {
        double t;
        float g;
    };
    for (const Case& c : {Case{366.0, 1.9f}, Case{366.25, 1.45f}, Case{366.5, 1.225f}, Case{380.0, 1.0f}})
        EXPECT_NEAR(p.swell(c.t), c.g, 1e-5f) << c.t;
    // Sphere radius 100 + 30 (G - 1): 127 right after the cue.
    EXPECT_NEAR(100 + 30 * (p.swell(366.0) - p.swell_base), 127.0f, 1e-4f);
    // A negative amount shrinks the sphere instead: 1 - 0.6 = 0.4, which the radius formula above
    // turns into 82.
    p.sync(0x2B10, 370.0);
    EXPECT_NEAR(p.swell(370.0), 0.4f, 1e-5f);

    // The jolt decays at the same rate as the swell, from -40 to -20 in a quarter second.
    p.sync(0x2900, 371.0);
    EXPECT_NEAR(p.jolt_offset(371.0).y, -40.0f, 1e-5f);
    EXPECT_NEAR(p.jolt_offset(371.25).y, -20.0f, 1e-4f);
}

TEST(FlareWash, NoneWithoutItsCueSaturatesSoonAfter2B2F)
{
    flare_sphere p;
    p.reset_cues(360.0);
    // Without a cue the rate is 0, so the progress stays 0 however late it is asked for.
    EXPECT_EQ(p.wash_progress(500.0), 0.0);
    p.sync(0x2B00, 370.0);
    // Progress is the time since fade_start times the rate. This cue starts 6 s back at 0.012 per
    // second, which gives 0.072 at once.
    EXPECT_NEAR(p.wash_progress(370.0), 0.072, 1e-9);
    p.sync(0x2B2F, 374.0);
    // Now the start is 373.9 and the rate 1.5: 0.1 * 1.5 = 0.15. At 374.5 it is 0.9, and at 374.6
    // the product 1.05 is cut to 1.
    EXPECT_NEAR(p.wash_progress(374.0), 0.15, 1e-9);
    EXPECT_LT(p.wash_progress(374.5), 1.0);
    EXPECT_EQ(p.wash_progress(374.6), 1.0);

    std::array<std::uint32_t, 512> row;
    fill_wash_row(12.0, 1.0, row);  // 2 - 0.5 + 0.1 w >= 1: full orange-white
    for (std::uint32_t c : row)
        ASSERT_EQ(c, make_colour(255, 229, 153));
    fill_wash_row(12.0, 0.0, row);
    for (std::uint32_t c : row)
        ASSERT_EQ(c, 0u);
    fill_wash_row(12.0, 0.25, row);
    EXPECT_TRUE(std::any_of(row.begin(), row.end(), [](std::uint32_t c) { return c != 0; }));
    // Green and blue follow from red by truncation, so the tint is the same at every brightness;
    // red 255 gives 229 and 153, the full colour above.
    for (std::uint32_t c : row) {
        const std::uint32_t v = c >> 16;
        ASSERT_EQ(c, make_colour(v, std::uint32_t(int(0.9 * v)), std::uint32_t(int(0.6 * v))));
    }
}

TEST(RayWeights, CornerProductsScaledTo255)
{
    // The table is indexed by fy, then fx, in eighths of a pixel. The weights belong to the pixel
    // itself, its x neighbour, its y neighbour and the diagonal one.
    const ray_weights w = make_ray_weights();
    struct Case {
        int fx, fy;
        std::array<int, 4> weights;
    };
    // Each product is truncated: for (1, 3) the first is 7 * 5 * 255 / 64 = 139.45, so 139. The
    // four may therefore add up to less than 255, as 4 * 63 = 252 does.
    const Case cases[] = {{0, 0, {255, 0, 0, 0}},  {4, 4, {63, 63, 63, 63}}, {7, 0, {31, 223, 0, 0}},
                          {1, 3, {139, 19, 83, 11}}, {7, 7, {3, 27, 27, 195}}};
    for (const Case& c : cases)
        EXPECT_EQ(w[std::size_t(c.fy)][std::size_t(c.fx)], c.weights) << c.fx << "," << c.fy;
}

// A 256 x 128 buffer inside a 512-pixel-wide image, as in the show.
struct ray_buffer {
    // backing must be declared before view, because view is built from its pixels and row length
    // and owns no rows of its own.
    image32 backing{512, 256};
    image32 view{flare_buffer_width, flare_buffer_height, backing.pixels, backing.bytes_per_row};
    ray_buffer() { backing.clear(0); }
    std::uint32_t& at(int x, int y) { return view.row32(y)[x]; }
};

class LightRays : public ::testing::TestWithParam<bool> {
protected:
    // The parameter picks the variant: false for the plain pass, true for the SIMD one.
    light_ray_pass pass = select_light_rays(GetParam());
};

INSTANTIATE_TEST_SUITE_P(BothVariants, LightRays, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "simd" : "plain"; });

TEST_P(LightRays, BrightDotsStreamAwayFromTheCentreNeverTowardIt)
{
    struct Case {
        int x, y;    // the dot
        int dx, dy;  // direction away from (176, 64)
    };
    // The last two dots lie only roughly on a diagonal from the centre, at (24, 26) and (-36,
    // -34), which is one reason to ask for five lit pixels out of ten and not for all.
    const Case cases[] = {{200, 64, 1, 0}, {150, 64, -1, 0}, {176, 90, 0, 1}, {176, 40, 0, -1}, {200, 90, 1, 1},
                          {140, 30, -1, -1}};
    const ray_weights weights = make_ray_weights();
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "dot at " << c.x << "," << c.y);
        ray_buffer b;
        b.at(c.x, c.y) = 0x00FFFFFF;
        pass(b.view, 1.9f, weights);
        // Several pixels further out along the ray picked the light up ...
        int lit = 0;
        for (int k = 3; k <= 12; ++k)
            lit += b.at(c.x + k * c.dx, c.y + k * c.dy) != 0;
        EXPECT_GE(lit, 5);
        // ... and nothing nearer the centre did.
        for (int k = 2; k <= 12; ++k)
            EXPECT_EQ(b.at(c.x - k * c.dx, c.y - k * c.dy), 0u) << "k = " << k;
    }
}

TEST_P(LightRays, WithoutSwellEachPixelKeepsItsOwnColourMinusRounding)
{
    ray_buffer b;
    for (int y = 0; y < flare_buffer_height; ++y)
        for (int x = 0; x < flare_buffer_width; ++x)
            b.at(x, y) = make_colour(std::uint32_t(x), std::uint32_t(y * 2), 200);
    pass(b.view, 0.0f, make_ray_weights());
    for (int y = 0; y < flare_buffer_height; ++y)
        for (int x = 0; x < flare_buffer_width; ++x) {
            // The differences are unsigned, so a channel that got brighter would wrap round to a
            // huge number and fail. p >> 16 is not masked, so a stray top byte fails as well.
            const std::uint32_t p = b.at(x, y);
            // Sample = 255/256 of the pixel (blue rounded): at most one level down.
            ASSERT_LE(std::uint32_t(x) - (p >> 16), 1u) << x << "," << y;
            ASSERT_LE(std::uint32_t(y * 2) - (p >> 8 & 0xFF), 1u) << x << "," << y;
            ASSERT_LE(200 - (p & 0xFF), 1u) << x << "," << y;
        }
    // The rest of the backing image is left alone.
    for (int y = 0; y < 256; ++y)
        for (int x = y < flare_buffer_height ? flare_buffer_width : 0; x < 512; ++x)
            ASSERT_EQ(b.backing.row32(y)[x], 0u) << x << "," << y;
}

TEST(LightRayVariants, SamePixelsOnNoiseAtEverySwell)
{
    const ray_weights weights = make_ray_weights();
    // The list includes the resting swell 1 and the values right after the two swell cues, 1.9 and
    // 0.4.
    for (float swell : {0.0f, 0.4f, 1.0f, 1.37f, 1.9f, 3.0f}) {
        ray_buffer a, b;
        std::uint32_t seed = 12345;
        // Both images get the same noise over their full 512 x 256 pixels, so a variant writing
        // outside the 256 x 128 view would show up in the comparison too.
        for (int y = 0; y < 256; ++y)
            for (int x = 0; x < 512; ++x) {
                seed = seed * 1103515245u + 12345u;
                a.backing.row32(y)[x] = b.backing.row32(y)[x] = seed >> 8;  // top bytes vary too
            }
        select_light_rays(false)(a.view, swell, weights);
        select_light_rays(true)(b.view, swell, weights);
        for (int y = 0; y < 256; ++y)
            for (int x = 0; x < 512; ++x)
                ASSERT_EQ(a.backing.row32(y)[x], b.backing.row32(y)[x]) << x << "," << y << " swell " << swell;
    }
}

TEST(Enlarge, EvenPixelsCopiedOddOnesAveragedEdgesRepeated)
{
    ray_buffer b;
    for (int y = 0; y < flare_buffer_height; ++y)
        for (int x = 0; x < flare_buffer_width; ++x)
            b.at(x, y) = make_colour(std::uint32_t(x), std::uint32_t(y), std::uint32_t((x * 7 + y * 3) & 0xFF));
    image32 big(frame_width, frame_height);
    // A fill colour that the source lacks, so a checked pixel that was never written stands out.
    big.clear(0xDEADBEEF);
    enlarge_2x(b.view, big);
    struct Case {
        int x, y;
        std::uint32_t expected;
    };
    // Clearing the low bit of each byte keeps one channel's sum from spilling into the next after
    // the shift: 5 and 8 give (4 + 8) / 2 = 6. vavg halves before adding, with the same rounding,
    // and keeps the top byte.
    auto avg = [](std::uint32_t a, std::uint32_t c) { return ((a & 0xFEFEFE) + (c & 0xFEFEFE)) >> 1; };
    auto vavg = [](std::uint32_t u, std::uint32_t d) { return ((u >> 1) & 0x7F7F7F7F) + ((d >> 1) & 0x7F7F7F7F); };
    // Pixel (x, y) comes from source (x / 2, y / 2), and odd coordinates are averaged with the
    // next pixel. Column 511 and row 255 have no next one and repeat the last. Where both are odd,
    // the rows are averaged across first and then down.
    const Case cases[] = {
        {0, 0, b.at(0, 0)},
        {10, 6, b.at(5, 3)},
        {11, 6, avg(b.at(5, 3), b.at(6, 3))},
        {509, 20, avg(b.at(254, 10), b.at(255, 10))},
        {510, 20, b.at(255, 10)},
        {511, 20, b.at(255, 10)},
        {10, 7, vavg(b.at(5, 3), b.at(5, 4))},
        {11, 7, vavg(avg(b.at(5, 3), b.at(6, 3)), avg(b.at(5, 4), b.at(6, 4)))},
        {100, 254, b.at(50, 127)},
        {100, 255, b.at(50, 127)},
        {101, 255, avg(b.at(50, 127), b.at(51, 127))},
    };
    for (const Case& c : cases)
        EXPECT_EQ(big.row32(c.y)[c.x], c.expected) << c.x << "," << c.y;
}

TEST(FlareSnow, SeededFromTheSharedGeneratorWithinItsRanges)
{
    if (!testing::open_show_data())
        GTEST_SKIP() << "generated show data missing: " << testing::show_archive_path();
    flare_sphere p;
    p.load();
    srand(7);
    p.start(360.0);
    const auto first = p.snow();
    for (const auto& f : first) {
        EXPECT_GE(f.x, -100);
        EXPECT_LE(f.x, 198);
        EXPECT_GE(f.speed, 20.0f);
        EXPECT_LE(f.speed, 159.0f);
        EXPECT_GE(f.sprite, 0);
        EXPECT_LE(f.sprite, 3);
        EXPECT_LE(f.y0, 255);
        EXPECT_EQ(f.spawn_time, 360.0);
    }
    // The generator has moved on since the first start, so it needs the same seed again to yield
    // the same flakes.
    srand(7);
    p.start(360.0);
    for (std::size_t i = 0; i < first.size(); ++i)
        EXPECT_EQ(p.snow()[i].x, first[i].x) << "a seed fixes the snow";
    // Every flake has fallen past the bottom within 300/20 s and is respawned
    // above the frame once seen there.
    p.render(376.0);
    // A respawned flake carries the render time as its spawn time, which is how it is picked out
    // here; 16 s at the lowest speed of 20 is a fall of 320 pixels.
    for (const auto& f : p.snow())
        if (f.spawn_time == 376.0) {
            EXPECT_LT(f.y0, 0);
        }
}

using FlareSphereRender = testing::loaded_part_test<flare_sphere>;

TEST_F(FlareSphereRender, SphereTurnsAndTheWashSaturatesTheFrame)
{
    part.start(360.0);
    testing::render_frames(part, 360.0, {0.0, 1.0, 4.0, 9.0});
    // Flares in the left-centre region where the sphere sits, curve levels
    // from the glow table (at most 63).
    for (int s = 0; s < flare_rings; ++s)
        for (const glow_point& q : part.ring(s)) {
            EXPECT_GT(q.x, 0.0f);
            EXPECT_LT(q.x, 512.0f);
            EXPECT_LE(q.level, 63);
        }

    // By 373 the wash has run 1.1 s at 1.5 per second, past the point where its progress is held
    // at 1.
    part.sync(0x2B2F, 372.0);
    const image32* frame = part.render(373.0);
    int saturated = 0;
    for (int y = 0; y < frame_height; ++y)
        for (int x = 0; x < frame_width; ++x)
            saturated += (frame->row32(y)[x] >> 16 & 0xFF) == 255 && (frame->row32(y)[x] & 0xFF) >= 153;
    EXPECT_EQ(saturated, frame_width * frame_height) << "orange-white everywhere";
}

TEST_F(FlareSphereRender, SwellMakesTheSphereBigger)
{
    part.start(360.0);
    part.render(362.0);
    float small = 0;
    // The swing of ring 10, in the middle of the sphere, is measured as the largest distance in x
    // from the centre at 358.4.
    for (const glow_point& q : part.ring(10))
        small = std::max(small, std::fabs(q.x - 2 * 179.2f));
    part.sync(0x2920, 362.0);
    // Rendered at the same time as before, so the sphere has not turned and only the swell changes
    // the ring.
    part.render(362.0);
    EXPECT_EQ(part.current_swell(), 1.9f);
    float big = 0;
    for (const glow_point& q : part.ring(10))
        big = std::max(big, std::fabs(q.x - 2 * 179.2f));
    // The radius grows from 100 to 127; asking for 15 percent leaves room for the perspective.
    EXPECT_GT(big, small * 1.15f);
}

}  // namespace
}  // namespace tarlo
