/*
 * Checks the light beam part in three layers: what sync stores for each music position, what the
 * time functions compute from those stored times and speeds, and what the rendered frames show.
 * Because fades and movements are worked out from a stored start time, the tests can ask about
 * moments far apart without stepping through the time between. The strip tests recompute the
 * flash's grey on their own and then check how it is added to a frame.
 */
#include "parts/light_beam.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "parts/common_flash.h"
#include "render_checks.h"
#include "resources/image.h"
#include "resources/load_png.h"
#include "show_data.h"

namespace tarlo {
namespace {

// A new light_beam per case keeps the pass counts of one position out of the next. The whole
// position has to match: 0x2110 flashes, 0x2111 does not.
TEST(LightBeamSync, FlashesOnTheirPositionsOnly)
{
    struct Case {
        music_position position;
        bool flashes;
    };
    const Case cases[] = {{0x2110, true},  {0x2210, true},  {0x2300, true},  {0x2310, true}, {0x2320, true},
                          {0x2330, true},  {0x2100, false}, {0x2200, false}, {0x2340, false}, {0x2111, false}};
    for (const Case& c : cases) {
        light_beam p;
        p.start(250.0);
        p.sync(c.position, 255.0);
        SCOPED_TRACE(::testing::Message() << "position 0x" << std::hex << c.position);
        EXPECT_EQ(p.flash_on, c.flashes ? 1 : 0);
        if (c.flashes) {
            EXPECT_EQ(p.flash_time, 255.0);
        }
    }
}

TEST(LightBeamSync, ScrollerStartsOnceAndStopsAt2210)
{
    light_beam p;
    p.start(250.0);
    p.sync(0x2110, 260.0);
    EXPECT_EQ(p.scroll_on, 1);
    EXPECT_EQ(p.scroller_x(260.0), -512);
    // Two seconds after the cue the scroller has moved 70 pixels, 35 per second counted from
    // scroll_time. If the pass at 266.0 reset that time, it would jump back to -512.
    EXPECT_EQ(p.scroller_x(262.0), -442);
    p.sync(0x2110, 266.0);  // a second pass while it runs does not restart it
    EXPECT_EQ(p.scroll_time, 260.0);
    p.sync(0x2210, 270.0);
    EXPECT_EQ(p.scroll_on, 0);
    p.sync(0x2110, 280.0);
    EXPECT_EQ(p.scroll_on, 1);
    EXPECT_EQ(p.scroll_time, 280.0);
}

TEST(LightBeamSync, EveryFourthRowMovesTheHighlight)
{
    light_beam p;
    p.start(250.0);
    struct Step {
        music_position position;
        int index;
    };
    // One part takes all the steps in order, so each expected index builds on the one before. The
    // index wraps after four circles: 0x2108 gives 3, 0x210C gives 0.
    const Step steps[] = {{0x2100, 1}, {0x2101, 1}, {0x2102, 1}, {0x2104, 2}, {0x2106, 2},
                          {0x2108, 3}, {0x210C, 0}, {0x2110, 1}, {0x213F, 1}};
    for (const Step& s : steps) {
        p.sync(s.position, 251.0);
        EXPECT_EQ(p.circle_index, s.index) << std::hex << s.position;
    }
    EXPECT_EQ(p.circle_strength(300.0), 0.0f) << "no circles before their cue";
}

TEST(LightBeamSync, CirclesOnTheSecond2210AndLogoOnTheThird2300)
{
    light_beam p;
    p.start(250.0);
    p.sync(0x2210, 260.0);
    EXPECT_EQ(p.circle_speed, 0.0);
    EXPECT_EQ(p.pos2210_count, 1);
    p.sync(0x2210, 270.0);
    EXPECT_EQ(p.circle_speed, 0.4);
    EXPECT_EQ(p.circle_index, 0) << "the highlight restarts at the first circle";
    EXPECT_EQ(p.circle_time, 270.0);
    // Strength is elapsed time times circle_speed, capped at 1: 1.25 * 0.4 = 0.5, while 20 * 0.4 =
    // 8 gives 1.
    EXPECT_NEAR(p.circle_strength(271.25), 0.5f, 1e-6f);
    EXPECT_EQ(p.circle_strength(290.0), 1.0f);
    p.sync(0x2210, 280.0);
    EXPECT_EQ(p.circle_time, 270.0) << "only the second pass starts them";

    for (int pass = 0; pass < 2; ++pass) {
        p.sync(0x2300, 285.0 + pass);
        EXPECT_EQ(p.logo_opacity(400.0), 0.0f) << "pass " << pass;
    }
    p.sync(0x2300, 290.0);
    EXPECT_EQ(p.logo_time, 290.0);
    EXPECT_EQ(p.pos2300_count, 3);
    struct Case {
        double after;
        float opacity;
        int caption_y;
    };
    // Opacity grows by 0.048 per second up to 1. The caption rises 50 rows per second from 350 and
    // stops at 100, so after 2 seconds it is at 350 - 100 = 250.
    for (const Case& c : {Case{0.0, 0.0f, 350}, Case{2.0, 0.096f, 250}, Case{5.0, 0.24f, 100},
                          Case{1 / 0.048, 1.0f, 100}, Case{40.0, 1.0f, 100}}) {
        EXPECT_NEAR(p.logo_opacity(290.0 + c.after), c.opacity, 1e-5f) << c.after;
        EXPECT_EQ(p.caption_y(290.0 + c.after), c.caption_y) << c.after;
    }
}

TEST(FlashStrip, CentredOn127AtTheFirstFrameAndNeverAbove56)
{
    flash_strip strip;
    for (double s : {0.0, 1.7, 33.3}) {
        fill_flash_strip(0.5, s, strip);
        const band_waves waves = flash_waves(s);
        for (int j = 0; j < 256; ++j) {
            // Both casts truncate, and in this order. A wave sum of 0 turns 127.5 into 127 and
            // then 27.94 into 27; at the clamp's upper end 0.22 * 255 = 56.1 gives 56.
            const int v = std::clamp(int(255 * (0.5 + 0.1 * band_wave_sum(waves, j))), 0, 255);
            const std::uint32_t grey = std::uint32_t(int(0.22 * v));
            ASSERT_EQ(strip[std::size_t(j)], grey * 0x010101u) << "row " << j << " at " << s;
            ASSERT_LE(grey, 56u);
        }
        fill_flash_strip(1.5, s, strip);  // 1.5 - 0.5: every row at the top level
        EXPECT_TRUE(std::all_of(strip.begin(), strip.end(), [](std::uint32_t p) { return p == 56 * 0x010101u; }));
    }
}

TEST(FlashStrip, AddsOneGreyOfTheStripToEachWholeRow)
{
    // The base colours leave headroom: green and blue end at 127, so adding 56 gives at most 183
    // and no channel carries into its neighbour.
    image32 frame(frame_width, frame_height);
    for (int y = 0; y < frame_height; ++y)
        for (int x = 0; x < frame_width; ++x)
            frame.row32(y)[x] = make_colour(100, std::uint32_t(x & 0x7F), std::uint32_t(y & 0x7F));
    flash_strip strip;
    for (int j = 0; j < 256; ++j)
        strip[std::size_t(j)] = std::uint32_t(j % 57) * 0x010101u;
    add_flash_strip(frame, strip);
    for (int y = 0; y < frame_height; ++y) {
        // Red is 100 everywhere before the add, so the first pixel reveals the row's grey. The
        // loop below then requires that same grey in all three channels of the whole row.
        const std::uint32_t g = (frame.row32(y)[0] >> 16 & 0xFF) - 100;
        // The scaled add samples row y or, by its 16.16 rounding, the one above.
        EXPECT_TRUE(g == std::uint32_t(y % 57) || (y > 0 && g == std::uint32_t((y - 1) % 57))) << y;
        for (int x = 0; x < frame_width; ++x)
            ASSERT_EQ(frame.row32(y)[x] & 0xFFFFFF,
                      make_colour(100 + g, std::uint32_t(x & 0x7F) + g, std::uint32_t(y & 0x7F) + g))
                << x << "," << y;
    }
}

using LightBeamRender = testing::loaded_part_test<light_beam>;

TEST_F(LightBeamRender, SceneAndBeamOverTheBackgroundBeforeAnyCue)
{
    part.start(250.0);
    const auto frames = testing::render_frames(part, 250.0, {0.0, 3.0, 10.0, 25.0});
    for (const auto& pixels : frames) {
        const auto background = std::count(pixels.begin(), pixels.end(), light_beam_background);
        EXPECT_GT(background, 0) << "the background colour shows where nothing is";
        EXPECT_LT(background, frame_width * frame_height / 2);
        // The beam is lit in the light table's warm colours: red above blue.
        EXPECT_TRUE(std::any_of(pixels.begin(), pixels.end(), [](std::uint32_t p) {
            return (p >> 16 & 0xFF) > 200 && (p & 0xFF) < 150;
        }));
    }
}

TEST_F(LightBeamRender, CuesDrawWhereTheyBelong)
{
    part.start(250.0);
    const double t = 262.0;
    const auto plain = testing::snapshot(*part.render(t));

    // The flash adds grey to every row, and never more than 56.
    part.sync(0x2300, t);
    const auto flashed = testing::snapshot(*part.render(t));
    int brighter = 0;
    for (std::size_t i = 0; i < plain.size(); ++i)
        for (int shift : {0, 8, 16}) {
            // Both frames are rendered at t, so the scene's own motion cancels out and d is the
            // flash's share.
            const int d = int(flashed[i] >> shift & 0xFF) - int(plain[i] >> shift & 0xFF);
            ASSERT_GE(d, 0);
            ASSERT_LE(d, 56);
            brighter += d > 0;
        }
    EXPECT_GT(brighter, frame_width * frame_height / 4);

    // Once the flash is over, the logo (third 0x2300) shows in the middle and
    // the caption from x = 40.
    part.sync(0x2300, t - 20.0);
    // These calls are the second and third pass, after the flash above. Their times lie before t,
    // so the logo has already been fading in for 10 seconds and stands at 10 * 0.048 = 0.48.
    part.sync(0x2300, t - 10.0);
    const auto logo = testing::snapshot(*part.render(t));
    const testing::box b = testing::difference_box(plain, logo, frame_width);
    ASSERT_LT(b.x0, b.x1);
    EXPECT_GE(b.x0, 40);
    EXPECT_LT(b.x0, 256);
    EXPECT_GT(b.x1, 256);
    EXPECT_LT(b.y0, 128);
    EXPECT_GT(b.y1, 128);
}

}  // namespace
}  // namespace tarlo
