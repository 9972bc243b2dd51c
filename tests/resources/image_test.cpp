/*
 * Exercises the 8-bit and 32-bit images, their pixel formats, and the palette and colour helpers.
 * Several drawing tests give each destination word a known value, run one operation, and then
 * compare the result with a value worked out from the coordinates, so that a pixel from the wrong
 * place and a stray write both show. Guard words or filler between rows catch writes past the
 * visible width. Refused operations are trapped and compared by message. The tests share no state,
 * as each builds its own images, some of them over local buffers.
 */
#include "resources/image.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "support/fatal_trap.h"

namespace tarlo {
namespace {

// A destination whose every pixel holds its own index, framed by a guard
// column on the right so that writes past the width show up.
struct canvas {
    static constexpr std::uint32_t guard = 0xDEADBEEF;
    // stride_words counts 32-bit words, while image32 takes its stride in bytes, hence the factor
    // of 4 where view is built.
    int w, h, stride_words;
    std::vector<std::uint32_t> memory;
    // Must stay declared after memory: members are initialised in declaration order, and view
    // takes memory.data(). It borrows that buffer, so memory must not be resized afterwards.
    image32 view;

    canvas(int w_, int h_)
        : w(w_), h(h_), stride_words(w_ + 1), memory(std::size_t(h_) * (w_ + 1), guard),
          view(w_, h_, memory.data(), (w_ + 1) * 4)
    {
        // The whole buffer starts out as guard words; this overwrites the visible columns and
        // leaves one guard at the end of each row. The values stay distinct while w is at most
        // 1000.
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                at(x, y) = std::uint32_t(y * 1000 + x);
    }
    std::uint32_t& at(int x, int y) { return memory[std::size_t(y) * stride_words + x]; }
    // A write one column left of a later row also lands on a guard, that of the row above.
    bool guards_intact() const
    {
        for (int y = 0; y < h; ++y)
            if (memory[std::size_t(y) * stride_words + w] != guard)
                return false;
        return true;
    }
};

// Source pixel (x, y) holds 0x10000000 + y * 100 + x.
void fill_source(image32& s)
{
    // The high 0x10000000 keeps source values apart from the canvas's own indexes, and the factor
    // of 100 keeps them distinct for widths up to 100.
    for (int y = 0; y < s.height; ++y)
        for (int x = 0; x < s.width; ++x)
            s.row32(y)[x] = 0x10000000u + std::uint32_t(y * 100 + x);
}

TEST(ImageLayout, BytesPerRowFromBitsPerPixel)
{
    // Widths that do not fill the last byte round up: 9 one-bit pixels need 2 bytes, and 3 need 1.
    const pixel_format one_bit = {1, 1, nullptr};
    struct row_case {
        const pixel_format* format;
        int width;
        int bytes;
    } cases[] = {
        {&image8_format, 3, 3},
        {&one_bit, 3, 1},
        {&one_bit, 9, 2},
        {&image32_format, 3, 12},
        {&image32_format, 512, 2048},
    };
    for (const auto& c : cases) {
        if (c.format == &image32_format) {
            image32 img(c.width, 2);
            EXPECT_EQ(img.bytes_per_row, c.bytes) << c.width;
            EXPECT_EQ(img.owns_pixels, 1);
        } else if (c.format == &image8_format) {
            image8 img(c.width, 2);
            EXPECT_EQ(img.bytes_per_row, c.bytes) << c.width;
        } else {
            // image32 and image8 are built without naming a format, so a local subclass hands the
            // one-bit format straight to the base constructor.
            struct bits_image : image {
                bits_image(int w, const pixel_format* f) : image(w, 1, f) {}
            } img(c.width, c.format);
            EXPECT_EQ(img.bytes_per_row, c.bytes) << c.width;
        }
    }
}

TEST(ImageLayout, ViewsOwnNothingAndReleaseClearsPixels)
{
    // A view without a stride is packed (2 pixels of 4 bytes make 8), and a given stride is kept
    // with its sign. Releasing a view drops the pointer but must not free the pixels, which here
    // live in a local array.
    std::uint32_t buffer[4] = {};
    image32 packed(2, 2, buffer);
    EXPECT_EQ(packed.bytes_per_row, 8);
    EXPECT_EQ(packed.owns_pixels, 0);
    image32 strided(1, 2, buffer, -8);
    EXPECT_EQ(strided.bytes_per_row, -8);
    packed.release();
    EXPECT_EQ(packed.pixels, nullptr);
    EXPECT_EQ(packed.owns_pixels, 0);

    image32 owned(4, 4);
    owned.release();
    EXPECT_EQ(owned.pixels, nullptr);
    EXPECT_EQ(owned.owns_pixels, 0);
}

TEST(ImageLayout, FormatEquality)
{
    // Layouts are compared by value, so a copy at another address still matches. A null layout
    // against a real one counts as different and must not be dereferenced.
    const pixel_layout copy_of_xrgb = xrgb32_layout;
    const pixel_layout other = {32, 8, 0, 8, 8, 8, 16};
    const pixel_format same_by_value = {32, 0, &copy_of_xrgb};
    const pixel_format different_layout = {32, 0, &other};
    const pixel_format paletted8 = {8, 1, nullptr};
    const pixel_format unpaletted8 = {8, 0, nullptr};
    EXPECT_TRUE(formats_equal(&image32_format, &same_by_value));
    EXPECT_FALSE(formats_equal(&image32_format, &different_layout));
    EXPECT_TRUE(formats_equal(&image8_format, &paletted8));
    EXPECT_FALSE(formats_equal(&image8_format, &unpaletted8));
    EXPECT_FALSE(formats_equal(&image8_format, &image32_format));
    EXPECT_FALSE(layouts_equal(&xrgb32_layout, nullptr));
    EXPECT_TRUE(layouts_equal(&xrgb32_layout, &copy_of_xrgb));
}

TEST(ImagePixels, PutpixelStoresInsideAndIgnoresOutside)
{
    // With a stride of 5 words, (4, 0) and (-1, 1) would both hit word 4, the guard of row 0, if
    // the bounds were not checked on each axis.
    const struct {
        int x, y;
        bool inside;
    } cases[] = {{0, 0, true}, {3, 2, true}, {4, 0, false}, {-1, 1, false}, {1, 3, false}, {0, -1, false}};
    for (const auto& p : cases) {
        canvas fresh(4, 3);
        fresh.view.putpixel(p.x, p.y, 0xABCDEF01u);
        int changed = 0;
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 4; ++x)
                changed += fresh.at(x, y) != std::uint32_t(y * 1000 + x);
        EXPECT_EQ(changed, p.inside ? 1 : 0) << p.x << "," << p.y;
        if (p.inside) {
            EXPECT_EQ(fresh.at(p.x, p.y), 0xABCDEF01u);
        }
        EXPECT_TRUE(fresh.guards_intact());
    }

