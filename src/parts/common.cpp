#include "parts/common.h"

#include <algorithm>
#include <cmath>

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
    while (x + w > 0)
        x -= w;
    return x;
}

_3dvect viewing_direction(const matrix& view)
{
    return transform(_3dvect{0, 0, 1}, transpose3(normalize_columns(view)));
}

}  // namespace tarlo
