// Anti-aliased glow lines: two-pixel-wide lines that add light to (or take
// light from) an image32 with per-channel saturation, used for wire-frames.
//
// For every step along the major axis the two pixels straddling the exact
// line position get the line colour in proportion to their closeness: the
// pixel one minor step away gets entry i of `line_colour_table`, the pixel on
// the line entry 255 - i, i being the top 8 bits of the position's fraction.
//
// Set the colour with `set_line_colour` and the mode by assigning
// `line_pixel_op` (`line_add`, the initial value, or `line_sub`); both keep
// their values until changed, so every user sets them before drawing.
// Main thread only: the stepping state lives in globals.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "resources/image.h"

namespace tarlo {

// Entry i: the colour at intensity i, trunc(i * factor) per channel clamped to
// 0-255, ANDed with 0x00FEFEFF. The cleared low bits of red and green take
// the carry of the channel below, which the saturating add turns into a mask.
// The 1024-byte alignment lets an entry's address come from putting the
// intensity into the low byte of the table address / 4.
alignas(1024) extern std::array<std::uint32_t, 256> line_colour_table;

// Channel factors: 1.0 gives 255 at intensity 255, 0.25 gives at most 63.
void set_line_colour(float r, float g, float b);

// The pair routines' per-pixel rules, shared with other additive glows.
// Carries out of blue, green and red land in bits 8, 16 and 24 (the entry's
// cleared low bits keep them apart); q - (q >> 7) turns each into a 0xFE
// mask over the channel that overflowed or borrowed.
constexpr std::uint32_t line_add_pixel(std::uint32_t pixel, std::uint32_t entry)
{
    const std::uint32_t s = (pixel & 0x00FEFEFFu) + entry;
    const std::uint32_t q = s & 0x01010100u;
    return s | (q - (q >> 7));
}
constexpr std::uint32_t line_sub_pixel(std::uint32_t pixel, std::uint32_t entry)
{
    const std::uint32_t s = (pixel & 0x00FEFEFFu) - entry;
    const std::uint32_t q = s & 0x01010100u;
    return s & ~(q - (q >> 7));
}

// Stepping state shared by `draw_aa_line` and the pixel-pair routines.
struct line_stepping {
    std::ptrdiff_t major_step = 4;  // bytes: +-4 or +-bytes per row
    std::ptrdiff_t minor_step = 0;  // bytes
    std::uint32_t fraction_step = 0;
    std::uint32_t accumulator = 0;
};
extern line_stepping line_steps;

// Draws count + 1 pixel pairs from address with the starting fraction,
// stepping by `line_steps`; address must point at a pixel of the target.
using line_pair_op = void (*)(std::uint8_t* address, std::uint32_t fraction, int count);

// Saturating add: (pixel AND 0x00FEFEFF) + entry, overflowed channels forced
// to their maximum (0xFE or 0xFF by their lowest bit).
void line_add(std::uint8_t* address, std::uint32_t fraction, int count);
// Subtract: (pixel AND 0x00FEFEFF) - entry, channels that borrowed cleared.
void line_sub(std::uint8_t* address, std::uint32_t fraction, int count);

extern line_pair_op line_pixel_op;

// Draws the line from (x0, y0) to (x1, y1) (pixels, centres at integers),
// clipped to 1 <= x <= width - 2, 1 <= y <= height - 2 so both pixels of every
// pair lie inside. Lines with a non-finite coordinate, single points and
// targets smaller than 3x3 draw nothing.
void draw_aa_line(float x0, float y0, float x1, float y1, image32& target);

}  // namespace tarlo
