// The pixel layouts of images and displays.
//
// `pixel_layout` describes where the channels lie in a pixel; layouts compare
// by value. `xrgb32_layout` is the layout of every image32; the six others
// are the ones a display may use besides it.
#pragma once

#include <cstdint>

namespace tarlo {

// Channel layout of a pixel, 7 bytes in this order (sizes and shifts in bits;
// a channel occupies bits shift .. shift + size - 1, bit 0 least significant).
struct pixel_layout {
    std::uint8_t bits_per_pixel;
    std::uint8_t red_size;
    std::uint8_t red_shift;
    std::uint8_t green_size;
    std::uint8_t green_shift;
    std::uint8_t blue_size;
    std::uint8_t blue_shift;
};
static_assert(sizeof(pixel_layout) == 7);

// False when b is null; true when a and b are the same record or all 7 bytes
// match.
bool layouts_equal(const pixel_layout* a, const pixel_layout* b);

// 32-bit XRGB: red 8 bits at shift 16, green 8 at 8, blue 8 at 0 (the top
// byte is no channel). The layout of every image32.
extern const pixel_layout xrgb32_layout;

inline constexpr pixel_layout xbgr32_layout{32, 8, 0, 8, 8, 8, 16};    // 0x00BBGGRR
inline constexpr pixel_layout rgbx32_layout{32, 8, 24, 8, 16, 8, 8};   // 0xRRGGBB00
inline constexpr pixel_layout bgrx32_layout{32, 8, 8, 8, 16, 8, 24};   // 0xBBGGRR00
inline constexpr pixel_layout rgb24_layout{24, 8, 16, 8, 8, 8, 0};     // bytes B, G, R
inline constexpr pixel_layout rgb565_layout{16, 5, 11, 6, 5, 5, 0};    // rrrrrggggggbbbbb
inline constexpr pixel_layout xrgb1555_layout{16, 5, 10, 5, 5, 5, 0};  // 0rrrrrgggggbbbbb

// The bits of one channel within a pixel value, e.g. 0xFF0000 for the red of
// XRGB32: all ones shifted right by (32 - size), then left by shift.
constexpr std::uint32_t channel_mask(std::uint8_t size, std::uint8_t shift)
{
    if (size == 0)
        return 0;
    return (0xFFFFFFFFu >> (32 - size)) << shift;
}

}  // namespace tarlo
