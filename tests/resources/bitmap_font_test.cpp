/*
 * Draws small generated font pictures through bitmap_font and checks how glyphs are cut, placed
 * and blended. font_picture lays out coloured blocks between empty columns, and a font is built
 * from its image and a character set. Drawing tests render into a guarded_image and read a row
 * back with glyph_starts as (column, colour) pairs, so a glyph's own colour tells which one landed
 * where. The transparency test switches the global blend routines and then puts the plain ones
 * back.
 */
#include "resources/bitmap_font.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "support/guarded.h"
#include "resources/blend.h"
#include "support/fatal_trap.h"

namespace tarlo {
namespace {

using testing::guarded_image;

// Compared in full with the fatal message, so rewording it in the font code fails the test.
constexpr char kTooFew[] = "Font bitmap has too few characters!";

// Glyph 0 is 0x00100011, glyph 1 is 0x00200011. The top byte, read as transparency when blending,
// stays 0 up to k = 14; k = 15 would give 0x01000011.
std::uint32_t glyph_colour(int k) { return 0x00100000u * std::uint32_t(k + 1) + 0x11; }

// A font picture, 3 pixels high: one empty column, then each glyph as a
// solid block of its own colour followed by `gap` empty columns.
struct font_picture {
    std::vector<std::uint32_t> px;
    int w = 0;
    static constexpr int h = 3;

