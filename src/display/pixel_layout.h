// The display's pixel layouts.
//
// `pixel_layout` itself, `layouts_equal` and `xrgb32_layout` (the layout of
// every image32) come with the image classes; this adds the six other layouts
// a display may use and the channel masks derived from a layout.
#pragma once

#include <cstdint>

#include "resources/image.h"

namespace tarlo {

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
