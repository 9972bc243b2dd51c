#include "resources/blend.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "core/simd_vector.h"

namespace tarlo {

namespace {

constexpr blend_table make_mul_table()
{
    blend_table t{};
    for (int a = 0; a < 256; ++a)
        for (int v = 0; v < 256; ++v)
            t[a][v] = std::uint8_t(a * v / 256);
    return t;
}

// t * a/256 + (1 - a/256) * 255 is exact in binary floating point (all terms
// are multiples of 1/256 far below 2^24), so its truncation is this integer
// quotient. The SIMD over-alpha computes the same quotient per lane.
constexpr std::uint8_t fade_value(int a, int t) { return std::uint8_t((65280 - a * (255 - t)) >> 8); }

constexpr blend_table make_fade_table()
{
    blend_table t{};
    for (int a = 0; a < 256; ++a)
        for (int v = 0; v < 256; ++v)
            t[a][v] = fade_value(a, v);
    return t;
}

// ---------------------------------------------------------------------------
// Plain pixel helpers.

// Per-byte arithmetic on whole words (SWAR): W holds one pixel (uint32_t)
// or two (uint64_t, the first in the low half).
template <class W>
constexpr W bytes(std::uint8_t b)
{
    return W(~W(0)) / 0xFF * b;
}
template <class W>
constexpr W pixels_of(std::uint32_t p)
{
    return W(~W(0)) / 0xFFFFFFFFu * p;
}

// Bit 7 of each byte of (a + b) / 2, computed without carries between
// bytes: that byte's carry out of a + b.
template <class W>
constexpr W carries(W a, W b)
{
    return ((a & b) + (((a ^ b) >> 1) & bytes<W>(0x7F))) & bytes<W>(0x80);
}

// Per-byte sum that wraps inside each byte.
template <class W>
constexpr W add_wrap_bytes(W a, W b)
{
    return ((a & bytes<W>(0x7F)) + (b & bytes<W>(0x7F))) ^ ((a ^ b) & bytes<W>(0x80));
}

// The plain forms saturate the colour channels with carry and borrow masks
// and keep the transparency bytes out of it: OR for an add, AND for a
// subtract. The word-wide sum or difference lets carries and borrows run
// into the next byte; taking them back out (c << 1) leaves each byte's own
// result, and (c << 1) - (c >> 7) turns them into 0xFF masks. What leaves
// the top of the word only reaches transparency bytes, which are replaced.
template <class W>
constexpr W add_pixels_plain(W d, W s)
{
    const W c = carries(d, s);
    const W c2 = c << 1;
    const W colour = ((d + s - c2) | (c2 - (c >> 7))) & pixels_of<W>(0x00FFFFFFu);
    return colour | ((d | s) & pixels_of<W>(0xFF000000u));
}

template <class W>
constexpr W sub_pixels_plain(W d, W s)
{
    // A byte borrows exactly when (~d + s) carries.
    const W c = carries(W(~d), s);
    const W c2 = c << 1;
    const W colour = (d - s + c2) & ~(c2 - (c >> 7)) & pixels_of<W>(0x00FFFFFFu);
    return colour | ((d & s) & pixels_of<W>(0xFF000000u));
}

inline std::uint64_t load_pair(const std::uint32_t* p)
{
    std::uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
}
inline void store_pair(std::uint32_t* p, std::uint64_t v) { std::memcpy(p, &v, 8); }
inline std::uint64_t make_pair(std::uint32_t first, std::uint32_t second)
{
    return std::uint64_t(first) | (std::uint64_t(second) << 32);
}

// Walks a row two pixels per 64-bit word; fetch(i) gives source pixel i.
template <class Fetch, class Combine>
inline void plain_pairs(std::uint32_t* dst, int count, Fetch fetch, Combine combine)
{
    int i = 0;
    for (; i + 2 <= count; i += 2)
        store_pair(dst + i, combine(load_pair(dst + i), make_pair(fetch(i), fetch(i + 1))));
    if (i < count)
        dst[i] = std::uint32_t(combine(std::uint64_t(dst[i]), std::uint64_t(fetch(i))));
}

// The same for a plain source row, read two pixels per load.
template <class Combine>
inline void plain_pairs(std::uint32_t* dst, const std::uint32_t* src, int count, Combine combine)
{
    int i = 0;
    for (; i + 2 <= count; i += 2)
        store_pair(dst + i, combine(load_pair(dst + i), load_pair(src + i)));
    if (i < count)
        dst[i] = std::uint32_t(combine(std::uint64_t(dst[i]), std::uint64_t(src[i])));
}

constexpr auto add_pair = [](std::uint64_t d, std::uint64_t s) { return add_pixels_plain(d, s); };
constexpr auto sub_pair = [](std::uint64_t d, std::uint64_t s) { return sub_pixels_plain(d, s); };

// The destination's blue, red and green go to bits 0, 16 and 32 of one
// integer so a single multiply scales all three by T. Adding 1.5 * 2^60 to
// the product as a double leaves an ulp of 256, so the low mantissa bits hold
// the product / 256: blue rounded to nearest (ties to even), red and green
// truncated because their products are multiples of 256 there. The source
// colour is added as one word, so an overflowing channel carries onward.
inline std::uint32_t over_pixel_plain(std::uint32_t d, std::uint32_t s)
{
    const std::uint64_t t = s >> 24;
    const std::uint64_t lanes = (d & 0xFFu) | (d & 0xFF0000u) | (std::uint64_t((d >> 8) & 0xFFu) << 32);
    const double scaled = double(lanes * t) + 0x1.8p60;
    const std::uint64_t m = std::bit_cast<std::uint64_t>(scaled);
    const std::uint32_t products =
        std::uint32_t(m & 0xFFu) | std::uint32_t(m & 0xFF0000u) | std::uint32_t((m >> 24) & 0xFF00u);
    return (products + (s & 0x00FFFFFFu)) & 0x00FFFFFFu;
}

inline std::uint32_t over_alpha_pixel_plain(std::uint32_t d, std::uint32_t s, const opacity_state& o)
{
    const std::uint32_t t = o.fade_row[s >> 24];
    // Red and blue products share one multiply in separate 16-bit lanes.
    const std::uint32_t rb = (((d & 0xFF00FFu) * t) >> 8) & 0xFF00FFu;
    const std::uint32_t g = (((d & 0xFF00u) * t) >> 8) & 0xFF00u;
    const std::uint32_t m = std::uint32_t(o.mul_row[s & 0xFF]) | (std::uint32_t(o.mul_row[(s >> 8) & 0xFF]) << 8) |
                            (std::uint32_t(o.mul_row[(s >> 16) & 0xFF]) << 16);
    return add_wrap_bytes(rb | g, m);
}

void row_over_plain(std::uint32_t* dst, const std::uint32_t* src, int count)
{
    for (int i = 0; i < count; ++i)
        dst[i] = over_pixel_plain(dst[i], src[i]);
}

void row_over_alpha_plain(std::uint32_t* dst, const std::uint32_t* src, int count)
{
    const opacity_state& o = opacity;
    for (int i = 0; i < count; ++i)
        dst[i] = over_alpha_pixel_plain(dst[i], src[i], o);
}

// Whole-row add and subtract take the cheaper per-byte forms below: the
// low seven bits of each byte are summed (or, with bit 7 forced on, taken
// apart) with no carry or borrow crossing a byte, bit 7 is fixed up by XOR,
// and the carry or borrow out of bit 7 becomes a 0xFF mask by a multiply.
// Rows never overlap, so restrict lets the loop keep loads in registers.
constexpr std::uint64_t low7 = bytes<std::uint64_t>(0x7F);
constexpr std::uint64_t high1 = bytes<std::uint64_t>(0x80);
constexpr std::uint64_t colour_bytes = pixels_of<std::uint64_t>(0x00FFFFFFu);
constexpr std::uint64_t alpha_bytes = pixels_of<std::uint64_t>(0xFF000000u);

inline std::uint64_t add_saturate_words(std::uint64_t d, std::uint64_t s)
{
    const std::uint64_t low = (d & low7) + (s & low7);
    const std::uint64_t x = d ^ s;
    const std::uint64_t carry = ((d & s) | (x & low)) & high1;
    const std::uint64_t sum = low ^ (x & high1);
    return ((sum | ((carry >> 7) * 0xFF)) & colour_bytes) | ((d | s) & alpha_bytes);
}

inline std::uint64_t sub_saturate_words(std::uint64_t d, std::uint64_t s)
{
    const std::uint64_t low = (d | high1) - (s & low7);
    const std::uint64_t same = ~(d ^ s);
    const std::uint64_t borrow = ((~d & s) | (same & ~low)) & high1;
    const std::uint64_t diff = low ^ (same & high1);
    return (diff & ~((borrow >> 7) * 0xFF) & colour_bytes) | ((d & s) & alpha_bytes);
}

template <std::uint64_t (*Combine)(std::uint64_t, std::uint64_t)>
inline void plain_words(std::uint32_t* __restrict dst, const std::uint32_t* __restrict src, int count)
{
    int i = 0;
    for (; i + 4 <= count; i += 4) {
        const std::uint64_t d0 = load_pair(dst + i), d1 = load_pair(dst + i + 2);
        const std::uint64_t s0 = load_pair(src + i), s1 = load_pair(src + i + 2);
        store_pair(dst + i, Combine(d0, s0));
        store_pair(dst + i + 2, Combine(d1, s1));
    }
    for (; i < count; ++i)
        dst[i] = std::uint32_t(Combine(dst[i], src[i]));
}

void row_add_plain(std::uint32_t* dst, const std::uint32_t* src, int count)
{
    plain_words<add_saturate_words>(dst, src, count);
}

void row_sub_plain(std::uint32_t* dst, const std::uint32_t* src, int count)
{
    plain_words<sub_saturate_words>(dst, src, count);
}

void row_add_lut_plain(std::uint32_t* dst, const std::uint8_t* src, const std::uint32_t* table, int count)
{
    plain_pairs(dst, count, [src, table](int i) { return table[src[i]]; }, add_pair);
}

void row_sub_lut_plain(std::uint32_t* dst, const std::uint8_t* src, const std::uint32_t* table, int count)
{
    plain_pairs(dst, count, [src, table](int i) { return table[src[i]]; }, sub_pair);
}

void scaled_copy_row(std::uint32_t* dst, const std::uint32_t* src, std::uint32_t u, std::uint32_t du, int count)
{
    for (int i = 0; i < count; ++i, u += du)
        dst[i] = src[u >> 16];
}

void scaled_add_row_plain(std::uint32_t* dst, const std::uint32_t* src, std::uint32_t u, std::uint32_t du, int count)
{
    plain_pairs(dst, count, [src, u, du](int i) { return src[(u + std::uint32_t(i) * du) >> 16]; }, add_pair);
}

void scaled_sub_row_plain(std::uint32_t* dst, const std::uint32_t* src, std::uint32_t u, std::uint32_t du, int count)
{
    plain_pairs(dst, count, [src, u, du](int i) { return src[(u + std::uint32_t(i) * du) >> 16]; }, sub_pair);
}

constexpr row_op_table plain_ops{row_over_plain, row_over_alpha_plain, row_add_plain, row_sub_plain,
                                 row_add_lut_plain, row_sub_lut_plain, lookup_row8};
constexpr scaled_row_table plain_scaled{scaled_copy_row, scaled_add_row_plain, scaled_sub_row_plain};

#if TARLO_HAVE_SSE2
// ---------------------------------------------------------------------------
// SIMD variants. The direct row operations are one kernel per operation
// (blend_kernels.h), here at SSE2's four pixels per vector and below in the
// AVX2 region at eight.

// Pixels to process one at a time before dst reaches a boundary of `lanes`
// pixels.
template <int lanes>
inline int head_count(const std::uint32_t* dst, int count)
{
    const int misalign = int((reinterpret_cast<std::uintptr_t>(dst) >> 2) & (lanes - 1));
    return std::min(count, (lanes - misalign) & (lanes - 1));
}

namespace sse2 {
#include "resources/blend_kernels.h"
}  // namespace sse2

// The walk for sources that come from a gather: fetch(i) yields pixel i.
template <class Fetch, class Op>
inline void run_gathered(std::uint32_t* dst, int count, Fetch fetch, Op op)
{
    if (count <= 0)
        return;
    int i = 0;
    for (const int head = head_count<4>(dst, count); i < head; ++i)
        vec128::store1(dst + i, op(vec128::load1(dst + i), _mm_cvtsi32_si128(int(fetch(i)))));
    for (; i + 4 <= count; i += 4) {
        const __m128i s = _mm_set_epi32(int(fetch(i + 3)), int(fetch(i + 2)), int(fetch(i + 1)), int(fetch(i)));
        vec128::storea(dst + i, op(vec128::loada(dst + i), s));
    }
    for (; i < count; ++i)
        vec128::store1(dst + i, op(vec128::load1(dst + i), _mm_cvtsi32_si128(int(fetch(i)))));
}

// Table entries of the four index bytes of q, low byte first. Each entry
// loads straight into a vector register and unpacks join them, which keeps
// the integer units free for taking the index bytes apart.
inline __m128i lookup4(const std::uint32_t* table, std::uint32_t q)
{
    const __m128i e0 = vec128::load1(table + (q & 0xFF));
    const __m128i e1 = vec128::load1(table + ((q >> 8) & 0xFF));
    const __m128i e2 = vec128::load1(table + ((q >> 16) & 0xFF));
    const __m128i e3 = vec128::load1(table + (q >> 24));
    return _mm_unpacklo_epi64(_mm_unpacklo_epi32(e0, e1), _mm_unpacklo_epi32(e2, e3));
}

// The gather walk for paletted rows: eight index bytes per load instead of
// one, which halves the loads per pixel (the table reads remain).
template <class Op>
inline void run_indexed(std::uint32_t* dst, const std::uint8_t* src, const std::uint32_t* table, int count, Op op)
{
    if (count <= 0)
        return;
    int i = 0;
    for (const int head = head_count<4>(dst, count); i < head; ++i)
        vec128::store1(dst + i, op(vec128::load1(dst + i), vec128::load1(table + src[i])));
    for (; i + 8 <= count; i += 8) {
        std::uint64_t q;
        std::memcpy(&q, src + i, 8);
        const __m128i s0 = lookup4(table, std::uint32_t(q));
        const __m128i s1 = lookup4(table, std::uint32_t(q >> 32));
        vec128::storea(dst + i, op(vec128::loada(dst + i), s0));
        vec128::storea(dst + i + 4, op(vec128::loada(dst + i + 4), s1));
    }
    if (i + 4 <= count) {
        std::uint32_t q;
        std::memcpy(&q, src + i, 4);
        vec128::storea(dst + i, op(vec128::loada(dst + i), lookup4(table, q)));
        i += 4;
    }
    for (; i < count; ++i)
        vec128::store1(dst + i, op(vec128::load1(dst + i), vec128::load1(table + src[i])));
}

void row_add_lut_simd(std::uint32_t* dst, const std::uint8_t* src, const std::uint32_t* table, int count)
{
    run_indexed(dst, src, table, count, sse2::adds_op<vec128>{});
}

void row_sub_lut_simd(std::uint32_t* dst, const std::uint8_t* src, const std::uint32_t* table, int count)
{
    run_indexed(dst, src, table, count, sse2::subs_op<vec128>{});
}

// The destination is never read: the unused loads compile away.
void row_copy_lut_simd(std::uint32_t* dst, const std::uint8_t* src, const std::uint32_t* table, int count)
{
    run_indexed(dst, src, table, count, [](__m128i, __m128i s) { return s; });
}

void scaled_add_row_simd(std::uint32_t* dst, const std::uint32_t* src, std::uint32_t u, std::uint32_t du, int count)
{
    run_gathered(dst, count, [src, u, du](int i) { return src[(u + std::uint32_t(i) * du) >> 16]; },
                 sse2::adds_op<vec128>{});
}

void scaled_sub_row_simd(std::uint32_t* dst, const std::uint32_t* src, std::uint32_t u, std::uint32_t du, int count)
{
    run_gathered(dst, count, [src, u, du](int i) { return src[(u + std::uint32_t(i) * du) >> 16]; },
                 sse2::subs_op<vec128>{});
}

#endif

#if TARLO_HAVE_AVX2
// ---------------------------------------------------------------------------
// AVX2: the same kernels on eight pixels per vector (the unpacks and packs
// work inside 128-bit halves, which keeps each pixel's lanes together).
TARLO_BEGIN_AVX2

namespace avx2 {
#include "resources/blend_kernels.h"
}  // namespace avx2

// Enlarging copy: eight outputs at a step of at most one source pixel read
// from eight consecutive source pixels, so one load and a lane permute
// replace eight scalar fetches. The load must stay within the pixels the row
// reads, so the loop stops where it would pass the last sample; steps above
// one pixel, and rows whose u wraps, take the scalar loop, which matches the
// plain form pixel for pixel.
void scaled_copy_row_avx2(std::uint32_t* dst, const std::uint32_t* src, std::uint32_t u, std::uint32_t du, int count)
{
    if (count <= 0)
        return;
    int i = 0;
    const std::uint64_t end = std::uint64_t(u) + std::uint64_t(count - 1) * du;
    if (du <= 65536 && end <= UINT32_MAX) {
        const std::uint32_t last = std::uint32_t(end >> 16);
        const __m256i step = _mm256_set1_epi32(int(8 * du));
        __m256i uv = _mm256_add_epi32(_mm256_set1_epi32(int(u)),
                                      _mm256_mullo_epi32(_mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7),
                                                         _mm256_set1_epi32(int(du))));
        for (; i + 8 <= count; i += 8, u += 8 * du) {
            const std::uint32_t base = u >> 16;
            if (base + 7 > last)
                break;
            const __m256i idx = _mm256_srli_epi32(uv, 16);
            const __m256i off = _mm256_sub_epi32(idx, _mm256_broadcastd_epi32(_mm256_castsi256_si128(idx)));
            vec256::storeu(dst + i, _mm256_permutevar8x32_epi32(vec256::loadu(src + base), off));
            uv = _mm256_add_epi32(uv, step);
        }
    }
    for (; i < count; ++i, u += du)
        dst[i] = src[u >> 16];
}

TARLO_END_AVX2

#endif

using platform::simd_level;
using platform::variant_entry;

template <class Routine, std::size_t N>
Routine resolve_into(const std::array<variant_entry<Routine>, N>& rows, std::size_t i, simd_level level,
                     simd_level& widest)
{
    const auto cell = platform::resolve(rows[i].cells, level);
    widest = platform::wider(widest, cell.level);
    return cell.routine;
}

// ---------------------------------------------------------------------------
// Blits.

template <class Row>
void blit_rows32(image32& dst, const image32& src, int x, int y, Row row)
{
    const clip_rect r = clip(src.width, src.height, x, y, dst.width, dst.height);
    if (r.empty())
        return;
    const std::int64_t packed = std::int64_t(r.w) * 4;
    if (dst.bytes_per_row == packed && src.bytes_per_row == packed && std::int64_t(r.w) * r.h <= INT32_MAX) {
        row(dst.row32(r.dst_y) + r.dst_x, src.row32(r.src_y) + r.src_x, r.w * r.h);
        return;
    }
    for (int j = 0; j < r.h; ++j)
        row(dst.row32(r.dst_y + j) + r.dst_x, src.row32(r.src_y + j) + r.src_x, r.w);
}

void blit_rows8(image32& dst, const image8& src, int x, int y, row_lut_op row)
{
    const clip_rect r = clip(src.width, src.height, x, y, dst.width, dst.height);
    if (r.empty())
        return;
    for (int j = 0; j < r.h; ++j)
        row(dst.row32(r.dst_y + j) + r.dst_x, src.row(r.src_y + j) + r.src_x, src.palette.entry, r.w);
}

// Round toward +infinity, then to an integer.
inline std::int64_t round_up(double v) { return std::int64_t(std::ceil(v)); }

void blit_scaled(image32& dst, const image32& src, float cx, float cy, float sx, float sy, scaled_row row)
{
    if (!std::isfinite(cx) || !std::isfinite(cy) || !(sx > 0.0f) || !(sy > 0.0f) || !std::isfinite(sx) ||
        !std::isfinite(sy))
        return;
    const double w = double(src.width) * sx;
    const double h = double(src.height) * sy;
    const std::int64_t x0 = round_up(std::clamp(cx - w / 2, 0.0, double(dst.width)));
    const std::int64_t x1 = round_up(std::clamp(cx + w / 2, 0.0, double(dst.width)));
    const std::int64_t y0 = round_up(std::clamp(cy - h / 2, 0.0, double(dst.height)));
    const std::int64_t y1 = round_up(std::clamp(cy + h / 2, 0.0, double(dst.height)));
    if (x1 - x0 <= 0 || y1 - y0 <= 0)
        return;
    const std::int64_t du = round_up(65536.0 / sx - 1.0);
    const std::int64_t dv = round_up(65536.0 / sy - 1.0);
    const int n = int(x1 - x0);
    const int m = int(y1 - y0);
    // Rounding the start up can put the last sample exactly on the source's
    // width or height (a one-pixel span, or 65536 / scale just above an
    // integer); moving the start back by that fraction of a step keeps every
    // sample inside. The steps are at most 65536 / scale, so the room is there.
    auto first_sample = [](double exact, std::int64_t count, std::int64_t step, int size) {
        const std::int64_t last = std::int64_t(size) * 65536 - 1;
        return std::clamp<std::int64_t>(round_up(exact), 0, std::max<std::int64_t>(0, last - (count - 1) * step));
    };
    const std::int64_t u0 = first_sample(((double(x0) - cx) / sx + src.width / 2.0) * 65536.0, n, du, src.width);
    const std::int64_t v0 = first_sample(((double(y0) - cy) / sy + src.height / 2.0) * 65536.0, m, dv, src.height);
    std::uint32_t v = std::uint32_t(v0);
    for (int j = 0; j < m; ++j, v += std::uint32_t(dv))
        row(dst.row32(int(y0) + j) + x0, src.row32(int(v >> 16)), std::uint32_t(u0), std::uint32_t(du), n);
}

}  // namespace

