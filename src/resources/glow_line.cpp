/*
 * Turns a line between two float points into a run of pixel pairs blended into a 32-bit image.
 * draw_aa_line clips the ends, folds direction into signed byte steps and works out a 32-bit
 * fixed-point slope and start fraction. It stores the steps in line_steps and then calls
 * line_pixel_op, whose walk_pairs loop reads them back together with line_colour_table. Colour,
 * mode and steps are shared globals, so they must be in place before the pairs are drawn.
 */
#include "resources/glow_line.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

namespace tarlo {

alignas(1024) std::array<std::uint32_t, 256> line_colour_table{};
line_stepping line_steps;
line_pair_op line_pixel_op = line_add;

namespace {

std::uint32_t channel(int i, float factor)
{
    // The conversion sees only values between 0 and 255: 255 * 2.0 is capped to 255, negatives
    // give 0, and a NaN fails both tests and also gives 0.
    const float v = float(i) * factor;
    return v >= 255.0f ? 255u : v > 0.0f ? std::uint32_t(v) : 0u;
}

inline std::uint32_t load_pixel(const std::uint8_t* p)
{
    std::uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

inline void store_pixel(std::uint8_t* p, std::uint32_t v) { std::memcpy(p, &v, 4); }

template <std::uint32_t (*Combine)(std::uint32_t, std::uint32_t)>
void walk_pairs(std::uint8_t* address, std::uint32_t fraction, int count)
{
    const std::ptrdiff_t major = line_steps.major_step;
    const std::ptrdiff_t minor = line_steps.minor_step;
    const std::uint32_t step = line_steps.fraction_step;
    std::uint32_t acc = fraction;
    for (int n = 0; n <= count; ++n) {
        // With acc at 0x40000000, a quarter of the way, i is 64: the neighbour gets entry 64 and
        // the near pixel entry 191.
        const std::uint32_t i = acc >> 24;
        store_pixel(address + minor, Combine(load_pixel(address + minor), line_colour_table[i]));
        store_pixel(address, Combine(load_pixel(address), line_colour_table[255 - i]));
        address += major;
        const std::uint32_t next = acc + step;
        // A sum smaller than before means the fraction wrapped, so the line has crossed into the
        // next minor pixel: 0xC0000000 + 0x80000000 leaves 0x40000000 and moves the address.
        if (next < acc)
            address += minor;
        acc = next;
    }
    line_steps.accumulator = acc;
}

}  // namespace

void set_line_colour(float r, float g, float b)
{
    // Factors 1.0, 0.5 and 0.25 give 255, 127 and 63 at entry 255, stored as 0x00FE7E3F after the
    // mask.
    for (int i = 0; i < 256; ++i)
        line_colour_table[std::size_t(i)] =
            ((channel(i, r) << 16) + (channel(i, g) << 8) + channel(i, b)) & 0x00FEFEFFu;
}

void line_add(std::uint8_t* address, std::uint32_t fraction, int count) { walk_pairs<line_add_pixel>(address, fraction, count); }

void line_sub(std::uint8_t* address, std::uint32_t fraction, int count) { walk_pairs<line_sub_pixel>(address, fraction, count); }

void draw_aa_line(float fx0, float fy0, float fx1, float fy1, image32& target)
{
    // NaN would slip through the clip comparisons below, and converting it to an integer is
    // undefined.
    if (!std::isfinite(fx0) || !std::isfinite(fy0) || !std::isfinite(fx1) || !std::isfinite(fy1))
        return;
    // At size 3 the upper bound equals the lower bound 1; anything smaller would hand std::clamp a
    // reversed range.
    if (target.width < 3 || target.height < 3)
        return;
    double x0 = fx0, y0 = fy0, x1 = fx1, y1 = fy1;
    const double xmax = target.width - 2;
    const double ymax = target.height - 2;

    // Clip in x, then in y (recomputing x on the way), so every pair fits.
    if ((x0 < 1 && x1 < 1) || (x0 > xmax && x1 > xmax))
        return;
    if (x0 < 1 || x0 > xmax || x1 < 1 || x1 > xmax) {
        // x1 - x0 cannot be zero here: equal values outside the range were rejected above. From
        // (-3, 2) to (5, 6), m is 0.5 and b 3.5, so clipping to x = 1 gives y = 4.
        const double m = (y1 - y0) / (x1 - x0);
        const double b = y0 - m * x0;
        x0 = std::clamp(x0, 1.0, xmax);
        y0 = m * x0 + b;
        x1 = std::clamp(x1, 1.0, xmax);
        y1 = m * x1 + b;
    }
    if ((y0 < 1 && y1 < 1) || (y0 > ymax && y1 > ymax))
        return;
    if (y0 < 1 || y0 > ymax || y1 < 1 || y1 > ymax) {
        const double m = (x1 - x0) / (y1 - y0);
        const double b = x0 - m * y0;
        y0 = std::clamp(y0, 1.0, ymax);
        // x is clamped again because rounding in m * y0 + b can push it just past the border.
        x0 = std::clamp(m * y0 + b, 1.0, xmax);
        y1 = std::clamp(y1, 1.0, ymax);
        x1 = std::clamp(m * y1 + b, 1.0, xmax);
    }

    // Orient so both extents are >= 0, negating coordinates whose direction
    // is backwards; address arithmetic undoes the sign.
    std::ptrdiff_t major = 4;
    std::ptrdiff_t minor = target.bytes_per_row;
    // A run from x = 9 to 4 becomes -9 to -4 with a step of -4 bytes; -9 * -4 is still byte offset
    // 36.
    if (x1 - x0 <= 0) {
        major = -4;
        x0 = -x0;
        x1 = -x1;
    }
    if (y1 - y0 <= 0) {
        minor = -minor;
        y0 = -y0;
        y1 = -y1;
    }
    double minor_bound = target.height;
    // The longer extent becomes the major axis, keeping the slope within 0 to 1 so that one carry
    // per step is enough.
    if (y1 - y0 > x1 - x0) {
        std::swap(major, minor);
        std::swap(x0, y0);
        std::swap(x1, y1);
        minor_bound = target.width;
    }
    const double dx = x1 - x0;
    if (dx == 0)
        return;
    const double slope = (y1 - y0) / dx;
    const double scaled_step = slope * 4294967296.0;
    // A 45-degree line scales to 2^32, one more than fits, so it is capped; a slope of 0.5 gives
    // 0x80000000.
    const std::uint32_t fraction_step = scaled_step >= 4294967295.0 ? 0xFFFFFFFFu : std::uint32_t(scaled_step);

    std::int64_t s = std::int64_t(std::trunc(x0));
    const std::int64_t e = std::int64_t(std::trunc(x1));
    std::int64_t count = e - s;
    double yf = 0;
    std::int64_t yi = 0;
    for (;;) {
        if (count < 0)
            return;
        // The line is sampled at the whole position s, which may lie before x0, so the minor
        // position can fall outside the border. The loop moves the start forward until the pair
        // fits, and gives up once no steps remain.
        yf = (double(s) - x0) * slope + y0;
        // floor also suits negated coordinates: -5.3 gives -6 with fraction 0.7, so row 6 is the
        // base and row 5, one negative minor step away, gets the larger share.
        yi = std::int64_t(std::floor(yf));
        const std::int64_t a = yi < 0 ? -yi : yi;
        if (a >= 1 && a <= minor_bound - 2)
            break;
        ++s;
        --count;
    }
    // For a tiny negative yf the subtraction can round up to 1.0, hence the cap.
    const double scaled_fraction = (yf - double(yi)) * 4294967296.0;
    const std::uint32_t fraction = scaled_fraction >= 4294967295.0 ? 0xFFFFFFFFu
                                   : scaled_fraction > 0.0         ? std::uint32_t(scaled_fraction)
                                                                   : 0u;

    line_steps.major_step = major;
    line_steps.minor_step = minor;
    line_steps.fraction_step = fraction_step;
    line_steps.accumulator = fraction;
    std::uint8_t* address = target.pixels + yi * minor + s * major;
    line_pixel_op(address, fraction, int(count));
}

}  // namespace tarlo