    // An 8-bit store keeps the low byte: 0x1FE becomes 0xFE, at byte 1 * 3 + 2 = 5.
    std::uint8_t bytes[6] = {};
    image8 small(3, 2, bytes);
    small.putpixel(2, 1, 0x1FE);
    small.putpixel(3, 1, 7);
    EXPECT_EQ(bytes[5], 0xFE);
    EXPECT_EQ(bytes[3], 0);

    // The base class's putpixel stores nothing, even for a valid position; storing is left to the
    // typed images.
    struct plain_image : image {
        explicit plain_image(void* p) : image(1, 1, &image8_format, p, 1) {}
    } base(bytes);
    base.putpixel(0, 0, 9);
    EXPECT_EQ(bytes[0], 0);
}

TEST(ImagePixels, ClearFillsWidthOnlyForEveryLength)
{
    // Lengths around the 8-word step and every start alignment of a row.
    for (int w : {1, 7, 8, 9, 15, 16, 17, 40}) {
        for (int offset = 0; offset < 8; ++offset) {
            std::vector<std::uint32_t> memory(std::size_t(3 * (w + 8) + 16), 0x55555555u);
            image32 view(w, 3, memory.data() + offset, (w + 8) * 4);
            view.clear(0x01020304u);
            for (std::size_t i = 0; i < memory.size(); ++i) {
                const long rel = long(i) - offset;
                // rel >= 0 has to be tested too, because C++ division truncates toward zero: rel =
                // -1 gives remainder -1 and quotient 0, which would pass the other two tests. For
                // w = 7 and offset = 2, word 17 gives rel 15, which is row 1, column 0.
                const bool inside = rel >= 0 && rel % (w + 8) < w && rel / (w + 8) < 3;
                ASSERT_EQ(memory[i], inside ? 0x01020304u : 0x55555555u) << "w=" << w << " offset=" << offset << " i=" << i;
            }
        }
    }
}

TEST(ImageBlit, ClipsAgainstEveryEdge)
{
    // In "covers all", a 30x10 source placed at (-5, -2) loses 5 columns and 2 rows, and the
    // remaining 25x8 is cut to the 15x5 target. A size of 0 means that nothing may change.
    struct blit_case {
        const char* what;
        int sw, sh, x, y;
        // Expected copied rectangle: destination origin, source origin, size.
        int dx, dy, sx, sy, w, h;
    } cases[] = {
        {"inside", 3, 2, 1, 1, 1, 1, 0, 0, 3, 2},
        {"left overhang", 20, 2, -10, 0, 0, 0, 10, 0, 10, 2},
        {"right overhang", 20, 1, 5, 2, 5, 2, 0, 0, 10, 1},
        {"top overhang", 2, 5, 3, -3, 3, 0, 0, 3, 2, 2},
        {"bottom overhang", 2, 5, 0, 3, 0, 3, 0, 0, 2, 2},
        {"covers all", 30, 10, -5, -2, 0, 0, 5, 2, 15, 5},
        {"left outside", 4, 4, -4, 0, 0, 0, 0, 0, 0, 0},
        {"right outside", 4, 4, 15, 0, 0, 0, 0, 0, 0, 0},
        {"below", 4, 4, 0, 5, 0, 0, 0, 0, 0, 0},
        {"far away", 4, 4, 2147483600, -2147483600, 0, 0, 0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        canvas dst(15, 5);
        image32 src(c.sw, c.sh);
        fill_source(src);
        dst.view.blit(src, c.x, c.y);
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 15; ++x) {
                const bool copied = x >= c.dx && x < c.dx + c.w && y >= c.dy && y < c.dy + c.h;
                // Undo the placement to find the source pixel: in "left overhang", target (0, 1)
                // must hold source (10, 1), which is 0x10000000 + 110.
                const std::uint32_t want =
                    copied ? 0x10000000u + std::uint32_t((y - c.dy + c.sy) * 100 + (x - c.dx + c.sx))
                           : std::uint32_t(y * 1000 + x);
                ASSERT_EQ(dst.at(x, y), want) << c.what << " at " << x << "," << y;
            }
        EXPECT_TRUE(dst.guards_intact()) << c.what;
    }
}

TEST(ImageBlit, PaletteBlitStoresWholeEntries)
{
    image8 src(3, 2);
    for (int i = 0; i < 256; ++i)
        src.palette[i] = 0xFF000000u | std::uint32_t(i * 0x010101);
    const std::uint8_t idx[2][3] = {{0, 7, 255}, {1, 2, 3}};
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            src.row(y)[x] = idx[y][x];
    // Entry 7 has a zero top byte while the others have 0xFF, so the checks show that the top byte
    // is carried over as stored.
    src.palette[7] = 0x00123456u;

    canvas dst(4, 2);
    // Source row 1 holds indexes 1, 2, 3 and lands on target row 0 from column 2; index 3 falls
    // beyond the width of 4.
    dst.view.blit(src, 2, -1);  // only source row 1, columns 0-1 land
    EXPECT_EQ(dst.at(2, 0), 0xFF010101u);
    EXPECT_EQ(dst.at(3, 0), 0xFF020202u);
    EXPECT_EQ(dst.at(1, 0), 1u);
    EXPECT_EQ(dst.at(2, 1), 1002u);
    EXPECT_TRUE(dst.guards_intact());

    canvas whole(3, 2);
    whole.view.blit(src, 0, 0);
    EXPECT_EQ(whole.at(1, 0), 0x00123456u);
    EXPECT_EQ(whole.at(2, 0), 0xFFFFFFFFu);
}

TEST(ImageCopy, NegativeStrideViewPresentsRowsUpsideDown)
{
    // Three rows of two pixels; the view starts at the last row.
    std::uint32_t buffer[6] = {1, 2, 3, 4, 5, 6};
    image32 flipped(2, 3, buffer + 4, -8);
    image32 out(2, 3);
    out.copy_from(flipped);
    const std::uint32_t want[3][2] = {{5, 6}, {3, 4}, {1, 2}};
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 2; ++x)
            EXPECT_EQ(out.row32(y)[x], want[y][x]);