constinit const blend_table mul_table = make_mul_table();
constinit const blend_table fade_table = make_fade_table();

// Columns: plain, SSE2, SSSE3, AVX2.
constinit const std::array<variant_entry<row_op>, 4> row_op_rows{{
    {"row_over",
     {row_over_plain, TARLO_SSE2_CELL(sse2::row_over<vec128>), nullptr, TARLO_AVX2_CELL(avx2::row_over<vec256>)}},
    {"row_over_alpha",
     {row_over_alpha_plain, TARLO_SSE2_CELL(sse2::row_over_alpha<vec128>), nullptr,
      TARLO_AVX2_CELL(avx2::row_over_alpha<vec256>)}},
    {"row_add",
     {row_add_plain, TARLO_SSE2_CELL(sse2::row_add<vec128>), nullptr, TARLO_AVX2_CELL(avx2::row_add<vec256>)}},
    {"row_sub",
     {row_sub_plain, TARLO_SSE2_CELL(sse2::row_sub<vec128>), nullptr, TARLO_AVX2_CELL(avx2::row_sub<vec256>)}},
}};
constinit const std::array<variant_entry<row_lut_op>, 3> row_lut_op_rows{{
    {"row_add_lut", {row_add_lut_plain, TARLO_SSE2_CELL(row_add_lut_simd), nullptr, nullptr}},
    {"row_sub_lut", {row_sub_lut_plain, TARLO_SSE2_CELL(row_sub_lut_simd), nullptr, nullptr}},
    {"row_copy_lut", {lookup_row8, TARLO_SSE2_CELL(row_copy_lut_simd), nullptr, nullptr}},
}};
// The copy has no SSE2 form: the scalar loop is as fast there.
constinit const std::array<variant_entry<scaled_row>, 3> scaled_row_rows{{
    {"scaled_copy", {scaled_copy_row, nullptr, nullptr, TARLO_AVX2_CELL(scaled_copy_row_avx2)}},
    {"scaled_add", {scaled_add_row_plain, TARLO_SSE2_CELL(scaled_add_row_simd), nullptr, nullptr}},
    {"scaled_sub", {scaled_sub_row_plain, TARLO_SSE2_CELL(scaled_sub_row_simd), nullptr, nullptr}},
}};

