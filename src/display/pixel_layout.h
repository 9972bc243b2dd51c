// Pixel layouts: where the red, green and blue channels sit in a pixel value.
//
// A layout is a plain 7-byte record (bits per pixel, then size and shift of
// red, green and blue, in bits; bit 0 is the least significant bit of the
// pixel value). Layouts are compared by value, never by address alone: two
// different records with the same bytes describe the same layout.
#pragma once

#include <cstdint>

namespace tarlo {

struct pixel_layout {
    std::uint8_t bits;
    std::uint8_t red_size;
    std::uint8_t red_shift;
    std::uint8_t green_size;
    std::uint8_t green_shift;
    std::uint8_t blue_size;
    std::uint8_t blue_shift;

    friend constexpr bool operator==(const pixel_layout&, const pixel_layout&) = default;
};
static_assert(sizeof(pixel_layout) == 7);

// The layouts the display may use. XRGB32 is the layout of every image32; its
// top byte (transparency there) is no channel of the layout.
inline constexpr pixel_layout layout_xrgb32{32, 8, 16, 8, 8, 8, 0};    // 0xTTRRGGBB
inline constexpr pixel_layout layout_xbgr32{32, 8, 0, 8, 8, 8, 16};    // 0x00BBGGRR
inline constexpr pixel_layout layout_rgbx32{32, 8, 24, 8, 16, 8, 8};   // 0xRRGGBB00
inline constexpr pixel_layout layout_bgrx32{32, 8, 8, 8, 16, 8, 24};   // 0xBBGGRR00
inline constexpr pixel_layout layout_rgb24{24, 8, 16, 8, 8, 8, 0};     // bytes B, G, R
inline constexpr pixel_layout layout_rgb565{16, 5, 11, 6, 5, 5, 0};    // rrrrrggggggbbbbb
inline constexpr pixel_layout layout_xrgb1555{16, 5, 10, 5, 5, 5, 0};  // 0rrrrrgggggbbbbb

// False when b is null (or a is), true for the same record, otherwise true
// exactly when all seven bytes are equal.
constexpr bool layouts_equal(const pixel_layout* a, const pixel_layout* b)
{
    if (b == nullptr || a == nullptr)
        return false;
    return a == b || *a == *b;
}

// The channel's bits within a pixel value of the layout, e.g. 0xFF0000 for
// the red of XRGB32.
constexpr std::uint32_t channel_mask(std::uint8_t size, std::uint8_t shift)
{
    if (size == 0)
        return 0;
    return (0xFFFFFFFFu >> (32 - size)) << shift;
}

}  // namespace tarlo