    // Blits and clears walk the same negative stride.
    canvas src(2, 3);
    // Source rows 0 and 1 go to view rows 1 and 2; source row 2 is clipped at the bottom.
    flipped.blit(src.view, 0, 1);
    EXPECT_EQ(buffer[2], 0u);     // row 1 of the view = memory row 1
    EXPECT_EQ(buffer[0], 1000u);  // row 2 of the view = memory row 0
    EXPECT_EQ(buffer[4], 5u);
}

TEST(ImageCopy, CopiesRowBytesOnlyAndRefusesMismatches)
{
    // The strides differ (5 and 6) and both exceed the width of 3. Source row 1 starts at byte 5,
    // value 6; the padding values 4 and 5 must not travel, and the 0xEE padding must survive.
    std::uint8_t src_mem[2 * 5], dst_mem[2 * 6];
    for (int i = 0; i < 10; ++i)
        src_mem[i] = std::uint8_t(i + 1);
    std::fill(std::begin(dst_mem), std::end(dst_mem), 0xEE);
    image8 src(3, 2, src_mem, 5);
    image8 dst(3, 2, dst_mem, 6);
    dst.copy_from(src);
    const std::uint8_t want[12] = {1, 2, 3, 0xEE, 0xEE, 0xEE, 6, 7, 8, 0xEE, 0xEE, 0xEE};
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(dst_mem[i], want[i]) << i;

    image8 wrong_size(3, 3);
    // Same size as dst, so it is the format that gets refused.
    image32 wrong_format(3, 2);
    EXPECT_EQ(testing::catch_fatal([&] { dst.copy_from(wrong_size); }), "images must have same size!");
    EXPECT_EQ(testing::catch_fatal([&] { dst.copy_from(wrong_format); }), "images must have same image format!");
}