row_op_table row_ops = plain_ops;
scaled_row_table scaled_rows = plain_scaled;
opacity_state opacity;

row_op_table row_ops_at(simd_level level, simd_level* resolved)
{
    simd_level widest = simd_level::plain;
    const row_op_table t{
        resolve_into(row_op_rows, 0, level, widest),     resolve_into(row_op_rows, 1, level, widest),
        resolve_into(row_op_rows, 2, level, widest),     resolve_into(row_op_rows, 3, level, widest),
        resolve_into(row_lut_op_rows, 0, level, widest), resolve_into(row_lut_op_rows, 1, level, widest),
        resolve_into(row_lut_op_rows, 2, level, widest),
    };
    if (resolved)
        *resolved = widest;
    return t;
}

scaled_row_table scaled_rows_at(simd_level level, simd_level* resolved)
{
    simd_level widest = simd_level::plain;
    const scaled_row_table t{resolve_into(scaled_row_rows, 0, level, widest),
                             resolve_into(scaled_row_rows, 1, level, widest),
                             resolve_into(scaled_row_rows, 2, level, widest)};
    if (resolved)
        *resolved = widest;
    return t;
}

simd_level resolve_row_ops(simd_level level)
{
    simd_level widest{};
    row_ops = row_ops_at(level, &widest);
    return widest;
}

