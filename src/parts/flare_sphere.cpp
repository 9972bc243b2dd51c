#include "parts/flare_sphere.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "parts/common.h"
#include "parts/common_flash.h"
#include "resources/blend.h"
#include "resources/image.h"
#include "resources/load_png.h"
#include "resources/rle_sprite.h"
#include "shell/frame_objects.h"
#include "shell/load_sprite.h"
#include "shell/random.h"

#include "platform/simd_target.h"

namespace tarlo {

namespace {

constexpr double pi = std::numbers::pi;

// Cell corners of the ray grid are 16 pixels apart; the centre is corner
// (11, 4), pixel (176, 64).
constexpr int cell = 16;
constexpr int centre_column = 11, centre_row = 4;
constexpr int grid_columns = 17, grid_rows = 9;

struct ray_grid {
    int x[grid_rows][grid_columns];  // 8.8 fixed point, toward the centre
    int y[grid_rows][grid_columns];
};

ray_grid make_grid(float swell)
{
    ray_grid g;
    for (int r = 0; r < grid_rows; ++r)
        for (int c = 0; c < grid_columns; ++c) {
            g.x[r][c] = int(120 * swell * float(centre_column - c));
            g.y[r][c] = int(120 * swell * float(centre_row - r));
        }
    return g;
}

// The per-pixel rule both variants share: 7/8 of the sample s plus 1/8 of
// the old pixel d.
inline std::uint32_t ray_mix(std::uint32_t s, std::uint32_t d)
{
    return s - ((s >> 3) & 0x1F1F1F) + ((d >> 3) & 0x1F1F1F);
}

// Plain sampler: the bilinear sample at the offset (8.8) from (x, y).
struct plain_sampler {
    const ray_weights& weights;

    std::uint32_t operator()(const image32& buffer, int sx, int sy, int fx, int fy) const
    {
        const std::array<int, 4>& w = weights[std::size_t(fy)][std::size_t(fx)];
        const std::uint32_t* top = buffer.row32(sy) + sx;
        const std::uint32_t* bottom = buffer.row32(sy + 1) + sx;
        const std::uint32_t p[4] = {top[0], top[1], bottom[0], bottom[1]};
        int b = 128, g = 0, r = 0;  // blue rounds to nearest, red and green truncate
        for (int k = 0; k < 4; ++k) {
            b += w[std::size_t(k)] * int(p[k] & 0xFF);
            g += w[std::size_t(k)] * int(p[k] >> 8 & 0xFF);
            r += w[std::size_t(k)] * int(p[k] >> 16 & 0xFF);
        }
        return std::uint32_t(r >> 8) << 16 | std::uint32_t(g >> 8) << 8 | std::uint32_t(b >> 8);
    }
};

#if TARLO_HAVE_SSE2
// SIMD sampler: both pixels of a row in one register as 16-bit lanes. The
// weights of a sample add up to at most 255, so every weighted sum (and
// the blue rounding term) stays below 65536 and the unsigned 16-bit lanes
// never wrap: the same pixels as the plain sampler.
struct sse2_sampler {
    // Per fraction pair: top lanes (w0 ×4, w1 ×4), bottom lanes (w2 ×4, w3 ×4).
    __m128i lanes[8][8][2];

    explicit sse2_sampler(const ray_weights& weights)
    {
        for (std::size_t fy = 0; fy < 8; ++fy)
            for (std::size_t fx = 0; fx < 8; ++fx) {
                const auto& w = weights[fy][fx];
                const auto h = [](int v) { return short(v); };
                lanes[fy][fx][0] = _mm_setr_epi16(h(w[0]), h(w[0]), h(w[0]), h(w[0]), h(w[1]), h(w[1]), h(w[1]), h(w[1]));
                lanes[fy][fx][1] = _mm_setr_epi16(h(w[2]), h(w[2]), h(w[2]), h(w[2]), h(w[3]), h(w[3]), h(w[3]), h(w[3]));
            }
    }

