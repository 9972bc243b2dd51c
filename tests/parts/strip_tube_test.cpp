/*
 * Tests the tube strips effect from its beat logic up to finished frames. The first tests drive
 * strip_tube_beat alone: sync switches the picture between dim and bright and starts a flash, and
 * flash_progress tells how far the flash has run. The next ones check the flash column, the strip
 * opacity and the scrolling tiles as functions of time. The render tests then send a loaded part
 * the same positions and compare frames made at one time from one starting picture, so that only
 * the beat can make a difference.
 */
#include "parts/strip_tube.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>

#include "parts/common.h"
#include "resources/rle_sprite.h"
#include "render_checks.h"
#include "show_data.h"

namespace tarlo {
namespace {

TEST(StripTubeSync, BrightnessFollowsTheTwoPositions)
{
    // Event sequence → brightness after each event (40 % before 0x0500,
    // 67 % until 0x0600, 40 % after).
    struct Step {
        std::uint32_t position;
        bool bright;
        float scale;
    };
    // The second 0x0500 shows that the position sets the brightness and does not toggle it; 0x04FF
    // and 0x05FF, just before the switches, show that nothing changes early.
    const Step steps[] = {
        {0x0409, false, 0.4f}, {0x04FF, false, 0.4f}, {0x0500, true, 0.67f},
        {0x0501, true, 0.67f}, {0x0500, true, 0.67f}, {0x05FF, true, 0.67f},
        {0x0600, false, 0.4f}, {0x0601, false, 0.4f}, {0x0A00, false, 0.4f},
    };
    strip_tube_beat beat;
    beat.start(10.0);
    double t = 10.0;
    for (const Step& s : steps) {
        beat.sync(s.position, t += 0.1);
        EXPECT_EQ(beat.bright, s.bright) << std::hex << s.position;
        EXPECT_EQ(beat.picture_scale(), s.scale) << std::hex << s.position;
    }
}

TEST(StripTubeSync, FlashStartsAtEachPositionAndLastsFiveSixthsOfASecond)
{
    strip_tube_beat beat;
    beat.start(3.0);
    EXPECT_FALSE(beat.flash_progress(3.0)) << "no flash before the first position";
    beat.sync(0x0508, 4.0);
    EXPECT_FALSE(beat.flash_progress(4.0)) << "other positions start no flash";

    struct Case {
        std::uint32_t position;
        double at;
    };
    for (const Case c : {Case{0x0500, 5.0}, Case{0x0600, 9.0}}) {
        beat.sync(c.position, c.at);
        EXPECT_EQ(beat.flash_time, c.at);
        ASSERT_TRUE(beat.flash_progress(c.at));
        EXPECT_DOUBLE_EQ(*beat.flash_progress(c.at), 0.0);
        // Progress is the time since the flash began times 1.2, so 0.5 s gives 0.6 and the end
        // comes at 1/1.2 s, about 0.833. After that the result is empty rather than held at 1.
        ASSERT_TRUE(beat.flash_progress(c.at + 0.5));
        EXPECT_NEAR(*beat.flash_progress(c.at + 0.5), 0.6, 1e-12);
        EXPECT_TRUE(beat.flash_progress(c.at + 0.83));
        EXPECT_FALSE(beat.flash_progress(c.at + 1.0 / 1.2 + 1e-9));
        EXPECT_FALSE(beat.flash_progress(c.at + 3.0));
    }
}

TEST(StripTubeSync, StartResetsBrightnessButKeepsTheFlash)
{
    strip_tube_beat beat;
    beat.sync(0x0500, 1.0);
    // The flash is only 0.2 s old here, so it is still running when start is called.
    beat.start(1.2);
    EXPECT_FALSE(beat.bright);
    EXPECT_TRUE(beat.flash);
    EXPECT_EQ(beat.start_time, 1.2);
}

TEST(StripTubeFlash, RowsGetUpToGrey56AndFadeOut)
{
    struct Case {
        double k;
        int max_at_most, max_at_least;
    };
    // The upper limits are trunc(0.22 × w × 255) with w at most 1 - k: k = 0.5 gives 28.05, so 28,
    // and k = 0.999 gives 0.056, so 0. The lower limits of the first two cases make sure some
    // light is there.
    const Case cases[] = {
        {0.0, 56, 40},  // w ≈ 0.5 ± 0.5 → at most trunc(0.22 × 255)
        {0.5, 28, 1},
        {0.999, 0, 0},  // w ≤ 0.5 − 0.999 + 0.5: nothing left
    };
    for (const Case& c : cases) {
        for (double L : {0.0, 3.7, 20.1}) {
            std::array<std::uint32_t, 256> column{};
            strip_tube_flash_column(L, c.k, column);
            int brightest = 0;
            for (std::uint32_t p : column) {
                const int g = int(p & 0xFF);
                // Multiplying by 0x010101 copies the level into all three channels, and equality
                // also requires the top byte to be 0.
                ASSERT_EQ(p, std::uint32_t(g) * 0x010101u) << "flash rows are grey";
                brightest = std::max(brightest, g);
            }
            EXPECT_LE(brightest, c.max_at_most) << "k " << c.k << " L " << L;
            EXPECT_GE(brightest, c.max_at_least) << "k " << c.k << " L " << L;
        }
    }
}

TEST(StripTubeStrips, OpacityRampsToSixTenthsIn24Seconds)
{
    struct Case {
        double L, opacity;
    };
    // Opacity is 0.6 × min(0.041 L, 1), so full strength comes at 1/0.041, about 24.39 s; 24.3 and
    // 24.4 lie on either side of it.
    const Case cases[] = {{0.0, 0.0}, {10.0, 0.246}, {24.0, 0.5904}, {24.3, 0.59778}, {24.4, 0.6},
                          {25.0, 0.6}, {100.0, 0.6}};
    for (const Case& c : cases)
        EXPECT_NEAR(strip_opacity(c.L), c.opacity, 1e-9) << "L = " << c.L;
}

TEST(StripTubeStrips, TilesScrollOppositeWaysInsideTheirView)
{
    const int w = 10, h = 4;
    const rle_sprite strip = testing::solid_sprite(w, h, 0x00FF0000, 0x0000FF00);
    // L = 0 is left out because the opacity would be 0 there and the non-zero checks below could
    // not hold.
    for (double L : {10.0, 30.0, 30.25, 31.7, 50.0}) {
        SCOPED_TRACE(::testing::Message() << "L = " << L);
        image32 frame(frame_width, frame_height);
        frame.clear(0);
        draw_tube_strips(frame, strip, L);

        // Tiles wherever x ≡ offset (mod w), drawn into columns 40 … 470.
        image32 expected(frame_width, frame_height);
        expected.clear(0);
        // The view shares the pixels of the expected image, starting at column 40 and using that
        // image's row length, so tiles are cut off at the view's edges rather than the frame's.
        image32 view(431, frame_height, expected.row32(0) + 40, expected.bytes_per_row);
        const float opacity = float(0.6 * std::min(0.041 * L, 1.0));
        struct Row {
            int offset, y;
        };
        // The first x is brought into -w to -1, so the first tile begins left of the view and
        // leaves no gap. At L = 30.25 the offsets are -1089 and 1089, which give -9 for the upper
        // strip and -1 for the lower.
        for (const Row r : {Row{int(-36 * L), 22}, Row{int(36 * L), 234 - h}})
            for (int x = ((r.offset % w) + w) % w - w; x < 431; x += w)
                strip.draw(view, x, r.y, opacity);
        ASSERT_EQ(testing::count_differences(testing::snapshot(frame), testing::snapshot(expected)), 0);
        EXPECT_EQ(frame.row32(22)[39], 0u) << "nothing left of the view";
        EXPECT_EQ(frame.row32(22)[471], 0u) << "nothing right of the view";
        EXPECT_NE(frame.row32(22)[40], 0u);
        EXPECT_NE(frame.row32(233)[470], 0u);
    }
}

using StripTubeRender = testing::loaded_part_test<tube_strips>;

TEST_F(StripTubeRender, FramesChangeAndThePictureSitsInTheMiddle)
{
    part.start(20.0);
    testing::render_frames(part, 20.0, {0.5, 5.0, 12.0, 30.0});

    // Same time, same starting frame, once dim and once bright: only the
    // middle picture's rectangle changes, and only upward.
    const double t = 28.0;
    // The part draws over what the frame already holds, so both renders need the same starting
    // contents to be comparable.
    testing::paint_previous_frame(*frame_image);
    const auto dim = testing::snapshot(*part.render(t));
    part.sync(0x0500, t - 3.0);  // its flash is long over by t
    ASSERT_TRUE(part.state().bright);
    testing::paint_previous_frame(*frame_image);
    const auto bright = testing::snapshot(*part.render(t));

    const image8& picture = *part.picture();
    const int px = centred(frame_width, picture.width), py = centred(frame_height, picture.height);
    const testing::box changed = testing::difference_box(dim, bright, frame_width);
    ASSERT_GT(changed.x1, changed.x0) << "brightness made no difference";
    EXPECT_GE(changed.x0, px);
    EXPECT_GE(changed.y0, py);
    EXPECT_LE(changed.x1, px + picture.width);
    EXPECT_LE(changed.y1, py + picture.height);
    for (std::size_t i = 0; i < dim.size(); ++i)
        for (int shift : {0, 8, 16})
            ASSERT_GE(bright[i] >> shift & 0xFF, dim[i] >> shift & 0xFF) << "pixel " << i;

    // Rendering again restores the palette before scaling: no compounding.
    for (int i = 0; i < 3; ++i)
        part.render(t + i * 0.1);
    // A copy of the unscaled palette is scaled once. If scaling compounded, a level of 200 would
    // go to 134, then to about 90, and on towards black instead of staying at 134.
    palette expected = part.picture_palette();
    expected.scale(0.67f);
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(picture.palette[i], expected[i]) << "entry " << i;
}

TEST_F(StripTubeRender, FlashBrightensRowsWithoutMovingAnything)
{
    part.start(20.0);
    const double t = 23.0;
    testing::paint_previous_frame(*frame_image);
    const auto plain = testing::snapshot(*part.render(t));
    part.sync(0x0600, t);  // a flash at its start, dim picture as before
    testing::paint_previous_frame(*frame_image);
    const auto flashed = testing::snapshot(*part.render(t));
    // More pixels than eight full rows hold must change.
    EXPECT_GT(testing::count_differences(plain, flashed), frame_width * 8) << "whole rows brighten";
    for (std::size_t i = 0; i < plain.size(); ++i)
        for (int shift : {0, 8, 16})
            ASSERT_GE(flashed[i] >> shift & 0xFF, plain[i] >> shift & 0xFF) << "pixel " << i;
}

}  // namespace
}  // namespace tarlo