simd_level resolve_scaled_rows(simd_level level)
{
    simd_level widest{};
    scaled_rows = scaled_rows_at(level, &widest);
    return widest;
}

namespace {
// What the reference-returning forms below hand out; filled on each call.
row_op_table chosen_ops = plain_ops;
scaled_row_table chosen_scaled = plain_scaled;
std::array<row_op_table, platform::simd_level_count> ops_by_level{};
}  // namespace

const row_op_table& select_row_ops(bool simd)
{
    if (!simd)
        return plain_ops;
    chosen_ops = row_ops_at(platform::simd_or_plain(simd));
    return chosen_ops;
}

const row_op_table* simd_row_ops(simd_width width)
{
    const simd_level want = width == simd_width::avx2 ? simd_level::avx2 : simd_level::sse2;
    if (platform::capped_simd_level(want) != want)
        return nullptr;
    row_op_table& t = ops_by_level[std::size_t(want)];
    t = row_ops_at(want);
    return &t;
}

const scaled_row_table& scaled_rows_variant(bool simd)
{
    if (!simd)
        return plain_scaled;
    chosen_scaled = scaled_rows_at(platform::simd_or_plain(simd));
    return chosen_scaled;
}

void init_blend_tables(bool simd) { resolve_row_ops(platform::simd_or_plain(simd)); }

