// Every generated archive member, checked the way the show's loaders and
// drawing code will use it.
#include <png.h>

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>

#include "datagen.h"
#include "members.h"

namespace tarlo::datagen {
namespace {

// Checks the generated fonts and pictures as byte buffers in memory, without the archive or the
// show's loaders. members() builds the list once for the tests, find() picks a member by name, and
// decode_png() unpacks PNG bytes to RGBA while keeping the colour type stored in the header. The
// tests then look at names, sizes, storage per kind, glyph gaps and the rim of the greeting
// letters. A failed decode leaves the width at 0, so a test can detect it before touching pixels.
struct decoded {
    int width = 0, height = 0, colour_type = -1;
    std::vector<std::uint8_t> rgba;  // raw stored bytes
};

decoded decode_png(const std::vector<std::uint8_t>& bytes)
{
    decoded d;
    // 33 bytes are the 8-byte signature and the whole IHDR chunk: 4 length, 4 type, 13 data and 4
    // checksum. The guard also makes the read of byte 25 below valid.
    if (bytes.size() < 33) return d;
    d.colour_type = bytes[25];  // IHDR follows the 8-byte signature directly
    png_image im;
    // libpng's simplified API needs a zeroed png_image with the version set before the first call.
    std::memset(&im, 0, sizeof im);
    im.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&im, bytes.data(), bytes.size())) return d;
    im.format = PNG_FORMAT_RGBA;
    d.rgba.resize(PNG_IMAGE_SIZE(im));
    if (!png_image_finish_read(&im, nullptr, d.rgba.data(), 0, nullptr)) return d;
    // Set after a complete read, so a non-zero width means that rgba is filled. Rows are packed
    // without padding, which puts pixel (x, y) at (y * width + x) * 4.
    d.width = static_cast<int>(im.width);
    d.height = static_cast<int>(im.height);
    return d;
}

// The font cutter's rule: glyphs are runs of columns with at least one pixel
// that is not fully transparent black; the last must be followed by an
// empty column. Returns the glyph count, or -1 when the last glyph touches
// the right edge.
int count_glyphs(const decoded& d)
{
    auto empty = [&](int x) {
        for (int y = 0; y < d.height; ++y) {
            const std::uint8_t* p = &d.rgba[static_cast<std::size_t>((y * d.width + x) * 4)];
            if (p[0] || p[1] || p[2] || p[3]) return false;
        }
        return true;
    };
    int count = 0;
    bool inside = false;
    for (int x = 0; x < d.width; ++x) {
        bool e = empty(x);
        // A glyph is counted where ink follows an empty column. Columns ink, ink, empty, ink,
        // empty give 2; without the last empty column the result is -1.
        if (!e && !inside) ++count;
        inside = !e;
    }
    return inside ? -1 : count;
}

// The list is built on the first call and then shared. It is not changed afterwards, so the
// pointers that find() returns stay valid while the tests run.
const std::vector<member>& members()
{
    static const std::vector<member> all = [] {
        std::vector<member> m = make_fonts(TARLO_FONT_DIR);
        std::vector<member> p = make_pictures(TARLO_FONT_DIR);
        m.insert(m.end(), p.begin(), p.end());
        return m;
    }();
    return all;
}

const member* find(const std::string& name)
{
    for (const member& m : members())
        if (m.name == name) return &m;
    return nullptr;
}

TEST(generated_pictures, NamesFitTheArchiveAndAreUnique)
{
    ASSERT_FALSE(members().empty()) << "fonts not readable in " << TARLO_FONT_DIR;
    std::map<std::string, int> seen;
    for (const member& m : members()) {
        // scrollbg.png reaches the limit exactly: eight letters, a dot and three more.
        EXPECT_LE(m.name.size(), 12u) << m.name;
        // A new name enters the map at 0 and counts to 1; a duplicate counts to 2 and fails.
        EXPECT_EQ(++seen[m.name], 1) << m.name;
        EXPECT_FALSE(m.bytes.empty()) << m.name;
    }
}

