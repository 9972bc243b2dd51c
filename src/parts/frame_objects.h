// The frame objects every part shares, created once by the start-up sequence
// and alive until the process ends (not owned by the parts).
//
// `frame_image`: the 512x256 picture each part draws its frame into and
// returns from `render`; `work_image`: a second 512x256 picture, scratch for
// the parts; `frame_output`: a render target over `frame_image`;
// `info_font`: the small font of the countdown and the overlay; `has_mmx`:
// 1 when the SIMD variants of the pixel routines are in use.
#pragma once

#include <cstdint>

namespace tarlo {

class image32;
class image32_output;
class bitmap_font;

inline constexpr int frame_width = 512;
inline constexpr int frame_height = 256;

extern image32* frame_image;
extern image32* work_image;
extern image32_output* frame_output;
extern bitmap_font* info_font;
extern std::uint8_t has_mmx;

// The character set of "infofont.png", in the picture's order (0 twice).
inline constexpr const char info_font_charset[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz!/,.01234567890()[]";

}  // namespace tarlo
