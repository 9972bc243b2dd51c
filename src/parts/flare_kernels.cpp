#include "parts/flare_kernels.h"

#include <algorithm>

#include "core/simd_target.h"
#include "resources/image.h"

namespace tarlo {

namespace {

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

}  // namespace tarlo
