/*
 * Turns a loop of points into cubic Hermite segments and each segment into a chain of additive
 * dots. The neighbours of a point give its slope, the estimated length picks one of eight
 * precomputed step levels, and each step is a straight run of eight dots. Positions are carried in
 * 1/256 pixel and brightness as logarithms. init_glow must run first, since drawing reads the
 * tables and levels it builds.
 */
#include "parts/glow_curve.h"

#include <algorithm>
#include <cmath>

#include "resources/glow_line.h"
#include "core/fatal.h"

namespace tarlo {

std::array<std::uint8_t, 256> glow_log_table{};
std::array<std::uint8_t, 256> glow_exp_table{};
std::array<std::uint32_t, 256> glow_colour_table{};
std::array<glow_step_level, 8> glow_step_levels{};

namespace {

constexpr int frame_width = 512;
constexpr std::int32_t frame_stride = 2048;

struct vec2 {
    double x, y;
};

vec2 operator+(vec2 a, vec2 b) { return {a.x + b.x, a.y + b.y}; }
vec2 operator-(vec2 a, vec2 b) { return {a.x - b.x, a.y - b.y}; }
vec2 operator*(vec2 a, double k) { return {a.x * k, a.y * k}; }
double length(vec2 a) { return std::sqrt(a.x * a.x + a.y * a.y); }

// Round to nearest (ties to even, as the default rounding mode does), held
// far outside any frame so huge or NaN positions stay rejectable.
std::int64_t to_fixed(double v)
{
    constexpr double far = 1099511627776.0;  // 2^40
    // The negated test also catches NaN, which fails every ordered comparison and so lands on the
    // negative limit.
    if (!(v > -far))
        return -std::int64_t(far);
    if (v > far)
        return std::int64_t(far);
    return std::int64_t(std::nearbyint(v));
}

const glow_step_level& level_for(double estimate)
{
    // Takes the coarsest level with enough steps: an estimate of 20 gives 32. Above 512 the last
    // level is used, so the dots of very long segments spread apart.
    for (std::size_t k = 0; k + 1 < glow_step_levels.size(); ++k)
        if (double(glow_step_levels[k].steps) >= estimate)
            return glow_step_levels[k];
    return glow_step_levels.back();
}

inline void glow_dot(std::uint32_t* pixels, int height, std::int64_t x, std::int64_t y, int level)
{
    // The last column and row are refused too, because a dot also writes the pixels to its right
    // and below.
    if (x < 0 || y < 0 || x >= std::int64_t(frame_width - 1) * 256 || y >= std::int64_t(height - 1) * 256)
        return;
    const int fx = int(x & 255);
    const int fy = int(y & 255);
    std::uint32_t* p = pixels + (y >> 8) * (frame_stride / 4) + (x >> 8);
    const auto& lt = glow_log_table;
    // Adding two log entries multiplies the shares. At x = 2624, or 10.25 pixels, fx is 64: column
    // 10 takes entry 191 and column 11 the smaller entry 64.
    const int left = lt[std::size_t(255 - fx)], right = lt[std::size_t(fx)];
    const int top = lt[std::size_t(255 - fy)], bottom = lt[std::size_t(fy)];
    auto add = [level](std::uint32_t& px, int a, int b) {
        const int index = std::clamp(a + b + level, 0, 255);
        px = line_add_pixel(px, glow_colour_table[glow_exp_table[std::size_t(index)]]);
    };
    add(p[0], left, top);
    add(p[1], right, top);
    add(p[frame_stride / 4], left, bottom);
    add(p[frame_stride / 4 + 1], right, bottom);
}

struct curve_node {
    vec2 p;
    vec2 t;
    std::int32_t level;
};

void draw_segment(std::uint32_t* pixels, int height, const curve_node& a, const curve_node& b)
{
    // The path through mid stands in for the arc length. An eighth of it is the step count wanted,
    // as each step lays eight dots, about one per pixel.
    const vec2 mid = (a.p + a.t + b.p - b.t) * 0.5;
    const double estimate = std::trunc((length(mid - a.p) + length(mid - b.p)) * 0.125);
    const glow_step_level& lv = level_for(std::isnan(estimate) ? 1e9 : estimate);
    const int n = lv.steps;

    // 16.16 fixed point. Going from 0 to 64 in 4 steps adds 16 per step, on top of the density.
    std::int64_t level = (std::int64_t(a.level) + lv.density) * 65536;
    const std::int64_t level_step = (std::int64_t(b.level) - a.level) * lv.step_unit;

    auto position = [&](int j) {
        const auto& h = lv.basis[std::size_t(j)];
        const double x = h[0] * a.p.x + h[1] * a.t.x + h[2] * b.p.x + h[3] * b.t.x;
        const double y = h[0] * a.p.y + h[1] * a.t.y + h[2] * b.p.y + h[3] * b.t.y;
        return std::array<std::int64_t, 2>{to_fixed(x), to_fixed(y)};
    };

    auto cur = position(0);
    for (int j = 0; j < n; ++j) {
        const auto next = position(j + 1);
        const std::int64_t dx = (next[0] - cur[0]) >> 3;
        const std::int64_t dy = (next[1] - cur[1]) >> 3;
        // Starting half a spacing in keeps neighbouring steps from both putting a dot on their
        // shared end.
        std::int64_t x = cur[0] + (dx >> 1);
        std::int64_t y = cur[1] + (dy >> 1);
        const int l = int(std::clamp<std::int64_t>(level >> 16, -1024, 1024));
        for (int s = 0; s < 8; ++s, x += dx, y += dy)
            glow_dot(pixels, height, x, y, l);
        level += level_step;
        cur = next;
    }
}

}  // namespace

void init_glow(float contrast)
{
    const double ln_floor = std::log(0.005);
    for (int i = 0; i < 256; ++i) {
        const double u = i / 256.0;
        glow_log_table[std::size_t(i)] = u <= 0.005 ? 0 : std::uint8_t(std::floor(64.0 * (1.0 - std::log(u) / ln_floor)));
    }
    for (int j = 0; j < 256; ++j) {
        const double v = std::floor(2048.0 * double(contrast) * std::pow(0.005, 4.0 - j / 64.0));
        // At contrast 2.0 entry 222 is 245 and entry 223 saturates.
        glow_exp_table[std::size_t(j)] = v >= 255.0 ? 255 : v > 0.0 ? std::uint8_t(v) : 0;
    }
    for (int k = 0; k < 8; ++k) {
        glow_step_level& lv = glow_step_levels[std::size_t(k)];
        lv.steps = 4 << k;
        lv.step_unit = 65536 / lv.steps;
        // Needs glow_log_table filled above: 4 steps read entry 64, which is 47, while 256 and 512
        // steps read entries that are 0.
        lv.density = glow_log_table[std::size_t(std::min(255, 256 / lv.steps))];
        lv.basis.resize(std::size_t(lv.steps) + 1);
        for (int j = 0; j <= lv.steps; ++j) {
            const double t = double(j) / lv.steps;
            const double t2 = t * t, t3 = t2 * t;
            lv.basis[std::size_t(j)] = {float(256.0 * (2 * t3 - 3 * t2 + 1)), float(256.0 * (t3 - 2 * t2 + t)),
                                        float(256.0 * (-2 * t3 + 3 * t2)), float(256.0 * (t3 - t2))};
        }
    }
}

void draw_glow_curve_closed(image32& target, std::span<const glow_point> points)
{
    if (target.width != frame_width || target.bytes_per_row != frame_stride)
        fatal("Glow curves need a %d pixel wide target with %d bytes per row!", frame_width, int(frame_stride));
    if (points.empty() || glow_step_levels[0].basis.empty() || target.height < 2)
        return;
    const std::size_t count = points.size();
    auto node = [&](std::size_t i) {
        // Adding count first keeps the unsigned index from wrapping at i = 0. A single point is
        // its own neighbour on both sides, so its slope is zero.
        const glow_point& prev = points[(i + count - 1) % count];
        const glow_point& next = points[(i + 1) % count];
        const glow_point& p = points[i];
        return curve_node{{p.x, p.y}, vec2{double(next.x) - prev.x, double(next.y) - prev.y} * 0.5, p.level};
    };
    auto* pixels = reinterpret_cast<std::uint32_t*>(target.pixels);
    curve_node first = node(0);
    curve_node a = first;
    for (std::size_t i = 0; i < count; ++i) {
        const curve_node b = i + 1 < count ? node(i + 1) : first;
        draw_segment(pixels, target.height, a, b);
        a = b;
    }
}

}  // namespace tarlo
