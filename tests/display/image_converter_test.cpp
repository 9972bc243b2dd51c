/*
 * Checks the row converters that turn 32-bit XRGB pixels into seven target layouts, in both the
 * plain and the SIMD table. Expected bytes come from expected_bytes(), which works from the layout
 * record alone, so a routine is held against an independent model as well as against the plain
 * variant. Buffers are filled beforehand with a marker byte such as 0xA5, so a write outside the
 * row shows up. Later tests cover the lookup of a converter by layout and variant, then how
 * convert() splits an image into routine calls, including upside-down targets and mismatched
 * sizes.
 */
#include "display/image_converter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "support/fatal_trap.h"

namespace tarlo {
namespace {

// The order is that of the converter tables: tests below use the same index for both, so entry 4
// has to stay RGB24 and entry 5 RGB565.
const pixel_layout* const target_layouts[] = {&xrgb32_layout, &xbgr32_layout, &rgbx32_layout, &bgrx32_layout,
                                              &rgb24_layout,  &rgb565_layout, &xrgb1555_layout};

// What a pixel should become, worked out from the layout record alone: each
// 8-bit channel keeps its top `size` bits and moves to its shift. The copy
// keeps the top byte, and BGRX32 (a byte reversal) moves it to the low byte.
std::vector<std::uint8_t> expected_bytes(const pixel_layout& l, std::uint32_t p)
{
    const std::uint32_t r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
    // Dropping the low 8 - size bits truncates and does not round. Green 0x80 in RGB565 becomes
    // 0x80 >> 2 = 32, and shifted left by 5 it gives 0x0400.
    std::uint32_t v = ((r >> (8 - l.red_size)) << l.red_shift) | ((g >> (8 - l.green_size)) << l.green_shift) |
                      ((b >> (8 - l.blue_size)) << l.blue_shift);
    if (layouts_equal(&l, &xrgb32_layout))
        v |= p & 0xFF000000;
    if (layouts_equal(&l, &bgrx32_layout))
        v |= p >> 24;
    // Bytes go out lowest first, so RGB24 pixel 0x123456 is stored as 0x56, 0x34, 0x12: blue,
    // green, red.
    std::vector<std::uint8_t> out;
    for (int i = 0; i < l.bits_per_pixel / 8; ++i)
        out.push_back(std::uint8_t(v >> (8 * i)));
    return out;
}

std::vector<std::uint32_t> random_pixels(std::size_t n, unsigned seed)
{
    // The fixed seed gives the same pixels on each run, so a failure can be repeated. The values
    // fill all 32 bits, which puts noise in the top byte too.
    std::mt19937 gen(seed);
    std::vector<std::uint32_t> px(n);
    for (auto& p : px)
        p = gen();
    return px;
}

// The parameter is the simd flag handed to find_converter(), so each TEST_P of this suite runs
// once per table.
class converter_variant : public ::testing::TestWithParam<bool> {};
INSTANTIATE_TEST_SUITE_P(both, converter_variant, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "simd" : "plain"; });

TEST_P(converter_variant, known_pixels_in_every_layout)
{
    struct case_t {
        const pixel_layout* target;
        std::uint32_t pixel;
        std::uint32_t value;
    };
    const case_t cases[] = {
        {&rgb565_layout, 0x00FF8040, 0xFC08},       // red 31, green 32, blue 8
        {&xrgb1555_layout, 0x00FF8040, 0x7E08},     // red 31, green 16, blue 8
        {&rgb565_layout, 0xFF07030F, 0x0001},       // below every kept bit: black but blue 1
        {&xrgb1555_layout, 0xFFFFFFFF, 0x7FFF},     // the top bit stays 0
        {&rgb565_layout, 0xFFFFFFFF, 0xFFFF},
        {&xrgb32_layout, 0xAB123456, 0xAB123456},   // the copy keeps the top byte
        {&xbgr32_layout, 0xAB123456, 0x00563412},
        {&rgbx32_layout, 0xAB123456, 0x12345600},
        {&bgrx32_layout, 0xAB123456, 0x563412AB},   // reversed: the top byte lands low
        {&rgb24_layout, 0xAB123456, 0x123456},
    };
    for (const case_t& c : cases) {
        const image_converter* conv = find_converter(&xrgb32_layout, c.target, GetParam());
        ASSERT_NE(conv, nullptr);
        // The 0xEE filler stands in for the bytes after the pixel. For a 16-bit target, out[2] and
        // out[3] must still hold it after the call.
        std::uint8_t out[4] = {0xEE, 0xEE, 0xEE, 0xEE};
        conv->routine(out, &c.pixel, 1);
        const int bytes = c.target->bits_per_pixel / 8;
        for (int i = 0; i < 4; ++i) {
            const std::uint8_t want = i < bytes ? std::uint8_t(c.value >> (8 * i)) : 0xEE;
            EXPECT_EQ(out[i], want) << "pixel " << std::hex << c.pixel << " to " << c.target->bits_per_pixel
                                    << " bits, byte " << i;
        }
    }
}

TEST_P(converter_variant, top_byte_dropped_except_copy_and_bgrx)
{
    for (const pixel_layout* l : target_layouts) {
        const image_converter* conv = find_converter(&xrgb32_layout, l, GetParam());
        ASSERT_NE(conv, nullptr);
        // The two pixels differ in the top byte alone, so a difference in the output can come from
        // nowhere else.
        const std::uint32_t in[2] = {0x00123456, 0xFF123456};
        // Zeroed so that the bytes a narrow layout leaves unwritten compare equal in both outputs.
        std::uint8_t out[2][4] = {};
        conv->routine(out[0], &in[0], 1);
        conv->routine(out[1], &in[1], 1);
        const bool keeps = l == &xrgb32_layout || l == &bgrx32_layout;
        EXPECT_EQ(std::memcmp(out[0], out[1], 4) != 0, keeps) << "layout of " << int(l->bits_per_pixel) << " bits, red shift "
                                                             << int(l->red_shift);
    }
}

// Every row length from 0 to 40 (all the block tails of both variants), from
// a source and into a destination at odd addresses: every pixel matches the
// reference and not one byte beyond the row is touched.
TEST_P(converter_variant, rows_of_every_length_write_exactly_their_bytes)
{
    const auto pixels = random_pixels(41, 7);
    for (const pixel_layout* l : target_layouts) {
        const image_converter* conv = find_converter(&xrgb32_layout, l, GetParam());
        ASSERT_NE(conv, nullptr);
        const std::size_t bpp = l->bits_per_pixel / 8;
        for (std::size_t n = 0; n <= 40; ++n) {
            // The spare byte lets the pixels start at offset 1, which leaves them off any 4-byte
            // boundary if the vector's storage is aligned.
            std::vector<std::uint8_t> src(n * 4 + 1);
            std::memcpy(src.data() + 1, pixels.data(), n * 4);
            // One guard byte lies before the row and seven after it. With 5 pixels of RGB24 that
            // is 23 bytes, of which 1 to 15 may change.
            std::vector<std::uint8_t> dst(n * bpp + 8, 0xA5);
            conv->routine(dst.data() + 1, src.data() + 1, n);
            std::vector<std::uint8_t> want(n * bpp + 8, 0xA5);
            for (std::size_t i = 0; i < n; ++i) {
                const auto b = expected_bytes(*l, pixels[i]);
                std::memcpy(want.data() + 1 + i * bpp, b.data(), bpp);
            }
            // Comparing whole buffers checks the pixels and the guard bytes at once. For n = 0 the
            // buffer has to come back untouched.
            ASSERT_EQ(dst, want) << n << " pixels to " << int(l->bits_per_pixel) << " bits, red shift "
                                 << int(l->red_shift);
        }
    }
}

TEST(image_converter, rgb24_short_rows_write_9_and_15_bytes)
{
    struct case_t {
        std::size_t pixels;
        std::size_t bytes;
    };
    // The routines are fetched by variant and not through the table, which offers just one RGB24
    // routine for each setting.
    for (rgb24_variant v : {rgb24_variant::plain, rgb24_variant::sse2, rgb24_variant::ssse3}) {
        const row_routine routine = rgb24_routine(v);
        if (routine == nullptr)
            continue;  // not in this build or on this processor
        for (const case_t c : {case_t{3, 9}, case_t{5, 15}}) {
            const auto src = random_pixels(c.pixels, 3);
            std::vector<std::uint8_t> dst(32, 0xA5);
            routine(dst.data(), src.data(), c.pixels);
            // Walks back from the end to the last byte that no longer holds the filler. A
            // converted byte that happens to be 0xA5 would be taken for filler, so the count is
            // only an upper-bound check and the row's last byte is compared by value below.
            std::size_t written = 32;
            while (written > 0 && dst[written - 1] == 0xA5)
                --written;
            EXPECT_LE(written, c.bytes);
            EXPECT_EQ(dst[c.bytes - 1], std::uint8_t(src[c.pixels - 1] >> 16));  // the last red byte
            EXPECT_EQ(dst[c.bytes], 0xA5);
        }
    }
}

// Every RGB24 routine, including those the table does not hand out here.
class rgb24_routines : public ::testing::TestWithParam<rgb24_variant> {
protected:
    void SetUp() override
    {
        // Skipping in SetUp() also keeps the test body from running, so the tests can call routine
        // without a null check.
        routine = rgb24_routine(GetParam());
        if (routine == nullptr)
            GTEST_SKIP() << "this processor or build lacks the variant";
    }
    row_routine routine = nullptr;
};
std::string variant_name(const ::testing::TestParamInfo<rgb24_variant>& info)
{
    // Indexed by the enumerator's numeric value, so the names have to follow the order of
    // rgb24_variant.
    constexpr const char* names[] = {"plain", "sse2", "ssse3"};
    return names[int(info.param)];
}
INSTANTIATE_TEST_SUITE_P(all, rgb24_routines,
                         ::testing::Values(rgb24_variant::plain, rgb24_variant::sse2, rgb24_variant::ssse3),
                         variant_name);

// Short and odd widths around the 4- and 16-pixel blocks, at every byte
// offset of source and destination: exact bytes, nothing touched around them.
TEST_P(rgb24_routines, every_width_and_alignment_writes_exactly_the_row)
{
    const auto pixels = random_pixels(40, 5);
    // The reference row is built once for all 40 pixels; a row of n pixels must equal its first 3
    // * n bytes.
    std::vector<std::uint8_t> expected;
    for (std::uint32_t p : pixels)
        for (std::uint8_t b : expected_bytes(rgb24_layout, p))
            expected.push_back(b);
    constexpr std::size_t guard = 16;
    for (std::size_t n = 0; n <= pixels.size(); ++n)
        for (std::size_t src_offset = 0; src_offset < 16; ++src_offset)
            for (std::size_t dst_offset = 0; dst_offset < 16; ++dst_offset) {
                // The 16 extra bytes leave room for the largest source offset, 15. Offsets 0 to 15
                // cover each position relative to a 16-byte SSE register.
                std::vector<std::uint8_t> src(16 + 4 * n);
                std::memcpy(src.data() + src_offset, pixels.data(), 4 * n);
                std::vector<std::uint8_t> dst(dst_offset + 3 * n + guard, 0xA5);
                routine(dst.data() + dst_offset, src.data() + src_offset, n);
                const std::vector<std::uint8_t> row(dst.begin() + dst_offset, dst.begin() + dst_offset + 3 * n);
                const std::vector<std::uint8_t> want(expected.begin(), expected.begin() + 3 * n);
                ASSERT_EQ(row, want) << n << " pixels, offsets " << src_offset << "/" << dst_offset;
                for (std::size_t i = 0; i < dst.size(); ++i) {
                    if (i < dst_offset || i >= dst_offset + 3 * n) {
                        ASSERT_EQ(dst[i], 0xA5) << "byte " << i << " touched, " << n << " pixels, offsets "
                                                << src_offset << "/" << dst_offset;
                    }
                }
            }
}

TEST_P(rgb24_routines, matches_the_plain_routine_on_a_frame)
{
    // 512 * 256 is a multiple of 16, so the first length ends on a block boundary; the three extra
    // pixels force a tail after the last full block.
    const auto frame = random_pixels(512 * 256 + 3, 13);
    for (std::size_t n : {std::size_t(512 * 256), std::size_t(512 * 256 + 3)}) {
        // The buffers start with different contents, 0 and 0x5A, so a byte that both routines
        // failed to write would still compare unequal.
        std::vector<std::uint8_t> a(3 * n), b(3 * n, 0x5A);
        rgb24_routine(rgb24_variant::plain)(a.data(), frame.data(), n);
        routine(b.data(), frame.data(), n);
        EXPECT_EQ(a, b) << n << " pixels";
    }
}

TEST(converter_table, simd_rgb24_entry_is_the_fastest_available_routine)
{
    const row_routine ssse3 = rgb24_routine(rgb24_variant::ssse3), sse2 = rgb24_routine(rgb24_variant::sse2);
    // The order of preference is SSSE3, then SSE2, then plain; a null routine means the variant
    // cannot be used here.
    const row_routine best = ssse3 ? ssse3 : sse2 ? sse2 : rgb24_routine(rgb24_variant::plain);
    EXPECT_EQ(converter_table(true)[4].routine, best);
    EXPECT_EQ(converter_table(false)[4].routine, rgb24_routine(rgb24_variant::plain));
}

TEST(image_converter, both_variants_give_the_same_bytes_on_a_frame)
{
    const auto frame = random_pixels(512 * 256 + 3, 11);
    for (std::size_t i = 0; i < std::size(target_layouts); ++i) {
        // Entry i of both tables must describe the same target, since the buffer size for both is
        // taken from the plain entry.
        const auto plain = converter_table(false)[i], simd = converter_table(true)[i];
        const std::size_t bpp = plain.target->bits_per_pixel / 8;
        for (std::size_t n : {std::size_t(512 * 256), std::size_t(512 * 256 + 3)}) {
            std::vector<std::uint8_t> a(n * bpp), b(n * bpp, 0x5A);
            plain.routine(a.data(), frame.data(), n);
            simd.routine(b.data(), frame.data(), n);
            EXPECT_EQ(a, b) << "converter " << i + 1 << ", " << n << " pixels";
        }
    }
}

TEST(find_converter, table_order_and_lookup_by_value)
{
    // Equal bytes in other records still find the table's converters.
    const pixel_layout source_copy = xrgb32_layout;
    for (bool simd : {false, true}) {
        const auto table = converter_table(simd);
        ASSERT_EQ(table.size(), std::size(target_layouts));
        for (std::size_t i = 0; i < table.size(); ++i) {
            EXPECT_TRUE(layouts_equal(table[i].source, &xrgb32_layout));
            EXPECT_TRUE(layouts_equal(table[i].target, target_layouts[i])) << "entry " << i + 1;
            const pixel_layout target_copy = *target_layouts[i];
            // The addresses are compared, so the lookup must return the table's own entry and not
            // an equal copy. The layouts passed in are copies, which a search by pointer would
            // miss.
            EXPECT_EQ(find_converter(&source_copy, &target_copy, simd), &table[i]) << "entry " << i + 1;
        }
        // Conversion goes one way: the tables hold no entry that reads RGB565.
        EXPECT_EQ(find_converter(&rgb565_layout, &xrgb32_layout, simd), nullptr);
        EXPECT_EQ(find_converter(nullptr, &rgb565_layout, simd), nullptr);  // a paletted source
        EXPECT_EQ(find_converter(&xrgb32_layout, nullptr, simd), nullptr);
        // This record equals none of the targets, although it has the same depth as several; the
        // lookup must give null and not settle for a near match.
        const pixel_layout odd{32, 8, 16, 8, 8, 8, 1};
        EXPECT_EQ(find_converter(&xrgb32_layout, &odd, simd), nullptr);
    }
}

TEST(find_converter, selection_switches_the_variant)
{
    // The two-argument lookup follows the latest selection, which is shared state: after this test
    // it stays on the plain table.
    select_converters(true);
    EXPECT_EQ(find_converter(&xrgb32_layout, &rgb565_layout), &converter_table(true)[5]);
    select_converters(false);
    EXPECT_EQ(find_converter(&xrgb32_layout, &rgb565_layout), &converter_table(false)[5]);
}

// A routine that records its calls, to see how convert walks the rows.
struct call {
    std::uint8_t* dst;
    const std::uint8_t* src;
    std::size_t count;
};
// A row routine is a plain function pointer and cannot carry state of its own, so the calls are
// collected in a global. Each case has to clear it before converting.
std::vector<call> calls;
void recording_routine(void* d, const void* s, std::size_t n)
{
    calls.push_back({static_cast<std::uint8_t*>(d), static_cast<const std::uint8_t*>(s), n});
}

TEST(image_converter_convert, one_call_for_gapless_images_else_one_per_row)
{
    const pixel_format rgb565_format{16, 0, &rgb565_layout};
    std::vector<std::uint8_t> src(8 * 4 * 3), dst(10 * 2 * 3 + 64);
    struct case_t {
        const char* what;
        std::int32_t source_stride;
        std::int32_t target_stride;
        std::size_t expected_calls;
    };
    // Rows are 8 pixels wide, so a gapless stride is 8 * 4 = 32 bytes in the source and 8 * 2 = 16
    // in the target. A stride of -16 has no gaps either, but its rows run backwards in memory and
    // cannot be merged into one call.
    const case_t cases[] = {
        {"both gapless", 32, 16, 1},
        {"padded target", 32, 20, 3},
        {"padded source", 36, 16, 3},
        {"upside-down target", 32, -16, 3},
    };
    for (const case_t& c : cases) {
        std::vector<std::uint8_t> s(std::size_t(c.source_stride) * 3);
        image_view source(8, 3, &image32_format, s.data(), c.source_stride);
        // With a negative stride the view starts at the row that lies last in memory: row 0 is at
        // byte 32, row 1 at 16 and row 2 at 0.
        std::uint8_t* target_start = c.target_stride < 0 ? dst.data() + 2 * 16 : dst.data();
        image_view target(8, 3, &rgb565_format, target_start, c.target_stride);
        calls.clear();
        // The recorder converts nothing, so the test sees just the pointers and counts that
        // convert() passes on.
        image_converter{&xrgb32_layout, &rgb565_layout, recording_routine}.convert(source, target);
        ASSERT_EQ(calls.size(), c.expected_calls) << c.what;
        if (c.expected_calls == 1) {
            // The three rows of 8 pixels are treated as a single run of 24.
            EXPECT_EQ(calls[0].count, 24u);
            EXPECT_EQ(calls[0].dst, target.pixels);
            continue;
        }
        for (int y = 0; y < 3; ++y) {
            EXPECT_EQ(calls[y].count, 8u) << c.what;
            EXPECT_EQ(calls[y].dst, target.row(y)) << c.what;
            EXPECT_EQ(calls[y].src, source.row(y)) << c.what;
        }
    }
}

TEST(image_converter_convert, upside_down_rgb24_view_reverses_the_rows)
{
    image32 frame(5, 3);
    // Red holds the row, green the column and blue a value unique to the pixel, 0x80 to 0x8E, so a
    // misplaced pixel can be told from its bytes.
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x)
            frame.putpixel(x, y, make_colour(y, x, 0x80 + y * 5 + x));
    const pixel_format rgb24_format{24, 0, &rgb24_layout};
    std::vector<std::uint8_t> buffer(5 * 3 * 3);
    // A row takes 5 * 3 = 15 bytes. The view starts at byte 30 and steps back by 15, so frame row
    // 0 ends up last in the buffer.
    image_view view(5, 3, &rgb24_format, buffer.data() + 2 * 15, -15);
    find_converter(&xrgb32_layout, &rgb24_layout)->convert(frame, view);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x) {
            // Reads the buffer top down without the view, so the flip is checked against real
            // memory positions: row y is expected at (2 - y) * 15.
            const std::uint8_t* p = buffer.data() + (2 - y) * 15 + x * 3;
            EXPECT_EQ(p[0], 0x80 + y * 5 + x);
            EXPECT_EQ(p[1], x);
            EXPECT_EQ(p[2], y);
        }
}

TEST(image_converter_convert, different_sizes_are_fatal)
{
    // One image differs from a in height alone and the other in width alone, so each dimension has
    // to be checked by itself.
    image32 a(4, 4), b(4, 5), c(5, 4);
    const image_converter* conv = find_converter(&xrgb32_layout, &xrgb32_layout);
    for (image32* other : {&b, &c})
        EXPECT_EQ(testing::catch_fatal([&] { conv->convert(a, *other); }),
                  std::string("different image sizes in image_converter::convert()"));
}

}  // namespace
}  // namespace tarlo
