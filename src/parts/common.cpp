/*
 * Small calculations shared by effects: band levels, tile positions, camera directions and resting
 * mesh shapes. The functions keep no state between calls and hand their results back to the
 * caller, or write them into the caller's span.
 */
#include "parts/common.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <utility>

#include "core/fatal.h"

namespace tarlo {

double band_wave_sum(const band_waves& waves, int i)
{
    const auto& f = waves.frequency;
    const auto& p = waves.phase;
    const double x = i;
    return std::sin(f[0] * x + p[0]) + std::cos(f[1] * x + p[1]) + std::cos(f[2] * x + p[2]) +
           std::sin(f[3] * x + p[3]) + std::sin(f[4] * x + p[4]);
}

int band_level(const band_waves& waves, double base, double amplitude, int i)
{
    // With base 0.5, amplitude 0.1 and a wave sum of 2, w is 0.7 and the level 178.
    const double w = base + amplitude * band_wave_sum(waves, i);
    // Clamp before converting: far outside the range the cast would be undefined.
    const double v = std::clamp(255.0 * w, 0.0, 255.0);
    return static_cast<int>(v);
}

void band_levels(const band_waves& waves, double base, double amplitude,
                 std::span<std::uint8_t> levels)
{
    for (std::size_t i = 0; i < levels.size(); ++i)
        levels[i] = static_cast<std::uint8_t>(band_level(waves, base, amplitude, static_cast<int>(i)));
}

int first_tile_x(int offset, int tile_width)
{
    const int w = tile_width <= 1 ? 1 : tile_width;
    int x = offset % w;  // C++ remainder keeps the sign of the offset
    // Offset 30 and width 100 go from 30 through -70 to -170, where the tile ends at or before
    // column 0; the next tile, at -70, covers that column.
    while (x + w > 0)
        x -= w;
    return x;
}

std::unique_ptr<gradient32_material> make_gradient_material(const palette& colours, const char* name)
{
    auto* m = new (std::nothrow) gradient32_material(colours.entry, name);
    check_alloc(m);
    return std::unique_ptr<gradient32_material>(m);
}

matrix active_view(tarlo::scene& s, float t)
{
    camera* c = s.active_camera();
    if (!c)
        fatal("Active camera not defined");
    return c->view_matrix(t);
}

_3dvect viewing_direction(const matrix& view)
{
    // A transpose undoes a rotation only if the columns have unit length, so any scale is divided
    // out first.
    return transform(_3dvect{0, 0, 1}, transpose3(normalize_columns(view)));
}

std::vector<rest_position> capture_rest_positions(const object& o)
{
    std::vector<rest_position> rest;
    rest.reserve(o.vertices().size());
    for (const vertex& v : o.vertices()) {
        const _3dvect p = v.position;
        // The length is taken once here, sparing deforming code a square root per vertex and
        // frame.
        const float len = length(p);
        // A vertex at the origin has no direction; 0 keeps it there.
        rest.push_back({p.x, p.y, p.z, len, len > 0 ? 1.0f / len : 0.0f});
    }
    return rest;
}

rest_positions capture_rest_positions(const scene& s)
{
    rest_positions rest;
    rest.reserve(s.objects().size());
    for (const auto& o : s.objects())
        rest.push_back(capture_rest_positions(std::as_const(*o)));
    return rest;
}

}  // namespace tarlo