TEST(generated_pictures, SizesFitHowThePartsDrawThem)
{
    // A 0 in a column switches that check off. tivs2b.png must be exactly 512 wide but may have a
    // height up to 256.
    const struct {
        const char* name;
        int width, height;  // 0 = at most the other bound below
        int max_width, max_height;
    } cases[] = {
        {"graybg.png", 512, 256, 0, 0},   {"y-files.png", 512, 256, 0, 0}, {"havn2.png", 512, 256, 0, 0},
        {"handfun2.png", 512, 256, 0, 0}, {"bluebg.png", 512, 256, 0, 0},  {"vly4.png", 512, 256, 0, 0},
        {"orange.png", 512, 256, 0, 0},   {"biku2.png", 512, 256, 0, 0},   {"kasser.png", 512, 256, 0, 0},
        {"streger.png", 512, 256, 0, 0},  {"stregerl.png", 512, 256, 0, 0}, {"tz.png", 512, 256, 0, 0},
        {"mulvo.png", 512, 256, 0, 0},    {"prenk.png", 512, 256, 0, 0},   {"sortcirk.png", 512, 256, 0, 0},
        {"cirkel1.png", 512, 256, 0, 0},  {"cirkel4.png", 512, 256, 0, 0}, {"tivs2b.png", 512, 0, 0, 256},
        // Enlarged four times and tiled: 4 × width must fill the frame.
        {"scrollbg.png", 128, 0, 0, 64},
        // Strips and tiles sized to their spacing.
        {"checkers.png", 24, 0, 0, 256},  {"bluedot.png", 0, 0, 29, 29},   {"ring23.png", 0, 0, 30, 27},
        {"knap1.png", 0, 0, 100, 256},    {"knap4.png", 0, 0, 100, 256},   {"patt.png", 15, 0, 0, 256},
        {"ioright.png", 0, 0, 68, 256},   {"circlex.png", 0, 0, 160, 256}, {"magnet.png", 512, 0, 0, 256},
        {"valser.png", 0, 0, 64, 256},
    };
    for (const auto& c : cases) {
        const member* m = find(c.name);
        ASSERT_NE(m, nullptr) << c.name;
        decoded d = m->kind == member_kind::photo ? decoded{} : decode_png(m->bytes);
        ASSERT_GT(d.width, 0) << c.name;
        if (c.width) { EXPECT_EQ(d.width, c.width) << c.name; }
        if (c.height) { EXPECT_EQ(d.height, c.height) << c.name; }
        if (c.max_width) { EXPECT_LE(d.width, c.max_width) << c.name; }
        if (c.max_height) { EXPECT_LE(d.height, c.max_height) << c.name; }
    }
}

TEST(generated_pictures, EachKindIsStoredAsItsLoaderNeeds)
{
    for (const member& m : members()) {
        SCOPED_TRACE(m.name);
        // Textures may come in either format, so the name's ending decides which checks apply.
        if (m.kind == member_kind::photo || (m.kind == member_kind::texture && m.name.ends_with(".jpg"))) {
            // Baseline JPEG: starts with SOI and has a baseline frame marker.
            ASSERT_GE(m.bytes.size(), 4u);
            EXPECT_EQ(m.bytes[0], 0xFF);
            EXPECT_EQ(m.bytes[1], 0xD8);
            bool baseline = false, progressive = false;
            for (std::size_t i = 2; i + 1 < m.bytes.size(); ++i) {
                // In compressed JPEG data a data byte of 0xFF is followed by a stuffed 0x00, so
                // scanning for byte pairs does not mistake image data for a frame marker.
                if (m.bytes[i] != 0xFF) continue;
                baseline |= m.bytes[i + 1] == 0xC0;
                progressive |= m.bytes[i + 1] == 0xC2;
            }
            EXPECT_TRUE(baseline);
            EXPECT_FALSE(progressive);
            continue;
        }
        decoded d = decode_png(m.bytes);
        ASSERT_GT(d.width, 0);
        switch (m.kind) {
        case member_kind::palette_picture:
            EXPECT_EQ(d.colour_type, PNG_COLOR_TYPE_PALETTE);
            break;
        case member_kind::texture:
            EXPECT_EQ(d.width, d.height);
            EXPECT_LE(d.width, 256);
            // A power of two has a single bit set: 64 & 63 is 0, while 96 & 95 leaves 64.
            EXPECT_EQ(d.width & (d.width - 1), 0) << "not a power of two";
            break;
        case member_kind::sprite:
        case member_kind::font71:
        case member_kind::font56: {
            EXPECT_EQ(d.colour_type, PNG_COLOR_TYPE_RGB_ALPHA);
            // Empty pixels exactly transparent black, visible ones
            // pre-multiplied: no colour channel above the pixel's alpha.
            int empties = 0, visible = 0, bad = 0;
            for (std::size_t i = 0; i < d.rgba.size(); i += 4) {
                const std::uint8_t* p = &d.rgba[i];
                if (p[3] == 0) {
                    empties++;
                    if (p[0] || p[1] || p[2]) bad++;
                } else {
                    visible++;
                    if (p[0] > p[3] || p[1] > p[3] || p[2] > p[3]) bad++;
                }
            }
            EXPECT_EQ(bad, 0);
            EXPECT_GT(visible, 0);
            if (m.name != "checkers.png") { EXPECT_GT(empties, 0); }
            break;
        }
        // Kinds without a case, such as alpha_picture, only have to decode.
        default:
            break;
        }
    }
}

