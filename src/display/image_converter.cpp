#include "display/image_converter.h"

#include <array>
#include <bit>
#include <cstring>

#include "core/simd_target.h"
#include "core/fatal.h"

namespace tarlo {

static_assert(std::endian::native == std::endian::little,
              "the row routines store pixel values in host order, which must be little-endian");

namespace {

// Unaligned loads and stores: display pitches and file buffers promise no
// alignment, and memcpy of 2 or 4 bytes compiles to a single move.
inline std::uint32_t load32(const std::uint8_t* p)
{
    std::uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}
inline void store32(std::uint8_t* p, std::uint32_t v) { std::memcpy(p, &v, 4); }
inline void store16(std::uint8_t* p, std::uint16_t v) { std::memcpy(p, &v, 2); }

constexpr std::uint32_t to_xbgr32(std::uint32_t p) { return __builtin_bswap32(p) >> 8; }
constexpr std::uint32_t to_rgbx32(std::uint32_t p) { return p << 8; }
constexpr std::uint32_t to_bgrx32(std::uint32_t p) { return __builtin_bswap32(p); }
constexpr std::uint32_t to_rgb565(std::uint32_t p)
{
    return ((p >> 8) & 0xF800) | ((p >> 5) & 0x07E0) | ((p >> 3) & 0x001F);
}
constexpr std::uint32_t to_xrgb1555(std::uint32_t p)
{
    return ((p >> 9) & 0x7C00) | ((p >> 6) & 0x03E0) | ((p >> 3) & 0x001F);
}

// ---- plain routines -------------------------------------------------------

void copy_plain(void* dst, const void* src, std::size_t n)
{
    auto* d = static_cast<std::uint8_t*>(dst);
    auto* s = static_cast<const std::uint8_t*>(src);
    for (std::size_t i = 0; i < n; ++i)
        store32(d + 4 * i, load32(s + 4 * i));
}

template <std::uint32_t (*F)(std::uint32_t)>
void map32_plain(void* dst, const void* src, std::size_t n)
{
    auto* d = static_cast<std::uint8_t*>(dst);
    auto* s = static_cast<const std::uint8_t*>(src);
    for (std::size_t i = 0; i < n; ++i)
        store32(d + 4 * i, F(load32(s + 4 * i)));
}

void rgb24_plain(void* dst, const void* src, std::size_t n)
{
    auto* d = static_cast<std::uint8_t*>(dst);
    auto* s = static_cast<const std::uint8_t*>(src);
    // Four pixels in three words: B0 G0 R0 B1 | G1 R1 B2 G2 | R2 B3 G3 R3.
    for (; n >= 4; n -= 4, s += 16, d += 12) {
        const std::uint32_t p0 = load32(s), p1 = load32(s + 4), p2 = load32(s + 8), p3 = load32(s + 12);
        store32(d, (p0 & 0xFFFFFF) | (p1 << 24));
        store32(d + 4, ((p1 >> 8) & 0xFFFF) | (p2 << 16));
        store32(d + 8, ((p2 >> 16) & 0xFF) | (p3 << 8));
    }
    for (; n > 0; --n, s += 4, d += 3) {
        const std::uint32_t p = load32(s);
        store16(d, std::uint16_t(p));
        d[2] = std::uint8_t(p >> 16);
    }
}

template <std::uint32_t (*F)(std::uint32_t)>
void map16_plain(void* dst, const void* src, std::size_t n)
{
    auto* d = static_cast<std::uint8_t*>(dst);
    auto* s = static_cast<const std::uint8_t*>(src);
    // Two pixels per 32-bit store, the first in the low half.
    for (; n >= 2; n -= 2, s += 8, d += 4)
        store32(d, F(load32(s)) | (F(load32(s + 4)) << 16));
    if (n == 1)
        store16(d, std::uint16_t(F(load32(s))));
}

// ---- SSE2 routines --------------------------------------------------------
// Each handles whole blocks and leaves the last few pixels to its plain twin.

#if TARLO_HAVE_SSE2

inline __m128i load128(const std::uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
inline void store128(std::uint8_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }

// The C library's copy already uses the widest moves the processor has.
void copy_sse2(void* dst, const void* src, std::size_t n) { std::memcpy(dst, src, 4 * n); }

inline __m128i xbgr32_4(__m128i p)
{
    // Red and blue sit in the two 16-bit halves of each word: swap the halves.
    const __m128i red_blue = _mm_and_si128(p, _mm_set1_epi32(0x00FF00FF));
    const __m128i swapped = _mm_shufflehi_epi16(_mm_shufflelo_epi16(red_blue, 0xB1), 0xB1);
    return _mm_or_si128(swapped, _mm_and_si128(p, _mm_set1_epi32(0xFF00)));
}
inline __m128i rgbx32_4(__m128i p) { return _mm_slli_epi32(p, 8); }
inline __m128i bgrx32_4(__m128i p)
{
    // Swap the bytes of each 16-bit half, then the halves of each word.
    const __m128i swapped = _mm_or_si128(_mm_slli_epi16(p, 8), _mm_srli_epi16(p, 8));
    return _mm_shufflehi_epi16(_mm_shufflelo_epi16(swapped, 0xB1), 0xB1);
}

template <__m128i (*F)(__m128i), void (*Tail)(void*, const void*, std::size_t)>
void map32_sse2(void* dst, const void* src, std::size_t n)
{
    auto* d = static_cast<std::uint8_t*>(dst);
    auto* s = static_cast<const std::uint8_t*>(src);
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m128i a = load128(s + 4 * i), b = load128(s + 4 * i + 16);
        store128(d + 4 * i, F(a));
        store128(d + 4 * i + 16, F(b));
    }
    Tail(d + 4 * i, s + 4 * i, n - i);
}

// Each 64-bit lane of the result holds its two pixels side by side in the low
// 6 bytes (B0 G0 R0 B1 G1 R1), the top 2 bytes zero.
inline __m128i rgb24_pairs(__m128i p)
{
    const __m128i first = _mm_set1_epi64x(0x0000000000FFFFFF);
    const __m128i second = _mm_set1_epi64x(0x00FFFFFF00000000);
    return _mm_or_si128(_mm_and_si128(p, first), _mm_srli_epi64(_mm_and_si128(p, second), 8));
}

void rgb24_sse2(void* dst, const void* src, std::size_t n)
{
    auto* d = static_cast<std::uint8_t*>(dst);
    auto* s = static_cast<const std::uint8_t*>(src);
    // Sixteen pixels are eight 6-byte pairs P0 .. P7 that must become six
    // 8-byte words: Q0 = P0 | P1 << 48, Q1 = P1 >> 16 | P2 << 32,
    // Q2 = P2 >> 32 | P3 << 16, and Q3 .. Q5 the same from P4 .. P7. Pairing
    // P0 with P4, P1 with P5 and so on lets both halves of a register take the
    // same shifts, so byte shuffles are only needed to regroup the words.
    for (; n >= 16; n -= 16, s += 64, d += 48) {
        const __m128i p01 = rgb24_pairs(load128(s)), p23 = rgb24_pairs(load128(s + 16));
        const __m128i p45 = rgb24_pairs(load128(s + 32)), p67 = rgb24_pairs(load128(s + 48));
        const __m128i p04 = _mm_unpacklo_epi64(p01, p45), p15 = _mm_unpackhi_epi64(p01, p45);
        const __m128i p26 = _mm_unpacklo_epi64(p23, p67), p37 = _mm_unpackhi_epi64(p23, p67);
        const __m128i q03 = _mm_or_si128(p04, _mm_slli_epi64(p15, 48));
        const __m128i q14 = _mm_or_si128(_mm_srli_epi64(p15, 16), _mm_slli_epi64(p26, 32));
        const __m128i q25 = _mm_or_si128(_mm_srli_epi64(p26, 32), _mm_slli_epi64(p37, 16));
        store128(d, _mm_unpacklo_epi64(q03, q14));
        store128(d + 16, _mm_castpd_si128(_mm_shuffle_pd(_mm_castsi128_pd(q25), _mm_castsi128_pd(q03), 0b10)));
        store128(d + 32, _mm_unpackhi_epi64(q14, q25));
    }
    rgb24_plain(d, s, n);
}

// Byte shuffles, compiled for SSSE3 alone and only called where the processor
// has it. Each masked shuffle gathers the colour bytes of four pixels into
// their final places in one output block, zeroing the rest (mask byte 0x80),
// so the three stores of sixteen pixels are each two shuffles ORed together.
struct rgb24_masks {
    alignas(16) std::uint8_t a0[16], b0[16], b1[16], c1[16], c2[16], d2[16];
};

// Mask for a block whose bytes [first, first + count) take packed bytes
// [from, from + count) of one four-pixel group; packed byte j is byte
// 4 * (j / 3) + j % 3 of the source, dropping every fourth.
constexpr void rgb24_mask(std::uint8_t (&m)[16], int first, int count, int from)
{
    for (int k = 0; k < 16; ++k)
        m[k] = 0x80;
    for (int k = 0; k < count; ++k) {
        const int j = from + k;
        m[first + k] = std::uint8_t(4 * (j / 3) + j % 3);
    }
}

constexpr rgb24_masks make_rgb24_masks()
{
    rgb24_masks m{};
    rgb24_mask(m.a0, 0, 12, 0);   // block 0: pixels 0-3, then the first 4 bytes of 4-7
    rgb24_mask(m.b0, 12, 4, 0);
    rgb24_mask(m.b1, 0, 8, 4);    // block 1: the other 8 bytes of 4-7, then 8 bytes of 8-11
    rgb24_mask(m.c1, 8, 8, 0);
    rgb24_mask(m.c2, 0, 4, 8);    // block 2: the last 4 bytes of 8-11, then pixels 12-15
    rgb24_mask(m.d2, 4, 12, 0);
    return m;
}
constexpr rgb24_masks rgb24_shuffles = make_rgb24_masks();

__attribute__((target("ssse3"))) void rgb24_ssse3(void* dst, const void* src, std::size_t n)
{
    auto* d = static_cast<std::uint8_t*>(dst);
    auto* s = static_cast<const std::uint8_t*>(src);
    const __m128i a0 = load128(rgb24_shuffles.a0), b0 = load128(rgb24_shuffles.b0);
    const __m128i b1 = load128(rgb24_shuffles.b1), c1 = load128(rgb24_shuffles.c1);
    const __m128i c2 = load128(rgb24_shuffles.c2), d2 = load128(rgb24_shuffles.d2);
    for (; n >= 16; n -= 16, s += 64, d += 48) {
        const __m128i a = load128(s), b = load128(s + 16), c = load128(s + 32), e = load128(s + 48);
        store128(d, _mm_or_si128(_mm_shuffle_epi8(a, a0), _mm_shuffle_epi8(b, b0)));
        store128(d + 16, _mm_or_si128(_mm_shuffle_epi8(b, b1), _mm_shuffle_epi8(c, c1)));
        store128(d + 32, _mm_or_si128(_mm_shuffle_epi8(c, c2), _mm_shuffle_epi8(e, d2)));
    }
    rgb24_plain(d, s, n);
}

// The 16-bit formulas through one multiply-add: masking red and blue to their
// kept bits and multiplying the red half by 8192 and the blue half by 4 (or 8)
// lines them up with the masked green, giving the pixel shifted left by 5 (or
// 6); the shift back is folded into a sign-extending shift so that the signed
// pack keeps all 16 bits.
inline __m128i rgb565_4(__m128i p)
{
    const __m128i red_blue = _mm_set1_epi32(0x00F800F8), green = _mm_set1_epi32(0x0000FC00);
    const __m128i factors = _mm_set1_epi32(0x20000004);
    const __m128i v = _mm_or_si128(_mm_madd_epi16(_mm_and_si128(p, red_blue), factors), _mm_and_si128(p, green));
    return _mm_srai_epi32(_mm_slli_epi32(v, 11), 16);
}
inline __m128i xrgb1555_4(__m128i p)
{
    const __m128i red_blue = _mm_set1_epi32(0x00F800F8), green = _mm_set1_epi32(0x0000F800);
    const __m128i factors = _mm_set1_epi32(0x20000008);
    const __m128i v = _mm_or_si128(_mm_madd_epi16(_mm_and_si128(p, red_blue), factors), _mm_and_si128(p, green));
    return _mm_srli_epi32(v, 6);  // at most 0x7FFF: the signed pack keeps it
}

template <__m128i (*F)(__m128i), void (*Tail)(void*, const void*, std::size_t)>
void map16_sse2(void* dst, const void* src, std::size_t n)
{
    auto* d = static_cast<std::uint8_t*>(dst);
    auto* s = static_cast<const std::uint8_t*>(src);
    for (; n >= 16; n -= 16, s += 64, d += 32) {
        const __m128i a = F(load128(s)), b = F(load128(s + 16));
        const __m128i c = F(load128(s + 32)), e = F(load128(s + 48));
        store128(d, _mm_packs_epi32(a, b));
        store128(d + 16, _mm_packs_epi32(c, e));
    }
    Tail(d, s, n);
}

#endif

using platform::simd_level;

struct converter_row {
    const pixel_layout* source;
    const pixel_layout* target;
    platform::variant_row<row_routine> cells;  // plain, SSE2, SSSE3, AVX2
};

constexpr converter_row converter_rows[] = {
    {&xrgb32_layout, &xrgb32_layout, {copy_plain, TARLO_SSE2_CELL(copy_sse2), nullptr, nullptr}},
    {&xrgb32_layout, &xbgr32_layout,
     {map32_plain<to_xbgr32>, TARLO_SSE2_CELL((map32_sse2<xbgr32_4, map32_plain<to_xbgr32>>)), nullptr, nullptr}},
    {&xrgb32_layout, &rgbx32_layout,
     {map32_plain<to_rgbx32>, TARLO_SSE2_CELL((map32_sse2<rgbx32_4, map32_plain<to_rgbx32>>)), nullptr, nullptr}},
    {&xrgb32_layout, &bgrx32_layout,
     {map32_plain<to_bgrx32>, TARLO_SSE2_CELL((map32_sse2<bgrx32_4, map32_plain<to_bgrx32>>)), nullptr, nullptr}},
    {&xrgb32_layout, &rgb24_layout,
     {rgb24_plain, TARLO_SSE2_CELL(rgb24_sse2), TARLO_SSSE3_CELL(rgb24_ssse3), nullptr}},
    {&xrgb32_layout, &rgb565_layout,
     {map16_plain<to_rgb565>, TARLO_SSE2_CELL((map16_sse2<rgb565_4, map16_plain<to_rgb565>>)), nullptr, nullptr}},
    {&xrgb32_layout, &xrgb1555_layout,
     {map16_plain<to_xrgb1555>, TARLO_SSE2_CELL((map16_sse2<xrgb1555_4, map16_plain<to_xrgb1555>>)), nullptr,
      nullptr}},
};
constexpr std::size_t converter_count = std::size(converter_rows);

// One resolved table per level, filled when asked for: converters handed out
// stay where they are.
std::array<std::array<image_converter, converter_count>, platform::simd_level_count> tables{};

std::span<const image_converter> table_at(simd_level level, simd_level* resolved = nullptr)
{
    level = platform::capped_simd_level(level);
    auto& t = tables[std::size_t(level)];
    simd_level widest = simd_level::plain;
    for (std::size_t i = 0; i < converter_count; ++i) {
        const converter_row& r = converter_rows[i];
        const auto cell = platform::resolve(r.cells, level);
        widest = platform::wider(widest, cell.level);
        t[i] = {r.source, r.target, cell.routine};
    }
    if (resolved)
        *resolved = widest;
    return t;
}

simd_level level_in_use = simd_level::plain;

}  // namespace

std::span<const image_converter> converter_table(simd_level level)
{
    return table_at(level);
}

std::span<const image_converter> converter_table(bool simd)
{
    return table_at(platform::simd_or_plain(simd));
}

simd_level resolve_converters(simd_level level)
{
    simd_level widest{};
    table_at(level, &widest);
    level_in_use = platform::capped_simd_level(level);
    return widest;
}

row_routine rgb24_routine(rgb24_variant variant)
{
    switch (variant) {
    case rgb24_variant::plain:
        return rgb24_plain;
    case rgb24_variant::sse2:
        return TARLO_SSE2_CELL(rgb24_sse2);
    case rgb24_variant::ssse3:
        return int(platform::processor_simd_level()) >= int(simd_level::ssse3) ? TARLO_SSSE3_CELL(rgb24_ssse3)
                                                                                 : nullptr;
    }
    return nullptr;
}

void select_converters(bool simd) { resolve_converters(platform::simd_or_plain(simd)); }

const image_converter* find_converter(const pixel_layout* source, const pixel_layout* target, bool simd)
{
    return find_converter(source, target, platform::simd_or_plain(simd));
}

const image_converter* find_converter(const pixel_layout* source, const pixel_layout* target, simd_level level)
{
    for (const image_converter& c : table_at(level))
        if (layouts_equal(c.source, source) && layouts_equal(c.target, target))
            return &c;
    return nullptr;
}

const image_converter* find_converter(const pixel_layout* source, const pixel_layout* target)
{
    return find_converter(source, target, level_in_use);
}

void image_converter::convert(const image& source, image& target) const
{
    if (!source.same_size(target))
        fatal("different image sizes in image_converter::convert()");
    const int w = source.width, h = source.height;
    if (w <= 0 || h <= 0)
        return;
    const std::int64_t source_row = std::int64_t(w) * source.format->bits_per_pixel / 8;
    const std::int64_t target_row = std::int64_t(w) * target.format->bits_per_pixel / 8;
    if (source.bytes_per_row == source_row && target.bytes_per_row == target_row) {
        routine(target.pixels, source.pixels, std::size_t(w) * std::size_t(h));
        return;
    }
    for (int y = 0; y < h; ++y)
        routine(target.row(y), source.row(y), std::size_t(w));
}

}  // namespace tarlo
