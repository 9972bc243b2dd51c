// Light-band flashes: the horizontal grey bands that music cues flash over
// the frame, and the five waves they (and the flare sphere's wash) are made
// of.
//
// The bands are one strip of 256 greys, one per frame row, spread over the
// whole frame by a scaled add of a 1-pixel-wide view of the strip. The
// caller owns the strip, so nothing is allocated per frame.
#pragma once

#include <array>
#include <cstdint>

#include "parts/common.h"

namespace tarlo {

class image32;

// The waves at part time s: sin(0.075 i + 8.521 s) + cos(0.213 i − 9.331 s)
// + cos(2.178 i − 24.5421 s) + sin(2.805 i + 28.5621 s) + sin(4.23 i − 10.4721 s).
band_waves flash_waves(double part_time);

using flash_strip = std::array<std::uint32_t, 256>;

// Entry j = trunc(0.22 v) × 0x010101 with v the band level of row j for
// base + 0.1 × wave sum; never above 56 per channel.
void fill_flash_strip(double base, double part_time, flash_strip& strip);

// Adds the strip over the whole frame: every row y receives entry y.
void add_flash_strip(image32& frame, const flash_strip& strip);

}  // namespace tarlo
