// Pictures in memory: pixel formats, the `image` base, `image32` (true
// colour) and `image8` (paletted), and the 256-entry `palette`.
//
// An image either owns its pixel memory (the (width, height) constructors) or
// is a view onto memory that belongs to someone else (the constructors taking
// a pixel pointer). A view never frees what it looks at and must not outlive
// it. `bytes_per_row` is the distance between the starts of two rows and may
// exceed a row (a sub-rectangle) or be negative (rows run upward in memory).
//
// image32 pixels are 32-bit words 0xTTRRGGBB: blue in the lowest byte, the
// top byte a transparency (0 opaque, 255 fully transparent). image8 pixels are
// indices into its palette, whose entries are 0x00RRGGBB.
//
// Pixel formats are shared immutable records; images point to them and never
// own them. Layouts (platform/pixel_layout.h) and formats compare by value.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/pixel_layout.h"

namespace tarlo {

struct pixel_format {
    std::int32_t bits_per_pixel;
    std::uint8_t paletted;
    const pixel_layout* layout;  // null for paletted formats
};

// Equal bits per pixel and paletted flag, and equal layouts (both absent, or
// equal by value).
bool formats_equal(const pixel_format* a, const pixel_format* b);

extern const pixel_format image32_format;  // 32 bits, XRGB32
extern const pixel_format image8_format;   // 8 bits, paletted

// Colour words 0x00RRGGBB and their float triples (components 0-255).
constexpr std::uint32_t make_colour(std::uint32_t r, std::uint32_t g, std::uint32_t b)
{
    return (r << 16) + (g << 8) + b;
}
struct colour_floats {
    float r, g, b;
};
constexpr colour_floats colour_to_floats(std::uint32_t colour)
{
    return {float((colour >> 16) & 0xFF), float((colour >> 8) & 0xFF), float(colour & 0xFF)};
}
// Truncates each component toward zero; components must lie in 0-255.
constexpr std::uint32_t floats_to_colour(colour_floats c)
{
    return make_colour(std::uint32_t(c.r), std::uint32_t(c.g), std::uint32_t(c.b));
}

// 256 colour entries 0x00RRGGBB; starts all black.
struct palette {
    std::uint32_t entry[256] = {};

    std::uint32_t& operator[](int i) { return entry[i]; }
    const std::uint32_t& operator[](int i) const { return entry[i]; }

    // Entries first .. first + count - 1 run from (r0, g0, b0) toward
    // (r1, g1, b1) (floats on the 0-255 scale); entry first + i holds
    // trunc(c0 + 0.5 + i * (c1 - c0) / count), so the end colour itself is
    // never written. Top bytes become 0. first + count must not exceed 256.
    void gradient(float r0, float g0, float b0, float r1, float g1, float b1, int first, int count);
    // Each colour byte of every entry becomes min(255, trunc(byte * factor));
    // top bytes are kept.
    void scale(float factor);
};

class image {
public:
    std::int32_t width;
    std::int32_t height;
    std::int32_t bytes_per_row;
    const pixel_format* format;
    std::uint8_t* pixels;       // first byte of row 0
    std::int32_t owns_pixels;   // 1: allocated here and freed by release()

    image(const image&) = delete;
    image& operator=(const image&) = delete;

    virtual ~image();
    // Frees owned pixel memory; in every case leaves pixels null and
    // owns_pixels 0.
    virtual void release();
    // Stores one pixel when 0 <= x < width and 0 <= y < height; the base
    // version does nothing.
    virtual void putpixel(int x, int y, std::uint32_t value);

    bool same_size(const image& other) const;
    // Copies every row from a source of the same size and format (fatal
    // otherwise); each image walks its own stride.
    void copy_from(const image& source);

    std::uint8_t* row(int y) const { return pixels + std::ptrdiff_t(y) * bytes_per_row; }
    // Bytes of pixel data in one row (without stride padding).
    std::size_t row_bytes() const { return std::size_t(format->bits_per_pixel) * std::size_t(width) / 8; }

protected:
    // Owning: allocates height * bytes_per_row uninitialised bytes.
    image(int width, int height, const pixel_format* format);
    // View with the given stride.
    image(int width, int height, const pixel_format* format, void* pixels, std::int32_t bytes_per_row);

    static std::int32_t packed_bytes_per_row(int width, const pixel_format* format);
};

// The part of a w x h source placed at (x, y) that falls inside a dw x dh
// destination: the blit clipping rule shared by every clipped 2D draw.
struct clip_rect {
    int src_x, src_y, dst_x, dst_y, w, h;
    bool empty() const { return w <= 0 || h <= 0; }
};
clip_rect clip(int w, int h, int x, int y, int dw, int dh);

class image8;

class image32 : public image {
public:
    image32(int width, int height);
    image32(int width, int height, void* pixels);
    image32(int width, int height, void* pixels, std::int32_t bytes_per_row);

    void putpixel(int x, int y, std::uint32_t value) override;

    std::uint32_t* row32(int y) const { return reinterpret_cast<std::uint32_t*>(row(y)); }

    // Fills width pixels of every row; padding beyond the width is untouched.
    void clear(std::uint32_t colour);
    // Copies source with its top-left pixel at (x, y), clipped to this image.
    void blit(const image32& source, int x, int y);
    // The same clipping; each pixel becomes the source palette entry of its
    // index (top byte 0).
    void blit(const image8& source, int x, int y);
};

class image8 : public image {
public:
    tarlo::palette palette;

    image8(int width, int height);
    image8(int width, int height, void* pixels);
    image8(int width, int height, void* pixels, std::int32_t bytes_per_row);

    void putpixel(int x, int y, std::uint32_t index) override;
};

// Row routines of the whole-image operations.
// Stores n copies of value from dst on.
void fill_row32(std::uint32_t* dst, std::uint32_t value, int n);
// dst[i] = table[src[i]] for n pixels: the plain form of row_ops.row_copy_lut
// (resources/blend.h), which image32::blit of an image8 goes through.
void lookup_row8(std::uint32_t* dst, const std::uint8_t* src, const std::uint32_t* table, int n);

}  // namespace tarlo
