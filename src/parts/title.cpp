#include "parts/title.h"

#include <algorithm>

#include "parts/common.h"

namespace tarlo {

double title_band_level(double s)
{
    return std::clamp(s * 0.01491, 0.0, 3.0);
}

double title_logo_strength(double s)
{
    return std::clamp((s - 2.0) * 0.03822, 0.0, 1.0);
}

void title_band_row(double s, std::span<std::uint32_t> row)
{
    const band_waves waves{{0.125, 0.071, 0.363, 0.33, 0.705},
                           {-1.1231 * s, 1.0131 * s, -1.3431 * s, 1.5631 * s, -0.5731 * s}};
    fill_band_row(waves, title_band_level(s) - 0.3, 0.1, row,
                  [](int v) { return std::uint32_t(v) << 24; });
}

}  // namespace tarlo
