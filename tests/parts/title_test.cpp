#include "parts/title.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>

#include "frame_checks.h"
#include "resources/image.h"
#include "resources/load_png.h"
#include "parts/frame_objects.h"
#include "render_checks.h"
#include "show_data.h"

namespace tarlo {
namespace {

std::array<int, 512> band_transparencies(double s)
{
    std::array<std::uint32_t, 512> row{};
    title_band_row(s, row);
    std::array<int, 512> v{};
    for (int j = 0; j < 512; ++j) {
        EXPECT_EQ(row[j] & 0x00FFFFFF, 0u) << "band pixels are black, column " << j;
        v[j] = int(row[j] >> 24);
    }
    return v;
}

TEST(TitleBands, StartNearlyBlackAndBrightenOverTime)
{
    struct Case {
        double s;
        int max_at_most;   // brightest band transparency allowed
        int min_at_least;  // darkest band transparency required
    };
    const Case cases[] = {
        {0.0, 51, 0},     // 255 × (0.1 × 5 − 0.3)
        {2.0, 58, 0},
        {53.0, 255, 0},
        {54.0, 255, 1},   // f ≥ 0.8: no column can be black any more
        {120.0, 255, 1},
        {500.0, 255, 255},  // f clamped at 3: every band fully transparent
    };
    for (const Case& c : cases) {
        const auto v = band_transparencies(c.s);
        EXPECT_LE(*std::max_element(v.begin(), v.end()), c.max_at_most) << "s = " << c.s;
        EXPECT_GE(*std::min_element(v.begin(), v.end()), c.min_at_least) << "s = " << c.s;
    }
}

TEST(TitleBands, DarkestBandsAreBlackEarlyButNotAtStartOnly)
{
    // Before f reaches 0.8 some columns are black; the row is not uniform.
    for (double s : {0.0, 10.0, 30.0}) {
        const auto v = band_transparencies(s);
        EXPECT_EQ(*std::min_element(v.begin(), v.end()), 0) << "s = " << s;
        EXPECT_GT(*std::max_element(v.begin(), v.end()), 0) << "s = " << s;
    }
}

TEST(TitleBands, DriftWithTime)
{
    EXPECT_NE(band_transparencies(10.0), band_transparencies(10.5));
}

TEST(TitleRamps, LevelAndLogoStrength)
{
    struct Case {
        double s, band, logo;
    };
    const Case cases[] = {
        {-1.0, 0.0, 0.0},
        {0.0, 0.0, 0.0},
        {1.99, 0.01491 * 1.99, 0.0},  // logo invisible for 2 s
        {2.0, 0.02982, 0.0},
        {12.0, 0.17892, 0.3822},
        {28.0, 0.41748, 0.99372},
        {28.3, 0.421953, 1.0},         // full strength after about 28.2 s
        {201.3, 3.0, 1.0},             // band level clamped at 3
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(title_band_level(c.s), c.band, 1e-9) << "s = " << c.s;
        EXPECT_NEAR(title_logo_strength(c.s), c.logo, 1e-9) << "s = " << c.s;
    }
}

// Mean of the three colour channels over the pixels right of or below a box
// of w × h in the top-left corner.
double mean_outside(const std::vector<std::uint32_t>& pixels, int w, int h)
{
    double sum = 0;
    int n = 0;
    for (int y = 0; y < frame_height; ++y)
        for (int x = 0; x < frame_width; ++x)
            if (x >= w || y >= h) {
                const std::uint32_t p = pixels[std::size_t(y) * frame_width + x];
                sum += (p >> 16 & 0xFF) + (p >> 8 & 0xFF) + (p & 0xFF);
                ++n;
            }
    return sum / (3.0 * n);
}

using TitleRender = testing::loaded_part_test<opening_title>;

TEST_F(TitleRender, BoxTopLeftOverBandsThatBrighten)
{
    const auto box = load_png32("trlbox.png");
    part.start(50.0);

    const auto frames = testing::render_frames(part, 50.0, {0.0, 12.0, 40.0, 90.0});
    double last_mean = -1;
    for (const auto& pixels : frames) {
        // The box is drawn last at full strength: its opaque pixels show as they are.
        EXPECT_GT(testing::expect_opaque_pixels_at(pixels, *box, 0, 0), 0);
        const double mean = mean_outside(pixels, box->width, box->height);
        EXPECT_GT(mean, last_mean) << "the frame brightens";
        last_mean = mean;
        if (&pixels == &frames.front()) {
            // Bands at most 51 of 256: every channel outside the box is at most 50.
            for (int y = 0; y < frame_height; ++y)
                for (int x = box->width; x < frame_width; ++x) {
                    const std::uint32_t p = pixels[std::size_t(y) * frame_width + x];
                    ASSERT_LE(std::max({p >> 16 & 0xFF, p >> 8 & 0xFF, p & 0xFF}), 50u) << x << "," << y;
                }
        }
    }
}

}  // namespace
}  // namespace tarlo