TEST(generated_pictures, FontsCutIntoTheirCharacterSets)
{
    const struct {
        const char* name;
        const char* charset;
        int max_height;
    } cases[] = {
        {"infofont.png", info_charset, 20},
        {"mirtova.png", scroller_charset, 56},   // second line drawn at y = 200
        {"drugpush.png", scroller_charset, 24},  // eleven lines rising through the frame
    };
    for (const auto& c : cases) {
        const member* m = find(c.name);
        ASSERT_NE(m, nullptr) << c.name;
        decoded d = decode_png(m->bytes);
        // The number of glyphs must match the number of characters, or letters would be paired
        // with the wrong glyphs. The -1 for a glyph at the right edge never matches.
        EXPECT_EQ(count_glyphs(d), static_cast<int>(std::strlen(c.charset))) << c.name;
        EXPECT_LE(d.height, c.max_height) << c.name;
    }
}

// The greetings rise over the fins' bright flare: every letter pixel is ringed
// by opaque dark pixels (no ground shows right next to ink), and a dark
// shadow reaches two pixels below.
TEST(generated_pictures, GreetingLettersCarryADarkRimAndShadow)
{
    const member* m = find("drugpush.png");
    ASSERT_NE(m, nullptr);
    const decoded d = decode_png(m->bytes);
    ASSERT_GT(d.width, 0);
    auto px = [&](int x, int y) -> const std::uint8_t* {
        // Static because px returns a pointer to it. Pixels outside the picture read as
        // transparent, so a letter at the very edge counts as lacking its rim.
        static constexpr std::uint8_t outside[4] = {0, 0, 0, 0};
        if (x < 0 || y < 0 || x >= d.width || y >= d.height) return outside;
        return &d.rgba[static_cast<std::size_t>((y * d.width + x) * 4)];
    };
    auto grey = [](const std::uint8_t* p) { return (p[0] + p[1] + p[2]) / 3; };
    auto letter = [&](int x, int y) { return px(x, y)[3] >= 128 && grey(px(x, y)) >= 128; };
    int letters = 0, ring = 0, ring_grey = 0, thin = 0, shadow = 0, shadow_grey = 0, shadow_missing = 0;
    for (int y = 0; y < d.height; ++y)
        for (int x = 0; x < d.width; ++x) {
            if (!letter(x, y)) continue;
            ++letters;
            // The 3 × 3 block includes the letter pixel itself, which is skipped as a letter. A
            // rim pixel next to several letter pixels is counted once for each of them.
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    if (letter(x + dx, y + dy)) continue;
                    ++ring;
                    ring_grey += grey(px(x + dx, y + dy));
                    thin += px(x + dx, y + dy)[3] < 190;
                }
            if (!letter(x, y + 2)) {
                ++shadow;
                const std::uint8_t* p = px(x, y + 2);
                shadow_grey += grey(p);
                shadow_missing += p[3] < 128;
            }
        }
    // Without letters the counters would stay at 0 and the checks below would pass.
    ASSERT_GT(letters, 500);
    EXPECT_EQ(thin, 0) << "of " << ring << " pixels next to the letters";
    EXPECT_LE(ring_grey / std::max(ring, 1), 40) << "the rim is not dark";
    EXPECT_EQ(shadow_missing, 0) << "of " << shadow << " pixels two below the letters";
    EXPECT_LE(shadow_grey / std::max(shadow, 1), 48) << "the shadow is not dark";
}

}  // namespace
}  // namespace tarlo::datagen
