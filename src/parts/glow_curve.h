// Glowing spline curves: closed Catmull-Rom loops through screen points,
// drawn as dense chains of additive light dots spread over 2x2 pixels.
//
// Each dot's four intensities come from two byte tables in a log domain:
// glow_exp_table[glow_log_table[256 u] + glow_log_table[256 v] + L] is about
// 0.0512 * contrast * u * v * 200^(L / 64), so a dot needs no multiply.
// Intensity e adds glow_colour_table[e] with the glow lines' saturating add.
//
// Call `init_glow` once before drawing and fill `glow_colour_table` (clear
// the lowest bit of every channel: AND 0x00FEFEFE). Main thread only.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "resources/image.h"

namespace tarlo {

// A curve point: screen position in pixels and brightness in log units
// (64 units multiply the brightness by 200).
struct glow_point {
    float x;
    float y;
    std::int32_t level;
};
static_assert(sizeof(glow_point) == 12);

// Entry i: 0 for i / 256 <= 0.005, else floor(64 * (1 - ln(i/256) / ln 0.005)),
// rising from 5 at i = 2 to 63 at i = 255.
extern std::array<std::uint8_t, 256> glow_log_table;
// Entry j: min(255, floor(2048 * contrast * 0.005^(4 - j / 64))).
extern std::array<std::uint8_t, 256> glow_exp_table;
// The colour of each intensity, 0x00RRGGBB with every low bit cleared.
extern std::array<std::uint32_t, 256> glow_colour_table;

// One subdivision of a segment into n Hermite steps.
struct glow_step_level {
    int steps;         // n = 4 * 2^k
    int step_unit;     // 65536 / n
    int density;       // glow_log_table[min(255, 256 / n)]: finer steps, fainter dots
    // 256 * (h00, h10, h01, h11) at t = j / n for j = 0 .. n.
    std::vector<std::array<float, 4>> basis;
};
extern std::array<glow_step_level, 8> glow_step_levels;

// Builds both byte tables for the contrast (the show passes 2.0) and the
// eight step levels.
void init_glow(float contrast);

// Draws the closed curve P0 -> P1 -> ... -> P(n-1) -> P0. The dot routine
// walks rows with the frame image's fixed stride: the target must be 512
// pixels wide with 2048 bytes per row (anything else is fatal). Dots outside
// the target are dropped. Levels whose index sums leave the tables' range
// are held at the first or last entry.
void draw_glow_curve_closed(image32& target, std::span<const glow_point> points);

}  // namespace tarlo
