#include "parts/title.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>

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

}  // namespace
}  // namespace tarlo
