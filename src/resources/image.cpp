/*
 * Implements pixel storage for true-colour and paletted images, with row-wise copying, filling and
 * clipped blitting. The constructors either allocate a block or borrow one, and owns_pixels tells
 * release which case applies. Whole-image operations go through row(), so padded and
 * upward-running strides work alike. Both blits pass their placement to clip and then handle the
 * surviving rectangle row by row.
 */
#include "resources/image.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "resources/blend.h"
#include "core/fatal.h"

namespace tarlo {

const pixel_format image32_format = {32, 0, &xrgb32_layout};
const pixel_format image8_format = {8, 1, nullptr};

bool formats_equal(const pixel_format* a, const pixel_format* b)
{
    // The same record needs no comparison by value.
    if (a == b)
        return true;
    if (a->bits_per_pixel != b->bits_per_pixel || a->paletted != b->paletted)
        return false;
    if (a->layout == nullptr && b->layout == nullptr)
        return true;
    return a->layout != nullptr && layouts_equal(a->layout, b->layout);
}

void palette::gradient(float r0, float g0, float b0, float r1, float g1, float b1, int first, int count)
{
    // Dividing by count rather than count - 1 leaves the end colour out: 0 to 100 over 4 entries
    // steps by 25 and stores 0, 25, 50, 75.
    const float dr = (r1 - r0) / float(count);
    const float dg = (g1 - g0) / float(count);
    const float db = (b1 - b0) / float(count);
    // The +0.5 start makes truncation round each running value to nearest.
    float r = r0 + 0.5f, g = g0 + 0.5f, b = b0 + 0.5f;
    for (int i = 0; i < count; ++i) {
        entry[first + i] = make_colour(std::uint32_t(r), std::uint32_t(g), std::uint32_t(b));
        r += dr;
        g += dg;
        b += db;
    }
}

void palette::scale(float factor)
{
    for (std::uint32_t& e : entry) {
        std::uint32_t out = e & 0xFF000000u;
        for (int shift = 0; shift <= 16; shift += 8) {
            // Clamping keeps a channel from spilling into its neighbour when shifted back: 200 *
            // 1.5 is 300 and becomes 255, while 100 * 1.5 stays 150.
            const float v = float((e >> shift) & 0xFF) * factor;
            const std::uint32_t c = v >= 255.0f ? 255u : v <= 0.0f ? 0u : std::uint32_t(v);
            out |= c << shift;
        }
        e = out;
    }
}

void fill_row32(std::uint32_t* dst, std::uint32_t value, int n)
{
    // Single stores bring dst to a 32-byte boundary, or use up n first. Starting 8 bytes past a
    // boundary with n = 20, this writes 6 pixels, the block loop 8 and the tail 6.
    while (n > 0 && (reinterpret_cast<std::uintptr_t>(dst) & 31) != 0) {
        *dst++ = value;
        --n;
    }
    // Whole cache lines; hint the next line in while this one is written.
    while (n >= 8) {
        __builtin_prefetch(dst + 8, 1);
        dst[0] = value;
        dst[1] = value;
        dst[2] = value;
        dst[3] = value;
        dst[4] = value;
        dst[5] = value;
        dst[6] = value;
        dst[7] = value;
        dst += 8;
        n -= 8;
    }
    while (n > 0) {
        *dst++ = value;
        --n;
    }
}

void lookup_row8(std::uint32_t* dst, const std::uint8_t* src, const std::uint32_t* table, int n)
{
    for (int i = 0; i < n; ++i)
        dst[i] = table[src[i]];
}

std::int32_t image::packed_bytes_per_row(int width, const pixel_format* format)
{
    // Computed in 64 bits and rounded up to whole bytes. A width of 600000000 at 32 bits needs
    // 2400000000 bytes, too many for the 32-bit stride, and is handled like a failed allocation.
    const std::int64_t bytes = (std::int64_t(width) * format->bits_per_pixel + 7) / 8;
    if (bytes > INT32_MAX)
        check_alloc(nullptr);
    return std::int32_t(bytes);
}

image::image(int w, int h, const pixel_format* f)
    : width(w), height(h), bytes_per_row(packed_bytes_per_row(w, f)), format(f), pixels(nullptr), owns_pixels(1)
{
    // Negative sizes count as 0; converted straight to size_t they would become enormous.
    const std::size_t size = std::size_t(std::max(h, 0)) * std::size_t(std::max(bytes_per_row, 0));
    // An empty image still gets a real block so that release() stays uniform.
    pixels = static_cast<std::uint8_t*>(std::malloc(std::max<std::size_t>(size, 1)));
    check_alloc(pixels);
}

image::image(int w, int h, const pixel_format* f, void* p, std::int32_t stride)
    : width(w), height(h), bytes_per_row(stride), format(f), pixels(static_cast<std::uint8_t*>(p)), owns_pixels(0)
{
}

image::~image()
{
    // Calls this class's release: a derived part is already gone here.
    image::release();
}

void image::release()
{
    // Clearing the flag and pointer afterwards makes a second call harmless, such as the
    // destructor's after an explicit release. A view skips the free.
    if (owns_pixels)
        std::free(pixels);
    pixels = nullptr;
    owns_pixels = 0;
}

void image::putpixel(int, int, std::uint32_t) {}

bool image::same_size(const image& other) const
{
    return width == other.width && height == other.height;
}

void image::copy_from(const image& source)
{
    // Both checks must precede the copy, since the loop uses this image's height and row length
    // for the source as well.
    if (!same_size(source))
        fatal("images must have same size!");
    if (!formats_equal(format, source.format))
        fatal("images must have same image format!");
    const std::size_t n = row_bytes();
    // Strides may differ because only pixel bytes are copied, not padding. memmove allows a source
    // row to overlap its own destination row.
    for (int y = 0; y < height; ++y)
        std::memmove(row(y), source.row(y), n);
}

image32::image32(int w, int h) : image(w, h, &image32_format) {}
image32::image32(int w, int h, void* p) : image(w, h, &image32_format, p, packed_bytes_per_row(w, &image32_format)) {}
image32::image32(int w, int h, void* p, std::int32_t stride) : image(w, h, &image32_format, p, stride) {}

void image32::putpixel(int x, int y, std::uint32_t value)
{
    if (x >= 0 && x < width && y >= 0 && y < height)
        row32(y)[x] = value;
}

void image32::clear(std::uint32_t colour)
{
    // Going row by row keeps the fill out of padding that may belong to a larger picture.
    for (int y = 0; y < height; ++y)
        fill_row32(row32(y), colour, width);
}

clip_rect clip(int w, int h, int x, int y, int dw, int dh)
{
    // A negative placement skips that many source pixels and starts at destination 0. Width 10 at
    // x = -3 in a 100-wide target gives src_x 3, dst_x 0 and w 7; at x = 95 it gives w 5.
    clip_rect r{0, 0, x, y, 0, 0};
    if (x < 0) {
        r.src_x = -x;
        r.dst_x = 0;
    }
    if (y < 0) {
        r.src_y = -y;
        r.dst_y = 0;
    }
    // 64-bit sums: placements near the int limits must not wrap into view.
    r.w = int(std::min<std::int64_t>(std::int64_t(x) + w, dw) - r.dst_x);
    r.h = int(std::min<std::int64_t>(std::int64_t(y) + h, dh) - r.dst_y);
    // A source wholly outside yields a zero or negative extent, for example 100 - 120 = -20, which
    // callers must test with empty().
    return r;
}

void image32::blit(const image32& source, int x, int y)
{
    const clip_rect r = clip(source.width, source.height, x, y, width, height);
    // This has to come before the copy: a negative width cast to size_t would be a huge length.
    if (r.empty())
        return;
    for (int j = 0; j < r.h; ++j)
        std::memmove(row32(r.dst_y + j) + r.dst_x, source.row32(r.src_y + j) + r.src_x,
                     std::size_t(r.w) * 4);
}

void image32::blit(const image8& source, int x, int y)
{
    const clip_rect r = clip(source.width, source.height, x, y, width, height);
    if (r.empty())
        return;
    // Source rows advance by bytes and destination rows by 32-bit words; the palette entries serve
    // as the lookup table that widens one into the other.
    for (int j = 0; j < r.h; ++j)
        row_ops.row_copy_lut(row32(r.dst_y + j) + r.dst_x, source.row(r.src_y + j) + r.src_x, source.palette.entry,
                             r.w);
}

image8::image8(int w, int h) : image(w, h, &image8_format) {}
image8::image8(int w, int h, void* p) : image(w, h, &image8_format, p, packed_bytes_per_row(w, &image8_format)) {}
image8::image8(int w, int h, void* p, std::int32_t stride) : image(w, h, &image8_format, p, stride) {}

void image8::putpixel(int x, int y, std::uint32_t index)
{
    // Positions outside the image are ignored. The index keeps its low 8 bits, so 256 is stored as
    // 0.
    if (x >= 0 && x < width && y >= 0 && y < height)
        row(y)[x] = std::uint8_t(index);
}

}  // namespace tarlo