TEST(Palette, GradientValues)
{
    palette grey;
    grey.gradient(0, 0, 0, 255, 255, 255, 0, 256);
    for (int i = 0; i < 256; ++i) {
        // Each step adds i/count of the difference, plus 0.5 for rounding, so the end colour
        // itself is not reached: entry 255 is 254.504, cut to 254.
        const std::uint32_t v = std::uint32_t(0.5 + i * 255.0 / 256.0);
        ASSERT_EQ(grey[i], make_colour(v, v, v)) << i;
    }
    EXPECT_EQ(grey[255], 0x00FEFEFEu);

    palette part;
    part[9] = 0x11111111u;
    part[14] = 0x22222222u;
    part.gradient(255, 160, 0, 255, 220, 10, 10, 4);
    // Over 4 entries green rises by 15 each and blue by 2.5, so blue runs 0, 2.5, 5, 7.5 and
    // rounds to 0, 3, 5, 8.
    const std::uint32_t want[4] = {make_colour(255, 160, 0), make_colour(255, 175, 3), make_colour(255, 190, 5),
                                   make_colour(255, 205, 8)};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(part[10 + i], want[i]) << i;
    EXPECT_EQ(part[9], 0x11111111u);  // neighbours untouched
    EXPECT_EQ(part[14], 0x22222222u);

    palette down;
    down.gradient(200, 100, 50, 0, 0, 0, 0, 2);
    EXPECT_EQ(down[0], make_colour(200, 100, 50));
    EXPECT_EQ(down[1], make_colour(100, 50, 25));
}

TEST(Palette, ScaleSaturatesAndKeepsTopByte)
{
    palette p;
    p[0] = 0xAAC86414u;  // 200, 100, 20
    p[1] = 0x00FFFFFFu;
    p[2] = 0x00030201u;
    p.scale(1.5f);
    EXPECT_EQ(p[0], 0xAAFF961Eu);
    EXPECT_EQ(p[1], 0x00FFFFFFu);
    EXPECT_EQ(p[2], 0x00040301u);  // 4.5, 3.0, 1.5 truncated
    // Works on the stored, already clamped values: red 200 became 255 and now gives 102, not the
    // 120 that an unclamped 300 would give.
    p.scale(0.4f);
    EXPECT_EQ(p[0], 0xAA663C0Cu);  // 102, 60, 12
}

TEST(Colour, ComponentsAndFloats)
{
    EXPECT_EQ(make_colour(0x12, 0x34, 0x56), 0x00123456u);
    // The floats keep the 0 to 255 scale, and the way back truncates instead of rounding.
    const colour_floats f = colour_to_floats(0x00FF8001u);
    EXPECT_EQ(f.r, 255.0f);
    EXPECT_EQ(f.g, 128.0f);
    EXPECT_EQ(f.b, 1.0f);
    EXPECT_EQ(floats_to_colour({10.9f, 0.2f, 254.99f}), make_colour(10, 0, 254));
}

}  // namespace
}  // namespace tarlo