    std::uint32_t operator()(const image32& buffer, int sx, int sy, int fx, int fy) const
    {
        const __m128i* w = lanes[fy][fx];
        const __m128i zero = _mm_setzero_si128();
        const __m128i top = _mm_unpacklo_epi8(
            _mm_loadl_epi64(reinterpret_cast<const __m128i*>(buffer.row32(sy) + sx)), zero);
        const __m128i bottom = _mm_unpacklo_epi8(
            _mm_loadl_epi64(reinterpret_cast<const __m128i*>(buffer.row32(sy + 1) + sx)), zero);
        __m128i sum = _mm_add_epi16(_mm_mullo_epi16(top, w[0]), _mm_mullo_epi16(bottom, w[1]));
        sum = _mm_add_epi16(sum, _mm_srli_si128(sum, 8));
        sum = _mm_add_epi16(sum, _mm_setr_epi16(128, 0, 0, 0, 0, 0, 0, 0));
        sum = _mm_srli_epi16(sum, 8);
        return std::uint32_t(_mm_cvtsi128_si32(_mm_packus_epi16(sum, sum))) & 0x00FFFFFF;
    }
};
#endif

// One cell, walked from its corner nearest the centre (N) outward: dx, dy
// are +1 or -1, the directions away from the centre.
template <class Sampler>
void ray_cell(image32& buffer, const ray_grid& grid, int cx, int cy, int dx, int dy, const Sampler& sample)
{
    const int nc = dx > 0 ? cx : cx + 1, nr = dy > 0 ? cy : cy + 1;
    const int x0 = dx > 0 ? cell * cx : cell * cx + cell - 1;
    const int y0 = dy > 0 ? cell * cy : cell * cy + cell - 1;
    int start[2], step[2], start_step[2], step_step[2];
    const int* n[2] = {&grid.x[nr][nc], &grid.y[nr][nc]};
    const int* a[2] = {&grid.x[nr][nc + dx], &grid.y[nr][nc + dx]};
    const int* b[2] = {&grid.x[nr + dy][nc], &grid.y[nr + dy][nc]};
    const int* f[2] = {&grid.x[nr + dy][nc + dx], &grid.y[nr + dy][nc + dx]};
    for (int k = 0; k < 2; ++k) {
        // Every division truncates toward zero.
        start[k] = *n[k];
        step[k] = (*a[k] - *n[k]) / 16;
        start_step[k] = (*b[k] - *n[k]) / 16;
        step_step[k] = ((*f[k] - *b[k]) / 16 - (*a[k] - *n[k]) / 16) / 16;
    }
    for (int j = 0; j < cell; ++j) {
        int ox = start[0], oy = start[1];
        const int y = y0 + dy * j;
        std::uint32_t* row = buffer.row32(y);
        for (int i = 0; i < cell; ++i) {
            const int x = x0 + dx * i;
            const std::uint32_t s = sample(buffer, x + (ox >> 8), y + (oy >> 8), (ox >> 5) & 7, (oy >> 5) & 7);
            row[x] = ray_mix(s, row[x]);
            ox += step[0];
            oy += step[1];
        }
        for (int k = 0; k < 2; ++k) {
            start[k] += start_step[k];
            step[k] += step_step[k];
        }
    }
}

inline std::uint32_t half_sum_even(std::uint32_t a, std::uint32_t b)
{
    return ((a & 0x00FEFEFE) + (b & 0x00FEFEFE)) >> 1;
}

inline std::uint32_t half_sum(std::uint32_t u, std::uint32_t d)
{
    return ((u >> 1) & 0x7F7F7F7F) + ((d >> 1) & 0x7F7F7F7F);
}

}  // namespace

int flare_ring_points(int s)
{
    const double theta = (s + 0.5) * pi * 0.05;
    const double r = 100 * std::sin(theta);
    return int(std::clamp(2 * pi * r * 0.25, 4.0, 20.0));
}

ray_weights make_ray_weights()
{
    ray_weights w{};
    for (int fy = 0; fy < 8; ++fy)
        for (int fx = 0; fx < 8; ++fx) {
            const int corner[4] = {(8 - fx) * (8 - fy), fx * (8 - fy), (8 - fx) * fy, fx * fy};
            for (int k = 0; k < 4; ++k)
                w[std::size_t(fy)][std::size_t(fx)][std::size_t(k)] = corner[k] * 255 / 64;
        }
    return w;
}

namespace {

template <class Sampler>
void light_rays_with(image32& buffer, float swell, const Sampler& sample)
{
    const ray_grid grid = make_grid(swell);
    constexpr int columns = flare_buffer_width / cell, rows = flare_buffer_height / cell;
    // Right of and below the centre, left and below, right and above, left
    // and above: every visit moves away from (176, 64).
    for (int cy = centre_row; cy < rows; ++cy)
        for (int cx = centre_column; cx < columns; ++cx)
            ray_cell(buffer, grid, cx, cy, 1, 1, sample);
    for (int cy = centre_row; cy < rows; ++cy)
        for (int cx = centre_column - 1; cx >= 0; --cx)
            ray_cell(buffer, grid, cx, cy, -1, 1, sample);
    for (int cy = centre_row - 1; cy >= 0; --cy)
        for (int cx = centre_column; cx < columns; ++cx)
            ray_cell(buffer, grid, cx, cy, 1, -1, sample);
    for (int cy = centre_row - 1; cy >= 0; --cy)
        for (int cx = centre_column - 1; cx >= 0; --cx)
            ray_cell(buffer, grid, cx, cy, -1, -1, sample);
}

void light_rays_plain(image32& buffer, float swell, const ray_weights& weights)
{
    light_rays_with(buffer, swell, plain_sampler{weights});
}

#if TARLO_HAVE_SSE2
void light_rays_sse2(image32& buffer, float swell, const ray_weights& weights)
{
    const sse2_sampler sampler(weights);
    light_rays_with(buffer, swell, sampler);
}
#endif

}  // namespace

const platform::variant_entry<light_ray_pass> light_ray_variants{
    "light_rays", {light_rays_plain, TARLO_SSE2_CELL(light_rays_sse2), nullptr, nullptr}};

light_ray_pass select_light_rays(bool simd)
{
    return platform::resolve(light_ray_variants.cells,
                             platform::simd_or_plain(simd))
        .routine;
}

void enlarge_2x(const image32& source, image32& target)
{
    const int w = flare_buffer_width, h = flare_buffer_height;
    for (int j = 0; j < h; ++j) {
        const std::uint32_t* s = source.row32(j);
        std::uint32_t* d = target.row32(2 * j);
        for (int i = 0; i < w - 1; ++i) {
            d[2 * i] = s[i];
            d[2 * i + 1] = half_sum_even(s[i], s[i + 1]);
        }
        d[2 * w - 2] = d[2 * w - 1] = s[w - 1];
    }
    for (int j = 0; j < h - 1; ++j) {
        const std::uint32_t* u = target.row32(2 * j);
        const std::uint32_t* dn = target.row32(2 * j + 2);
        std::uint32_t* d = target.row32(2 * j + 1);
        for (int i = 0; i < 2 * w; ++i)
            d[i] = half_sum(u[i], dn[i]);
    }
    std::copy_n(target.row32(2 * h - 2), 2 * w, target.row32(2 * h - 1));
}

#if TARLO_HAVE_SSE2
namespace {

// Per byte (a >> 1) + (b >> 1) within `keep`: the plain half sums, which
// never carry between bytes, so a 32-bit add does them four lanes at once.
inline __m128i half_sum4(__m128i a, __m128i b, __m128i keep)
{
    return _mm_add_epi32(_mm_and_si128(_mm_srli_epi32(a, 1), keep), _mm_and_si128(_mm_srli_epi32(b, 1), keep));
}

inline __m128i load4(const std::uint32_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
inline void store4(std::uint32_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }

// Even row 2j from source row j: four source pixels and their right
// neighbours give eight output pixels.
void widen_row_sse2(const std::uint32_t* s, std::uint32_t* d, int w)
{
    const __m128i keep = _mm_set1_epi32(0x007F7F7F);  // half_sum_even clears the top byte
    int i = 0;
    for (; i + 5 <= w; i += 4) {
        const __m128i a = load4(s + i);
        const __m128i h = half_sum4(a, load4(s + i + 1), keep);
        store4(d + 2 * i, _mm_unpacklo_epi32(a, h));
        store4(d + 2 * i + 4, _mm_unpackhi_epi32(a, h));
    }
    for (; i < w - 1; ++i) {
        d[2 * i] = s[i];
        d[2 * i + 1] = half_sum_even(s[i], s[i + 1]);
    }
    d[2 * w - 2] = d[2 * w - 1] = s[w - 1];
}

void average_rows_sse2(const std::uint32_t* u, const std::uint32_t* dn, std::uint32_t* d, int n)
{
    const __m128i keep = _mm_set1_epi32(0x7F7F7F7F);
    int i = 0;
    for (; i + 4 <= n; i += 4)
        store4(d + i, half_sum4(load4(u + i), load4(dn + i), keep));
    for (; i < n; ++i)
        d[i] = half_sum(u[i], dn[i]);
}

// The plain passes fused row by row: each odd row is averaged right after
// the even row below it is written, while both are still in cache.
void enlarge_2x_sse2(const image32& source, image32& target)
{
    const int w = flare_buffer_width, h = flare_buffer_height;
    for (int j = 0; j < h; ++j) {
        widen_row_sse2(source.row32(j), target.row32(2 * j), w);
        if (j > 0)
            average_rows_sse2(target.row32(2 * j - 2), target.row32(2 * j), target.row32(2 * j - 1), 2 * w);
    }
    std::copy_n(target.row32(2 * h - 2), 2 * w, target.row32(2 * h - 1));
}

}  // namespace
#endif

const platform::variant_entry<enlarge_pass> enlarge_variants{
    "enlarge_2x", {enlarge_2x, TARLO_SSE2_CELL(enlarge_2x_sse2), nullptr, nullptr}};

enlarge_pass select_enlarge(bool simd)
{
    return platform::resolve(enlarge_variants.cells, platform::simd_or_plain(simd))
        .routine;
}

light_ray_pass current_light_rays = light_rays_plain;
enlarge_pass current_enlarge = enlarge_2x;

platform::simd_level resolve_light_rays(platform::simd_level level)
{
    return platform::resolve_into(light_ray_variants, level, current_light_rays);
}

platform::simd_level resolve_enlarge(platform::simd_level level)
{
    return platform::resolve_into(enlarge_variants, level, current_enlarge);
}

void fill_wash_row(double part_time, double k, std::span<std::uint32_t, 512> row)
{
    fill_band_row(flash_waves(part_time), 2 * k - 0.5, 0.1, row, [](int v) {
        return make_colour(std::uint32_t(v), std::uint32_t(int(0.9 * v)), std::uint32_t(int(0.6 * v)));
    });
}

flare_sphere::flare_sphere() = default;
flare_sphere::~flare_sphere() = default;

void flare_sphere::load()
{
    demo_part::load();
    picture_ = load_png8("orange.png");
    flare_ = load_png32("flarec.png");
    static constexpr const char* flake_names[] = {"snefnug1.png", "snefnug2.png", "snefnug3.png", "snefnug4.png"};
    for (std::size_t i = 0; i < flakes_.size(); ++i)
        flakes_[i] = load_sprite(flake_names[i]);
    weights_ = make_ray_weights();
}

void flare_sphere::unload()
{
    demo_part::unload();
    picture_.reset();
    flare_.reset();
    for (auto& f : flakes_)
        f.reset();
}

void flare_sphere::respawn(snowflake& f, double t, bool first)
{
    // The shared generator, drawn in a fixed order per flake.
    f.sprite = rand() % 4;
    const int h = flakes_[std::size_t(f.sprite)]->height;
    const int x = rand() % 200;
    f.x = x + rand() % 100 - 100;
    f.y0 = first ? rand() % (h + 256) - h : -h - rand() % 24;
    f.speed = float(20 + rand() % 140);
    f.spawn_time = t;
}

void flare_sphere::reset_cues(double t)
{
    start_time = t;
    swell_base = 1.0f;
    swell_amount = 0;
    swell_rate = 0;
    swell_time = float(t);
    jolt_rate = 0;
    jolt_time = float(t);
    jolt = {0, 0, 0};
    fade_rate = 0;
    fade_start = t;
}

void flare_sphere::start(double t)
{
    reset_cues(t);
    palette ramp;
    ramp.gradient(0, 0, 0, 130, 110, 80, 0, 256);
    for (std::size_t i = 0; i < glow_colour_table.size(); ++i)
        glow_colour_table[i] = ramp.entry[i] & 0x00FEFEFE;
    init_glow(2.0f);

    for (snowflake& f : snow_)
        respawn(f, t, true);
}

void flare_sphere::sync(music_position p, double T)
{
    if (p == 0x2B00) {
        fade_rate = 0.012;
        fade_start = T - 6.0;
    }
    if (p == 0x2B2F) {
        fade_rate = 1.5;
        fade_start = T - 0.1;
    }
    if (p % 256 == 0x20) {
        swell_amount = 0.9f;
        swell_rate = 4.0f;
        swell_time = float(T);
    }
    if (p == 0x2900 || p == 0x2A00) {
        jolt_rate = 4.0f;
        jolt_time = float(T);
        jolt = {0, -40, 0};
    }
    if (p == 0x2B00) {
        jolt_rate = 4.0f;
        jolt_time = float(T);
        jolt = {0, 40, 0};
    }
    if (p == 0x2A10 || p == 0x2B10) {
        swell_amount = -0.6f;
        swell_rate = 4.0f;
        swell_time = float(T);
    }
}

float flare_sphere::swell(double t) const
{
    return float(swell_base + swell_amount * std::pow(0.5, (t - swell_time) * swell_rate));
}

_3dvect flare_sphere::jolt_offset(double t) const
{
    return jolt * float(std::pow(0.5, (t - jolt_time) * jolt_rate));
}

double flare_sphere::wash_progress(double t) const
{
    if (fade_rate <= 0)
        return 0;
    return std::clamp((t - fade_start) * fade_rate, 0.0, 1.0);
}

image32* flare_sphere::render(double t)
{
    const double L = t - start_time;
    const float G = swell(t);
    swell_now_ = G;
    const _3dvect J = jolt_offset(t);

    image32 buffer(flare_buffer_width, flare_buffer_height, work_image->pixels, work_image->bytes_per_row);
    buffer.clear(0);

    const matrix M = rotation_y(float(std::sin(-0.132 * L))) * rotation_y(float(-0.821 * L)) *
                     translation(0, 0, float(182 + 3 * L)) * translation(J);
    const float radius = 100 + 30 * (G - swell_base);
    const float p1 = float(0.5231 * L), p2 = float(0.6312 * L), p3 = float(0.5631 * L);
    const float p4 = float(0.5012 * L), p5 = float(0.4231 * L), p6 = float(0.4312 * L);

    for (int s = 0; s < flare_rings; ++s) {
        const double theta = (s + 0.5) * pi * 0.05;
        const float R = float(100 * std::sin(theta)), Y = float(100 * std::cos(theta));
        const int n = flare_ring_points(s);
        for (int i = 0; i < n; ++i) {
            const float phi = float((i + 0.5 * s) * 2 * pi / n);
            const float px = R * std::cos(phi), py = Y, pz = R * std::sin(phi);
            const float x = px + 61 * std::cos(0.0131f * py + p1) * std::sin(0.0109f * pz + p2);
            const float y = py + 60 * std::sin(0.0081f * x + 0.0031f * py + p3) * std::cos(0.0021f * x + 0.0141f * pz + p4);
            const float z = pz + 63 * std::cos(0.0101f * x + p5) * std::sin(0.0121f * y + p6);
            _3dvect P{x, y, z};
            const float len = length(P);
            if (len > 0)
                P = P * (radius / len);
            const _3dvect Q = transform(P, M);
            const float sx = 179.2f + 79 * Q.x / Q.z, sy = 64 - 79 * Q.y / Q.z;
            const double k = std::clamp(336000000.0 / (double(Q.z) * Q.z * Q.z), 0.0, 255.0);
            ring_points_[std::size_t(s)][std::size_t(i)] = {sx, sy, glow_log_table[std::size_t(k)]};
            const float scale = 7200 * G / (Q.z * Q.z);
            blit_scaled_add(buffer, *flare_, sx, sy, scale, scale);
        }
    }

    current_light_rays(buffer, G, weights_);
    image32& frame = *frame_image;
    current_enlarge(buffer, frame);
    blit_add_palette(frame, *picture_, 0, 0);

    for (int s = 0; s < flare_rings; ++s) {
        auto& points = ring_points_[std::size_t(s)];
        const std::size_t n = std::size_t(flare_ring_points(s));
        for (std::size_t i = 0; i < n; ++i) {
            points[i].x *= 2;
            points[i].y *= 2;
        }
        draw_glow_curve_closed(frame, std::span<const glow_point>(points.data(), n));
    }

    for (snowflake& f : snow_) {
        const int y = int(f.y0 + (t - f.spawn_time) * f.speed);
        if (y > frame_height) {
            respawn(f, t, false);
            continue;
        }
        flakes_[std::size_t(f.sprite)]->draw(frame, f.x, y, 1.0f);
    }

    if (fade_rate > 0) {
        fill_wash_row(L, wash_progress(t), wash_row_);
        // Once onto every second row, then onto all: even rows get it twice.
        const image32 half(frame_width, frame_height / 2, wash_row_.data(), 0);
        image32 even_rows(frame_width, frame_height / 2, frame.pixels, 2 * frame.bytes_per_row);
        blit_add(even_rows, half, 0, 0);
        const image32 full(frame_width, frame_height, wash_row_.data(), 0);
        blit_add(frame, full, 0, 0);
    }
    return &frame;
}

demo_part& flare_sphere_part()
{
    static flare_sphere part;
    return part;
}

}  // namespace tarlo
