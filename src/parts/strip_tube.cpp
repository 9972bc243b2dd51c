#include "parts/strip_tube.h"

#include <algorithm>

#include "parts/common.h"
#include "resources/image.h"

namespace tarlo {

void strip_tube_beat::start(double t)
{
    start_time = t;
    bright = false;
}

void strip_tube_beat::sync(std::uint32_t position, double t)
{
    if (position == 0x0500 && !bright)
        bright = true;
    if (position == 0x0600)
        bright = false;
    if (position == 0x0500 || position == 0x0600) {
        flash = true;
        flash_time = t;
    }
}

std::optional<double> strip_tube_beat::flash_progress(double t) const
{
    if (!flash)
        return std::nullopt;
    const double k = 1.2 * (t - flash_time);
    if (k >= 1.0)
        return std::nullopt;
    return k;
}

double strip_opacity(double part_time)
{
    return 0.6 * std::min(0.041 * part_time, 1.0);
}

void strip_tube_flash_column(double part_time, double progress, std::span<std::uint32_t> column)
{
    const double L = part_time;
    const band_waves waves{{0.075, 0.213, 2.178, 2.805, 4.23},
                           {8.521 * L, -9.331 * L, -24.5421 * L, 28.5621 * L, -10.4721 * L}};
    fill_band_row(waves, 0.5 - progress, 0.1, column, [](int v) {
        const std::uint32_t c = std::uint32_t(0.22 * v);
        return make_colour(c, c, c);
    });
}

}  // namespace tarlo
