#include "parts/hive.h"

#include "parts/common.h"
#include "resources/image.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tarlo {

void hive_flight::start(double t)
{
    start_time = last_time = t;
    pulse_time = float(t);
    pulse_amount = 0;
    pulse_rate = 0;
    angle = 0;
    spin_rate = 0.182;
    distance = 0;
    speed = 82.0;
    braking = false;
    brake_time = t;
    ending = false;
    end_time = t;
    beats = 0;
}

void hive_flight::sync(std::uint32_t position, double t)
{
    switch (position) {
    case 0x0B10:
    case 0x0B20:
        pulse_amount = 0.3f;
        pulse_rate = 7.0f;
        pulse_time = float(t);
        break;
    case 0x0C00: spin_rate = -0.482; break;
    case 0x0C08: spin_rate = 0.282; break;
    case 0x0C10: spin_rate = -0.282; break;
    case 0x0C18:
        spin_rate = -0.282;
        braking = true;
        brake_time = t;
        ending = true;
        end_time = t;
        break;
    default: break;
    }
    if ((position & 0xFF) % 4 == 2)
        ++beats;
}

double hive_flight::velocity(double t) const
{
    if (!braking)
        return speed;
    const double a = std::min(1.6 * (t - brake_time), std::numbers::pi);
    return speed * (1.2 * std::cos(a) - 0.2);
}

void hive_flight::advance(double t)
{
    const double v = velocity(t);
    const double dt = t - last_time;
    angle -= dt * spin_rate;
    distance += dt * v;
    last_time = t;
}

double hive_flight::pulse_scale(double t) const
{
    const double a = std::min((t - pulse_time) * pulse_rate - 0.3, std::numbers::pi);
    return 1.0 + pulse_amount * (0.5 + 0.5 * std::cos(a));
}

double hive_flight::band_fade(double t) const
{
    return ending ? std::clamp(0.061 * (t - end_time), 0.0, 1.0) : 0.0;
}

double hive_flight::hexagon_fade(double t) const
{
    return ending ? std::clamp(0.3 * (t - end_time), 0.0, 1.0) : 0.0;
}

double hive_flight::button_strength(double t) const
{
    return ending ? std::clamp(0.2 * (t - end_time - 3.0), 0.0, 1.0) : 0.0;
}

double hive_camera_distance(double part_time)
{
    return std::min(6.0 * part_time + 120.0, 225.0);
}

void hive_band_row(double part_time, double fade, std::span<std::uint32_t> row)
{
    const double L = part_time;
    const band_waves waves{{0.01775, 0.006461, 0.016456, 0.020295, 0.047235},
                           {1.8378 * L, 1.842 * L, -2.5641 * L, 0.9947 * L, -1.1983 * L}};
    fill_band_row(waves, 0.9 - 0.42 * fade, 0.061, row, [](int v) {
        const std::uint32_t grey = std::uint32_t(255 - v);
        return make_colour(grey, grey, grey);
    });
}

}  // namespace tarlo