void select_scaled_rows(bool simd) { resolve_scaled_rows(platform::simd_or_plain(simd)); }

void set_opacity(float value)
{
    const float scaled = value * 256.0f;
    // Compare before converting: out-of-range floats must not reach the cast.
    const int a = scaled >= 255.0f ? 255 : scaled > 0.0f ? int(scaled) : 0;
    opacity.a = a;
    opacity.mul_row = mul_table[a];
    opacity.fade_row = fade_table[a];
    opacity.a_words.fill(std::uint16_t(a));
}

void blit_over(image32& dst, const image32& src, int x, int y) { blit_rows32(dst, src, x, y, row_ops.row_over); }
void blit_add(image32& dst, const image32& src, int x, int y) { blit_rows32(dst, src, x, y, row_ops.row_add); }
void blit_sub(image32& dst, const image32& src, int x, int y) { blit_rows32(dst, src, x, y, row_ops.row_sub); }

void blit_add_palette(image32& dst, const image8& src, int x, int y)
{
    blit_rows8(dst, src, x, y, row_ops.row_add_lut);
}

void blit_sub_palette(image32& dst, const image8& src, int x, int y)
{
    blit_rows8(dst, src, x, y, row_ops.row_sub_lut);
}

void blit_scaled_copy(image32& dst, const image32& src, float cx, float cy, float sx, float sy)
{
    blit_scaled(dst, src, cx, cy, sx, sy, scaled_rows.copy);
}

void blit_scaled_add(image32& dst, const image32& src, float cx, float cy, float sx, float sy)
{
    blit_scaled(dst, src, cx, cy, sx, sy, scaled_rows.add);
}

void blit_scaled_sub(image32& dst, const image32& src, float cx, float cy, float sx, float sy)
{
    blit_scaled(dst, src, cx, cy, sx, sy, scaled_rows.sub);
}

}  // namespace tarlo
