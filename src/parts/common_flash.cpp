/*
 * Computes a strip of grey levels from five waves and adds it across the frame.
 */
#include "parts/common_flash.h"

#include "resources/blend.h"
#include "resources/image.h"
#include "parts/frame_objects.h"

namespace tarlo {

band_waves flash_waves(double s)
{
    return {{0.075, 0.213, 2.178, 2.805, 4.23}, {8.521 * s, -9.331 * s, -24.5421 * s, 28.5621 * s, -10.4721 * s}};
}

void fill_flash_strip(double base, double part_time, flash_strip& strip)
{
    const band_waves waves = flash_waves(part_time);
    // The multiplication copies the grey into three bytes: level 255 gives 56, or 0x383838.
    fill_band_row(waves, base, 0.1, strip,
                  [](int v) { return std::uint32_t(int(0.22 * v)) * 0x010101u; });
}

void add_flash_strip(image32& frame, const flash_strip& strip)
{
    // The view only reads the strip; the image class wants a mutable pointer.
    image32 view(1, int(strip.size()), const_cast<std::uint32_t*>(strip.data()), 4);
    // Only the width is stretched, by frame_width; the vertical scale of 1 keeps one entry per
    // row.
    blit_scaled_add(frame, view, frame_width / 2.0f, frame_height / 2.0f, float(frame_width), 1.0f);
}

}  // namespace tarlo
