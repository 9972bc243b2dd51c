/*
 * Checks a line of text drawn twice over a still picture, one copy moving left and the other right
 * at the same speed. The first two tests work on the text and the pen positions alone. The others
 * use a fixture that loads the part and keeps a snapshot of the bare picture, so whatever differs
 * from it in a rendered frame is taken to be text.
 */
#include "parts/greetings_scroller.h"

#include <gtest/gtest.h>

#include <cstring>

#include "render_checks.h"
#include "resources/bitmap_font.h"
#include "resources/load_png.h"
#include "show_data.h"

namespace tarlo {
namespace {

TEST(GreetingsLine, OneLineOfGlyphsTheFontHas)
{
    EXPECT_EQ(std::strlen(greetings_line), 334u);
    const char* charset = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz!/,. ";
    for (const char* c = greetings_line; *c; ++c)
        EXPECT_NE(std::strchr(charset, *c), nullptr) << "character '" << *c << "' at " << c - greetings_line;
}

TEST(GreetingsPens, EnterRightAndFarLeftThenCrossAtTheSameSpeed)
{
    struct Case {
        double s;
        int upper, lower;
    };
    // Both pens move 180 pixels per second: after 1 s, 512 - 180 = 332 and -8000 + 180 = -7820. At
    // 0.0055 s the shift is 0.99, and the expected 511 and -7999 mean the sums are cut toward
    // zero; rounding down would give -8000.
    const Case cases[] = {
        {0.0, 512, -8000}, {1.0, 332, -7820}, {0.5, 422, -7910}, {10.0, -1288, -6200}, {0.0055, 511, -7999},
    };
    for (const Case& c : cases) {
        const scroller_pens p = greetings_pens(c.s);
        EXPECT_EQ(p.upper_x, c.upper) << "s = " << c.s;
        EXPECT_EQ(p.lower_x, c.lower) << "s = " << c.s;
    }
}

class GreetingsRender : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The skip returns from SetUp before anything is loaded, and the test body doesn't run.
        if (!testing::open_show_data())
            GTEST_SKIP() << "generated show data missing: " << testing::show_archive_path();
        part.load();
        const auto picture = load_png8("y-files.png");
        background = testing::picture_snapshot(*picture);
    }
    greetings_scroller part;
    std::vector<std::uint32_t> background;
};

TEST_F(GreetingsRender, LineIsNarrowerThanTheLowerCopysHeadStart)
{
    // Pen advance as the font draws: glyph width plus spacing, blanks 14.
    const bitmap_font& font = *part.font();
    int width = 0;
    // A character's place in the font's charset is its glyph number, so each one except the blank
    // must occur there.
    for (const char* c = greetings_line; *c; ++c)
        width += *c == ' ' ? font.space_width()
                           : font.glyph(int(std::strchr(font.charset(), *c) - font.charset())).width + font.spacing();
    EXPECT_LT(width, 8000) << "the lower copy must start wholly left of the frame";
    EXPECT_GT(width, 512);
}

TEST_F(GreetingsRender, AtTheStartOnlyThePictureShows)
{
    part.start(30.0);
    // If render left part of this image uncovered, the pattern would show up as differences.
    testing::paint_previous_frame(*frame_image);
    const auto pixels = testing::snapshot(*part.render(30.0));
    EXPECT_EQ(testing::count_differences(pixels, background), 0);
    // Keeps two blank images from passing as a match.
    EXPECT_GT(testing::distinct_colours(pixels), 16);
}

TEST_F(GreetingsRender, UpperLineMovesLeftInItsBandAndTheLowerOneAppearsLater)
{
    const int h = part.font()->line_height();
    part.start(30.0);
    // After 1 s only the upper line is in the frame, from x = 332 on.
    const testing::box upper = testing::difference_box(testing::snapshot(*part.render(31.0)), background, frame_width);
    EXPECT_GE(upper.x0, 332);
    // Leaves room for empty columns at the left of the first glyph.
    EXPECT_LT(upper.x0, 360);
    EXPECT_GT(upper.x1, frame_width - 24) << "the line runs on past the right edge";
    EXPECT_GE(upper.y0, greetings_upper_y);
    EXPECT_LE(upper.y1, greetings_upper_y + h);

    // 45 s in, the lower line starts at x = 100 and runs past the right edge.
    const auto later = testing::snapshot(*part.render(30.0 + 45.0));
    // Cutting off whole rows keeps the columns right in difference_box and makes y count from the
    // top of the lower band, which is why y1 is compared with h alone.
    const std::size_t band_start = std::size_t(greetings_lower_y) * frame_width;
    const std::vector<std::uint32_t> lower_rows(later.begin() + std::ptrdiff_t(band_start), later.end());
    const std::vector<std::uint32_t> lower_background(background.begin() + std::ptrdiff_t(band_start),
                                                      background.end());
    const testing::box lower = testing::difference_box(lower_rows, lower_background, frame_width);
    // The lower pen has moved 45 × 180 = 8100 pixels, from -8000 to 100.
    EXPECT_GE(lower.x0, 100);
    EXPECT_LT(lower.x0, 130);
    EXPECT_GT(lower.x1, frame_width - 24);
    EXPECT_LE(lower.y1, h);
    // Between the two bands the picture is untouched.
    for (int y = greetings_upper_y + h; y < greetings_lower_y; ++y)
        for (int x = 0; x < frame_width; ++x)
            ASSERT_EQ(later[std::size_t(y) * frame_width + x], background[std::size_t(y) * frame_width + x])
                << x << "," << y;
}

}  // namespace
}  // namespace tarlo
