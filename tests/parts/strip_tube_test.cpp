#include "parts/strip_tube.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>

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
    const Case cases[] = {{0.0, 0.0}, {10.0, 0.246}, {24.0, 0.5904}, {24.3, 0.59778}, {24.4, 0.6},
                          {25.0, 0.6}, {100.0, 0.6}};
    for (const Case& c : cases)
        EXPECT_NEAR(strip_opacity(c.L), c.opacity, 1e-9) << "L = " << c.L;
}

}  // namespace
}  // namespace tarlo