    // Builds one row of columns, then repeats it h times. With E for an empty column, widths {2,
    // 3} and gap 1 give E 0 0 E 1 1 1 E, so w is 8. No widths at all leaves just the first empty
    // column.
    font_picture(std::vector<int> widths, int gap = 1, bool trailing_gap = true)
    {
        std::vector<std::uint32_t> columns = {empty_pixel};
        for (std::size_t k = 0; k < widths.size(); ++k) {
            for (int i = 0; i < widths[k]; ++i)
                columns.push_back(glyph_colour(int(k)));
            const bool last = k + 1 == widths.size();
            for (int i = 0; i < (last && !trailing_gap ? 0 : gap); ++i)
                columns.push_back(empty_pixel);
        }
        w = int(columns.size());
        px.resize(std::size_t(w) * h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                px[std::size_t(y) * w + x] = columns[std::size_t(x)];
    }
    // The image works on px in place, so the picture must outlive it and px must not be resized
    // meanwhile.
    image32 image() { return image32(w, h, px.data()); }
};

TEST(BitmapFont, CutsOneGlyphPerCharacter)
{
    font_picture pic({2, 3, 1}, 2);
    const image32 img = pic.image();
    const bitmap_font font(img, "abc");
    const int widths[] = {2, 3, 1};
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(font.glyph(k).width, widths[k]);
        EXPECT_EQ(font.glyph(k).height, 3);
        EXPECT_EQ(font.glyph(k).row(1)[1], glyph_colour(k)) << k;
    }
    EXPECT_EQ(font.spacing(), 2);
    EXPECT_EQ(font.space_width(), 4);
    EXPECT_EQ(font.line_height(), 3);
}

TEST(BitmapFont, TooFewGlyphsIsFatal)
{
    const struct {
        const char* name;
        std::vector<int> widths;
        bool trailing_gap;
        const char* charset;
    } cases[] = {
        {"fewer glyphs than characters", {2, 2}, true, "abc"},
        {"last glyph touching the right edge", {2, 2, 2}, false, "abc"},
        {"empty picture", {}, true, "a"},
    };
    for (const auto& c : cases) {
        font_picture pic(c.widths, 1, c.trailing_gap);
        const image32 img = pic.image();
        const auto message = tarlo::testing::catch_fatal([&] { bitmap_font font(img, c.charset); });
        EXPECT_EQ(message, std::optional<std::string>(kTooFew)) << c.name;
    }
    // The counterpart: three closed glyphs for three characters raise no fatal error, which
    // catch_fatal reports as nullopt.
    font_picture exact({2, 2, 2});
    const image32 img = exact.image();
    EXPECT_EQ(tarlo::testing::catch_fatal([&] { bitmap_font font(img, "abc"); }), std::nullopt);
}

TEST(BitmapFont, AnyNonEmptyPixelJoinsTwoGlyphs)
{
    // Four blocks for three characters, so joining two of them still leaves the three glyphs the
    // font needs.
    font_picture pic({2, 3, 1, 4});
    // Column 3 separates glyphs 0 and 1; one transparent pixel of another
    // colour there makes it part of a glyph.
    pic.px[std::size_t(2) * pic.w + 3] = 0xFF000001u;
    const image32 img = pic.image();
    const bitmap_font font(img, "abc");
    EXPECT_EQ(font.glyph(0).width, 2 + 1 + 3);
    EXPECT_EQ(font.glyph(1).width, 1);  // 'b' gets the third block
    EXPECT_EQ(font.glyph(2).width, 4);
}

// The column of each glyph colour's leftmost pixel on row `y` of the target.
std::vector<std::pair<int, std::uint32_t>> glyph_starts(const guarded_image& t, int y)
{
    std::vector<std::pair<int, std::uint32_t>> starts;
    for (int x = 0; x < t.w; ++x) {
        const std::uint32_t p = t.at(x, y) & 0x00FFFFFFu;
        if (p != 0 && (x == 0 || (t.at(x - 1, y) & 0x00FFFFFFu) != p))
            starts.push_back({x, p});
    }
    return starts;
}

TEST(BitmapFont, PenAdvances)
{
    font_picture pic({2, 3, 1});
    const image32 img = pic.image();
    bitmap_font font(img, "ABC");
    const auto a = glyph_colour(0), b = glyph_colour(1), c = glyph_colour(2);
    // The pen moves by width plus spacing after a glyph, but by the space width alone for a blank:
    // two blanks put C at 2 + 1 + 5 + 5 = 13. With spacing -10 the step 2 - 10 is held at 0, so C
    // covers A's first column and A's second still shows at 6.
    const struct {
        const char* name;
        const char* text;
        int x, spacing, space;
        std::vector<std::pair<int, std::uint32_t>> want;
    } cases[] = {
        {"glyph, blank, glyph", "A B", 3, 2, 4, {{3, a}, {3 + 2 + 2 + 4, b}}},
        {"glyphs back to back", "ABC", 0, 2, 4, {{0, a}, {4, b}, {9, c}}},
        {"unknown characters do not move the pen", "A?#B", 0, 2, 4, {{0, a}, {4, b}}},
        {"zero spacing", "AB", 0, 0, 4, {{0, a}, {2, b}}},
        {"negative spacing never moves left", "AC", 5, -10, 4, {{5, c}, {6, a}}},  // C over A's start
        {"two blanks", "A  C", 0, 1, 5, {{0, a}, {13, c}}},
        {"left of the target: only glyphs reaching column 0", "ABC", -5, 2, 4, {{0, b}, {4, c}}},
        {"entirely left", "A", -2, 2, 4, {}},
    };
    for (const auto& cs : cases) {
        font.set_spacing(cs.spacing);
        font.set_space_width(cs.space);
        guarded_image target(30, 3);
        target.fill(0);
        font.draw(target.view, cs.text, cs.x, 0);
        EXPECT_EQ(glyph_starts(target, 1), cs.want) << cs.name;
        EXPECT_TRUE(target.guards_intact()) << cs.name;
    }
}

TEST(BitmapFont, LineFeedsAndTheRightEdge)
{
    font_picture pic({2, 3, 1});
    const image32 img = pic.image();
    bitmap_font font(img, "ABC");
    const auto a = glyph_colour(0), b = glyph_colour(1), c = glyph_colour(2);
    guarded_image target(12, 9);
    target.fill(0);
    // Line 1 passes the right edge after the third glyph: the rest of the
    // line (including the last C) is skipped up to the line feed.
    font.draw(target.view, "CBABCCC\nAB\nC", 1, 0);
    using starts = std::vector<std::pair<int, std::uint32_t>>;
    EXPECT_EQ(glyph_starts(target, 1), (starts{{1, c}, {4, b}, {9, a}}));
    EXPECT_EQ(glyph_starts(target, 4), (starts{{1, a}, {5, b}}));
    EXPECT_EQ(glyph_starts(target, 7), (starts{{1, c}}));
    EXPECT_TRUE(target.guards_intact());
}

TEST(BitmapFont, GlyphsKeepTheirTransparency)
{
    font_picture pic({1});
    pic.px[std::size_t(1) * pic.w + 1] = 0x80204060u;  // the middle pixel half transparent
    const image32 img = pic.image();
    const bitmap_font font(img, "x");
    guarded_image target(3, 3);
    target.fill(0x00FFFFFFu);
    // Over keeps T / 256 of the target, here half: red ends at 0x20 + 127 = 0x9F and green at 0x40
    // + 127 = 0xBF.
    init_blend_tables(true);
    font.draw(target.view, "x", 0, 0);
    init_blend_tables(false);
    EXPECT_EQ(target.at(0, 0) & 0x00FFFFFFu, glyph_colour(0));
    // The SIMD over truncates blue's exact half; the plain one, all a build
    // without SIMD has, rounds it to even.
    EXPECT_EQ(target.at(0, 1) & 0x00FFFFFFu, TARLO_HAVE_SSE2 ? 0x009FBFDFu : 0x009FBFE0u);
    EXPECT_EQ(target.at(1, 1), 0x00FFFFFFu);
}

}  // namespace
}  // namespace tarlo
