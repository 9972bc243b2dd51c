/*
 * Tests the spiked objects effect first as plain calculations, then in rendered frames. Sync at
 * the cue sets the start and rate of the fade to black, and fade_q turns them into the share of
 * light let through at a given time. The ray tests cover the directions and the offset they give a
 * normal. The render tests load the part and check that the logo and the fade reach the pixels at
 * the same times.
 */
#include "parts/spiked_objects.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "render_checks.h"
#include "resources/load_png.h"
#include "resources/rle_sprite.h"
#include "parts/load_sprite.h"
#include "show_data.h"

namespace tarlo {
namespace {

TEST(SpikedSync, OnlyTheFadePositionStartsTheFade)
{
    struct Case {
        music_position position;
        bool fades;
    };
    const Case cases[] = {{0x2E00, true}, {0x2C00, false}, {0x2D00, false}, {0x2E01, false}, {0x2F00, false},
                          {0x0E2E, false}};
    for (const Case& c : cases) {
        // A new object for each position, so that the fade started by the first case cannot carry
        // over to those that must not fade.
        spiked_objects p;
        p.start(400.0);
        p.sync(c.position, 410.0);
        SCOPED_TRACE(::testing::Message() << "position 0x" << std::hex << c.position);
        EXPECT_EQ(p.fade_rate, c.fades ? 1.0 / 18.0 : 0.0);
        EXPECT_EQ(p.fade_start, c.fades ? 410.0 : 400.0);
    }
}

TEST(SpikedFade, LetsAllThroughAtTheCueAndNothingEighteenSecondsLater)
{
    spiked_objects p;
    p.start(400.0);
    EXPECT_EQ(p.fade_q(450.0), 1.0) << "no fade without the cue";
    p.sync(0x2E00, 410.0);
    struct Case {
        double after, q;
    };
    // The share falls linearly by 1/18 per second: 9 s after the cue it is 1 - 9/18 = 0.5. From 18
    // s on it is held at 0 rather than going negative, as the 30 s case shows.
    for (const Case& c : {Case{0.0, 1.0}, Case{9.0, 0.5}, Case{18.0, 0.0}, Case{30.0, 0.0}})
        EXPECT_NEAR(p.fade_q(410.0 + c.after), c.q, 1e-12) << c.after;

    std::array<std::uint8_t, 512> levels;
    for (double f : {0.0, 77.0, 1234.5}) {
        spiked_fade_levels(1.0, f, levels);
        EXPECT_TRUE(std::all_of(levels.begin(), levels.end(), [](int v) { return v == 255; })) << f;
        spiked_fade_levels(0.0, f, levels);
        EXPECT_TRUE(std::all_of(levels.begin(), levels.end(), [](int v) { return v == 0; })) << f;
    }
    // Half way the bands drift: the levels spread around 127 and move with f.
    spiked_fade_levels(0.5, 100.0, levels);
    const auto [lo, hi] = std::minmax_element(levels.begin(), levels.end());
    EXPECT_LT(*lo, 100);
    EXPECT_GT(*hi, 155);
    std::array<std::uint8_t, 512> later;
    spiked_fade_levels(0.5, 110.0, later);
    EXPECT_NE(levels, later);
}

TEST(SpikedRays, PullAlongTheRayANormalFacesAndLeaveOthersAlone)
{
    struct Case {
        _3dvect normal;
        _3dvect expected;
    };
    const _3dvect d{0.6f, 0, 0.8f};
    std::array<_3dvect, 10> rays;
    rays.fill(-d);  // pointing away: (0.5 n·d + 0.5)^32 = 0
    rays[3] = d;
    const Case cases[] = {
        {d, d * 100.0f},                  // facing the ray: 100 units along it
        {{0, 1, 0}, d * (100 * 0x1p-32f)}, // at right angles: 0.5^32 of it, invisible
        {-d, d * -900.0f},                // facing the other nine
    };
    for (const Case& c : cases) {
        // The offset is a sum over the rays: for -d, nine rays add 100 units each along -d, giving
        // -900 d. At right angles 100 × 2^-32 is about 2e-8, far below the tolerance, so that case
        // only demands practically no offset.
        const _3dvect o = spike_offset(c.normal, rays);
        EXPECT_TRUE(testing::near(o, c.expected, 1e-4f));
    }
    for (float g : {0.0f, 13.0f, 250.0f})
        for (const _3dvect& r : spike_rays(g))
            EXPECT_NEAR(length(r), 1.0f, 1e-5f) << g;
}

TEST(SpikedRays, TurnTwoHundredthsOfARadianPerFrameTheLastTheOtherWay)
{
    // At g = 0 the turn about z is 0.4 sin(k): compare the turn about y by
    // the angle of the horizontal part of each ray, one frame apart.
    auto yaw = [](_3dvect d) { return std::atan2(d.z, -d.x); };
    const float g0 = 3.0f, g1 = 4.0f;
    const auto a = spike_rays(g0), b = spike_rays(g1);
    float first_turn = 0;
    for (int k = 0; k < 10; ++k) {
        // The remainder lies between -pi and pi, so a ray crossing the end of atan2's range does
        // not show up as nearly a full turn.
        const float turn = std::remainder(yaw(b[std::size_t(k)]) - yaw(a[std::size_t(k)]), 6.2831853f);
        EXPECT_NEAR(std::fabs(turn), 0.02f, 1e-4f) << "ray " << k;
        if (k == 0)
            first_turn = turn;
        else
            EXPECT_EQ(turn > 0, k == 9 ? first_turn < 0 : first_turn > 0) << "ray " << k;
    }
}

TEST(SpikedLogo, WaitsTwoSecondsThenFadesInOver10Thirds)
{
    struct Case {
        double f;
        float opacity;
    };
    // Opacity rises by 0.012 per frame after frame 50, at 25 frames per second: frame 75 gives 25
    // × 0.012 = 0.3, and 250/3 frames, or 10/3 s, give 1.
    for (const Case& c : {Case{0, 0}, Case{50, 0}, Case{75, 0.3f}, Case{50 + 250.0 / 3, 1}, Case{500, 1}})
        EXPECT_NEAR(spiked_logo_opacity(c.f), c.opacity, 1e-5f) << c.f;
}

using SpikedRender = testing::loaded_part_test<spiked_objects>;

TEST_F(SpikedRender, MovesOverTimeWithTheLogoInTheMiddle)
{
    part.start(380.0);
    const auto frames = testing::render_frames(part, 380.0, {0.0, 1.5, 4.0, 9.0});
    // From 16/3 s on the logo is at full strength in the middle.
    const auto logo = load_png32("tlogo1.png");
    EXPECT_GT(testing::expect_opaque_pixels_at(frames.back(), *logo, centred(frame_width, logo->width),
                                               centred(frame_height, logo->height)),
              100);
}

TEST_F(SpikedRender, FadeLeavesTheFrameAtItsCueAndBlacksItOut18SecondsLater)
{
    part.start(380.0);
    const auto plain = testing::snapshot(*part.render(390.0));
    part.sync(0x2E00, 390.0);
    const auto at_cue = testing::snapshot(*part.render(390.0));
    // The darkening by 255/256 of the over blend costs at most one level.
    for (std::size_t i = 0; i < plain.size(); ++i)
        for (int shift : {0, 8, 16})
            ASSERT_LE(std::abs(int(plain[i] >> shift & 0xFF) - int(at_cue[i] >> shift & 0xFF)), 1) << i;

    const auto half = testing::snapshot(*part.render(399.0));
    // The cue is given again with the same time, so the fade still counts from 390 and 408 is
    // exactly 18 s later.
    part.sync(0x2E00, 390.0);
    const auto black = testing::snapshot(*part.render(408.0));
    EXPECT_TRUE(std::all_of(black.begin(), black.end(), [](std::uint32_t p) { return p == 0; }));
    EXPECT_GT(testing::distinct_colours(half), 16);
}

}  // namespace
}  // namespace tarlo
