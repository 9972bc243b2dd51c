#include "render/span_routines.h"

#include <algorithm>
#include <cstring>
#include <span>

#include "core/simd_target.h"
#include "resources/image.h"

namespace tarlo {

namespace {

// Texel reads go through memcpy: the texture buffer is plain bytes to us and
// the bilinear neighbours may straddle rows.
inline uint32_t texel_at(const uint32_t* texels, uint32_t offset)
{
    uint32_t t;
    std::memcpy(&t, reinterpret_cast<const unsigned char*>(texels) + offset, sizeof t);
    return t;
}

constexpr uint32_t top_byte = 0xFF000000u;

// Per colour byte min(255, d + s); top byte d OR s.
constexpr uint32_t add_colour_bytes(uint32_t d, uint32_t s)
{
    uint32_t result = (d | s) & top_byte;
    for (int shift = 0; shift < 24; shift += 8) {
        uint32_t sum = ((d >> shift) & 0xFF) + ((s >> shift) & 0xFF);
        result |= std::min<uint32_t>(sum, 255) << shift;
    }
    return result;
}

// Per colour byte max(0, d - s); top byte d AND s.
constexpr uint32_t sub_colour_bytes(uint32_t d, uint32_t s)
{
    uint32_t result = (d & s) & top_byte;
    for (int shift = 0; shift < 24; shift += 8) {
        int difference = int((d >> shift) & 0xFF) - int((s >> shift) & 0xFF);
        result |= uint32_t(std::max(difference, 0)) << shift;
    }
    return result;
}

// All four bytes saturating: the bilinear routines have no plain table entry,
// so their scalar twin follows the SIMD byte rules exactly.
constexpr uint32_t add_all_bytes(uint32_t d, uint32_t s)
{
    uint32_t result = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        uint32_t sum = ((d >> shift) & 0xFF) + ((s >> shift) & 0xFF);
        result |= std::min<uint32_t>(sum, 255) << shift;
    }
    return result;
}

constexpr uint32_t sub_all_bytes(uint32_t d, uint32_t s)
{
    uint32_t result = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        int difference = int((d >> shift) & 0xFF) - int((s >> shift) & 0xFF);
        result |= uint32_t(std::max(difference, 0)) << shift;
    }
    return result;
}

struct bilinear_weights {
    uint32_t w00, w10, w01, w11;
};

// Weights are the high halves of products of 12-bit fractions, so they sum to
// at most 255 and fu = fv = 0 gives (T00 * 255) >> 8, not T00.
constexpr bilinear_weights weights_for(uint32_t u, uint32_t v)
{
    uint32_t fu = (u & 0xFFFF) >> 4;
    uint32_t fv = (v & 0xFFFF) >> 4;
    return {((4095 - fu) * (4095 - fv)) >> 16, (fu * (4095 - fv)) >> 16, ((4095 - fu) * fv) >> 16,
            (fu * fv) >> 16};
}

inline uint32_t bilinear_sample(const uint32_t* texels, uint32_t u, uint32_t v, uint32_t mask)
{
    uint32_t offset = texel_offset(u, v, mask);
    uint32_t t00 = texel_at(texels, offset);
    uint32_t t10 = texel_at(texels, offset + 4);
    uint32_t t01 = texel_at(texels, offset + texture_pitch);
    uint32_t t11 = texel_at(texels, offset + 1028);
    bilinear_weights w = weights_for(u, v);
    uint32_t result = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        uint32_t sum = ((t00 >> shift) & 0xFF) * w.w00 + ((t10 >> shift) & 0xFF) * w.w10 +
                       ((t01 >> shift) & 0xFF) * w.w01 + ((t11 >> shift) & 0xFF) * w.w11;
        result |= (sum >> 8) << shift;
    }
    return result;
}

#if TARLO_HAVE_SSE2
// --- SIMD helpers: one pixel in the low lane, or four in a register ---------

inline __m128i load_pixel(const uint32_t* p)
{
    return _mm_cvtsi32_si128(int(*p));
}

inline void store_pixel(uint32_t* p, __m128i x)
{
    *p = uint32_t(_mm_cvtsi128_si32(x));
}

inline __m128i halve_bytes(__m128i x)
{
    return _mm_and_si128(_mm_srli_epi16(x, 1), _mm_set1_epi8(0x7F));
}

// Runs op over the span four pixels at a time with unaligned accesses: short
// spans of any alignment dominate, and a head loop up to 16-byte alignment
// costs more in mispredicted branches than it saves. Each pixel's result
// depends on that pixel alone, so groups may overlap as long as each is
// computed from the pixels as they were before any was written: a span of
// four or more takes a group on its first and one on its last four pixels,
// and groups in between only when longer than eight; a shorter one takes its
// first, middle and last pixel (for one to three pixels, one to three
// different ones). Few branches, all on the length, which the predictor
// cannot guess for spans of a few pixels.
template <class Op>
inline void simd_flat_span(uint32_t* target, int count, Op op)
{
    if (count >= 4) {
        __m128i* first = reinterpret_cast<__m128i*>(target);
        __m128i* last = reinterpret_cast<__m128i*>(target + count - 4);
        const __m128i first_result = op(_mm_loadu_si128(first)), last_result = op(_mm_loadu_si128(last));
        _mm_storeu_si128(first, first_result);
        for (int i = 4; i < count - 4; i += 4) {
            __m128i* p = reinterpret_cast<__m128i*>(target + i);
            _mm_storeu_si128(p, op(_mm_loadu_si128(p)));
        }
        _mm_storeu_si128(last, last_result);
        return;
    }
    if (count <= 0) return;
    uint32_t* middle = target + count / 2;
    uint32_t* end = target + count - 1;
    const __m128i a = op(load_pixel(target)), b = op(load_pixel(middle)), c = op(load_pixel(end));
    store_pixel(target, a);
    store_pixel(middle, b);
    store_pixel(end, c);
}

// Four texel addresses at a time: u and v of four neighbouring pixels in the
// lanes, each step adding four pixels' worth of du and dv.
struct simd_texel_walk {
    simd_texel_walk(uint32_t u, uint32_t v, uint32_t du, uint32_t dv, uint32_t mask)
        : u(_mm_add_epi32(_mm_set1_epi32(int(u)), lane_multiples(du))),
          v(_mm_add_epi32(_mm_set1_epi32(int(v)), lane_multiples(dv))),
          du4(_mm_set1_epi32(int(du * 4))),
          dv4(_mm_set1_epi32(int(dv * 4))),
          mask(_mm_set1_epi32(int(mask)))
    {
    }

    // 0, d, 2d, 3d (SSE2 has no 32-bit lane multiply).
    static __m128i lane_multiples(uint32_t d)
    {
        return _mm_set_epi32(int(d * 3), int(d * 2), int(d), 0);
    }

    // The texel byte offsets of the next four pixels.
    __m128i next_offsets()
    {
        __m128i offsets = _mm_add_epi32(_mm_srli_epi32(_mm_and_si128(u, mask), 14),
                                        _mm_srli_epi32(_mm_and_si128(v, mask), 6));
        u = _mm_add_epi32(u, du4);
        v = _mm_add_epi32(v, dv4);
        return offsets;
    }

    // The four texels of the next four pixels.
    __m128i next(const uint32_t* texels)
    {
        alignas(16) uint32_t o[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(o), next_offsets());
        return _mm_set_epi32(int(texel_at(texels, o[3])), int(texel_at(texels, o[2])),
                             int(texel_at(texels, o[1])), int(texel_at(texels, o[0])));
    }

    __m128i u, v, du4, dv4, mask;
};

// Texture spans combine four gathered texels at a time with the target,
// grouped as in simd_flat_span: each group's texture walk starts as many
// steps in as the group (the same wrapping sums the scalar walk reaches).
template <class Op>
inline void simd_texture_span(uint32_t* target, const uint32_t* texels, int count, uint32_t u,
                              uint32_t v, uint32_t du, uint32_t dv, uint32_t mask, Op op)
{
    if (count >= 4) {
        const uint32_t back = uint32_t(count - 4);
        simd_texel_walk walk(u, v, du, dv, mask), last_walk(u + back * du, v + back * dv, du, dv, mask);
        __m128i* first = reinterpret_cast<__m128i*>(target);
        __m128i* last = reinterpret_cast<__m128i*>(target + count - 4);
        const __m128i first_result = op(_mm_loadu_si128(first), walk.next(texels));
        const __m128i last_result = op(_mm_loadu_si128(last), last_walk.next(texels));
        _mm_storeu_si128(first, first_result);
        for (int i = 4; i < count - 4; i += 4) {
            __m128i* p = reinterpret_cast<__m128i*>(target + i);
            _mm_storeu_si128(p, op(_mm_loadu_si128(p), walk.next(texels)));
        }
        _mm_storeu_si128(last, last_result);
        return;
    }
    if (count <= 0) return;
    auto pixel = [&](uint32_t i) {
        const uint32_t offset = texel_offset(u + i * du, v + i * dv, mask);
        return op(load_pixel(target + i), _mm_cvtsi32_si128(int(texel_at(texels, offset))));
    };
    const uint32_t middle = uint32_t(count / 2), end = uint32_t(count - 1);
    const __m128i a = pixel(0), b = pixel(middle), c = pixel(end);
    store_pixel(target, a);
    store_pixel(target + middle, b);
    store_pixel(target + end, c);
}

// Bilinear sample with the four texels widened to 16-bit lanes.
inline __m128i simd_bilinear_sample(const uint32_t* texels, uint32_t u, uint32_t v, uint32_t mask)
{
    uint32_t offset = texel_offset(u, v, mask);
    const __m128i zero = _mm_setzero_si128();
    __m128i top = _mm_unpacklo_epi32(_mm_cvtsi32_si128(int(texel_at(texels, offset))),
                                     _mm_cvtsi32_si128(int(texel_at(texels, offset + 4))));
    __m128i bottom = _mm_unpacklo_epi32(_mm_cvtsi32_si128(int(texel_at(texels, offset + texture_pitch))),
                                        _mm_cvtsi32_si128(int(texel_at(texels, offset + 1028))));
    bilinear_weights w = weights_for(u, v);
    __m128i w_top = _mm_set_epi16(short(w.w10), short(w.w10), short(w.w10), short(w.w10),
                                  short(w.w00), short(w.w00), short(w.w00), short(w.w00));
    __m128i w_bottom = _mm_set_epi16(short(w.w11), short(w.w11), short(w.w11), short(w.w11),
                                     short(w.w01), short(w.w01), short(w.w01), short(w.w01));
    // Each product is at most 255 * 255 and the weights sum to at most 255,
    // so the 16-bit lane sums cannot overflow.
    __m128i sum = _mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(top, zero), w_top),
                                _mm_mullo_epi16(_mm_unpacklo_epi8(bottom, zero), w_bottom));
    sum = _mm_add_epi16(sum, _mm_srli_si128(sum, 8));
    return _mm_packus_epi16(_mm_srli_epi16(sum, 8), zero);
}

template <class Op>
inline void simd_bilinear_span(uint32_t* target, const uint32_t* texels, int count, uint32_t u,
                               uint32_t v, uint32_t du, uint32_t dv, uint32_t mask, Op op)
{
    for (; count > 0; --count, ++target) {
        store_pixel(target, op(load_pixel(target), simd_bilinear_sample(texels, u, v, mask)));
        u += du;
        v += dv;
    }
}
#endif

// The plain texture walk: pixel i combines the target with the sample at
// (u + i du, v + i dv), coordinates wrapping modulo 2^32.
template <class Sample, class Combine>
inline void texture_walk(uint32_t* target, const uint32_t* texels, int count, int u, int v, int du, int dv,
                         uint32_t mask, Sample sample, Combine combine)
{
    uint32_t uu = uint32_t(u), vv = uint32_t(v);
    for (int i = 0; i < count; ++i) {
        target[i] = combine(target[i], sample(texels, uu, vv, mask));
        uu += uint32_t(du);
        vv += uint32_t(dv);
    }
}

inline uint32_t nearest_sample(const uint32_t* texels, uint32_t u, uint32_t v, uint32_t mask)
{
    return texel_at(texels, texel_offset(u, v, mask));
}

constexpr auto replace = [](uint32_t, uint32_t s) { return s; };

}  // namespace

// --- Shared routines -------------------------------------------------------

void span_fill(uint32_t* target, uint32_t colour, int count)
{
    fill_row32(target, colour, count);
}

void span_texture_copy(uint32_t* target, const uint32_t* texels, int count, int u, int v, int du,
                       int dv, uint32_t mask)
{
    texture_walk(target, texels, count, u, v, du, dv, mask, nearest_sample, replace);
}

void span_texture_copy_depth(uint32_t* target, const uint32_t* texels, int count, int u, int v,
                             int du, int dv, uint32_t mask, uint16_t* depth, int W, int dW)
{
    uint32_t uu = uint32_t(u), vv = uint32_t(v), ww = uint32_t(W);
    for (int i = 0; i < count; ++i) {
        uint32_t offset = texel_offset(uu, vv, mask);
        // A logical shift: w = 1 (W wrapped to 2^31) still reads as nearest.
        uint16_t z = uint16_t(ww >> 15);
        uu += uint32_t(du);
        vv += uint32_t(dv);
        ww += uint32_t(dW);
        if (z >= depth[i]) {
            depth[i] = z;
            target[i] = texel_at(texels, offset);
        }
    }
}

// --- Plain variants --------------------------------------------------------

namespace plain {

void span_add(uint32_t* target, uint32_t colour, int count)
{
    for (int i = 0; i < count; ++i)
        target[i] = add_colour_bytes(target[i], colour);
}

void span_sub(uint32_t* target, uint32_t colour, int count)
{
    for (int i = 0; i < count; ++i)
        target[i] = sub_colour_bytes(target[i], colour);
}

void span_average(uint32_t* target, uint32_t colour, int count)
{
    uint32_t half = (colour >> 1) & 0x007F7F7F;
    for (int i = 0; i < count; ++i)
        target[i] = ((target[i] >> 1) & 0x007F7F7F) + half;
}

void span_half_add(uint32_t* target, uint32_t colour, int count)
{
    for (int i = 0; i < count; ++i)
        target[i] = add_colour_bytes((target[i] >> 1) & 0x007F7F7F, colour);
}

void span_texture_add(uint32_t* target, const uint32_t* texels, int count, int u, int v, int du,
                      int dv, uint32_t mask)
{
    texture_walk(target, texels, count, u, v, du, dv, mask, nearest_sample, add_colour_bytes);
}

void span_texture_sub(uint32_t* target, const uint32_t* texels, int count, int u, int v, int du,
                      int dv, uint32_t mask)
{
    texture_walk(target, texels, count, u, v, du, dv, mask, nearest_sample, sub_colour_bytes);
}

void span_bilinear_copy(uint32_t* target, const uint32_t* texels, int count, int u, int v, int du,
                        int dv, uint32_t mask)
{
    texture_walk(target, texels, count, u, v, du, dv, mask, bilinear_sample, replace);
}

void span_bilinear_add(uint32_t* target, const uint32_t* texels, int count, int u, int v, int du,
                       int dv, uint32_t mask)
{
    texture_walk(target, texels, count, u, v, du, dv, mask, bilinear_sample, add_all_bytes);
}

void span_bilinear_sub(uint32_t* target, const uint32_t* texels, int count, int u, int v, int du,
                       int dv, uint32_t mask)
{
    texture_walk(target, texels, count, u, v, du, dv, mask, bilinear_sample, sub_all_bytes);
}

void lite_apply(uint32_t* target, int16_t* lite, const uint32_t* light_table, int count)
{
    for (int i = 0; i < count; ++i) {
        int level = std::clamp<int>(lite[i], 0, 255);
        target[i] = add_colour_bytes(target[i], light_table[level]);
        lite[i] = 0;
    }
}

}  // namespace plain

// --- SIMD variants ---------------------------------------------------------

#if TARLO_HAVE_SSE2
namespace simd {

void span_add(uint32_t* target, uint32_t colour, int count)
{
    const __m128i s = _mm_set1_epi32(int(colour));
    simd_flat_span(target, count, [s](__m128i d) { return _mm_adds_epu8(d, s); });
}

void span_sub(uint32_t* target, uint32_t colour, int count)
{
    const __m128i s = _mm_set1_epi32(int(colour));
    simd_flat_span(target, count, [s](__m128i d) { return _mm_subs_epu8(d, s); });
}

void span_average(uint32_t* target, uint32_t colour, int count)
{
    const __m128i half = halve_bytes(_mm_set1_epi32(int(colour)));
    simd_flat_span(target, count, [half](__m128i d) { return _mm_adds_epu8(halve_bytes(d), half); });
}

void span_half_add(uint32_t* target, uint32_t colour, int count)
{
    const __m128i s = _mm_set1_epi32(int(colour));
    simd_flat_span(target, count, [s](__m128i d) { return _mm_adds_epu8(halve_bytes(d), s); });
}

void span_texture_copy(uint32_t* target, const uint32_t* texels, int count, int u, int v, int du,
                       int dv, uint32_t mask)
{
    // A copy needs no texel vector: four offsets per step in SSE2, then each
    // texel goes straight to its pixel. Each pixel is its own texel, so the
    // groups of simd_texture_span may overlap without care for order.
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(texels);
    auto copy_four = [bytes](uint32_t* at, __m128i offsets) {
        alignas(16) uint32_t o[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(o), offsets);
        // Written out: the compiler keeps a loop of four here, at a third of the speed.
        std::memcpy(at + 0, bytes + o[0], 4);
        std::memcpy(at + 1, bytes + o[1], 4);
        std::memcpy(at + 2, bytes + o[2], 4);
        std::memcpy(at + 3, bytes + o[3], 4);
    };
    const uint32_t uu = uint32_t(u), vv = uint32_t(v), su = uint32_t(du), sv = uint32_t(dv);
    if (count >= 4) {
        const uint32_t back = uint32_t(count - 4);
        simd_texel_walk walk(uu, vv, su, sv, mask), last_walk(uu + back * su, vv + back * sv, su, sv, mask);
        copy_four(target, walk.next_offsets());
        for (int i = 4; i < count - 4; i += 4) copy_four(target + i, walk.next_offsets());
        copy_four(target + count - 4, last_walk.next_offsets());
        return;
    }
    if (count <= 0) return;
    for (const uint32_t i : {0u, uint32_t(count / 2), uint32_t(count - 1)})
        target[i] = texel_at(texels, texel_offset(uu + i * su, vv + i * sv, mask));
}

void span_texture_add(uint32_t* target, const uint32_t* texels, int count, int u, int v, int du,
                      int dv, uint32_t mask)
{
    simd_texture_span(target, texels, count, uint32_t(u), uint32_t(v), uint32_t(du), uint32_t(dv),
                      mask, [](__m128i d, __m128i t) { return _mm_adds_epu8(d, t); });
}

void span_texture_sub(uint32_t* target, const uint32_t* texels, int count, int u, int v, int du,
                      int dv, uint32_t mask)
{
    simd_texture_span(target, texels, count, uint32_t(u), uint32_t(v), uint32_t(du), uint32_t(dv),
                      mask, [](__m128i d, __m128i t) { return _mm_subs_epu8(d, t); });
}

void span_bilinear_copy(uint32_t* target, const uint32_t* texels, int count, int u, int v, int du,
                        int dv, uint32_t mask)
{
    simd_bilinear_span(target, texels, count, uint32_t(u), uint32_t(v), uint32_t(du), uint32_t(dv),
                       mask, [](__m128i, __m128i f) { return f; });
}

void span_bilinear_add(uint32_t* target, const uint32_t* texels, int count, int u, int v, int du,
                       int dv, uint32_t mask)
{
    simd_bilinear_span(target, texels, count, uint32_t(u), uint32_t(v), uint32_t(du), uint32_t(dv),
                       mask, [](__m128i d, __m128i f) { return _mm_adds_epu8(d, f); });
}

void span_bilinear_sub(uint32_t* target, const uint32_t* texels, int count, int u, int v, int du,
                       int dv, uint32_t mask)
{
    simd_bilinear_span(target, texels, count, uint32_t(u), uint32_t(v), uint32_t(du), uint32_t(dv),
                       mask, [](__m128i d, __m128i f) { return _mm_subs_epu8(d, f); });
}

void lite_apply(uint32_t* target, int16_t* lite, const uint32_t* light_table, int count)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i top = _mm_set1_epi16(255);
    // Pixels i .. i + 3 with their lite entries as they are now.
    auto four = [&](int i) {
        __m128i levels = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(lite + i));
        levels = _mm_min_epi16(_mm_max_epi16(levels, zero), top);
        alignas(16) uint16_t index[8];
        _mm_store_si128(reinterpret_cast<__m128i*>(index), levels);
        const __m128i light = _mm_set_epi32(int(light_table[index[3]]), int(light_table[index[2]]),
                                            int(light_table[index[1]]), int(light_table[index[0]]));
        return _mm_adds_epu8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(target + i)), light);
    };
    auto store_four = [&](int i, __m128i pixels) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(target + i), pixels);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(lite + i), zero);
    };
    // Grouped as simd_flat_span, each group taken before any of its entries
    // is cleared.
    if (count >= 4) {
        const __m128i first = four(0), last = four(count - 4);
        store_four(0, first);
        for (int i = 4; i < count - 4; i += 4) store_four(i, four(i));
        store_four(count - 4, last);
        return;
    }
    if (count <= 0) return;
    auto one = [&](int i) {
        const int level = std::clamp<int>(lite[i], 0, 255);
        return _mm_adds_epu8(load_pixel(target + i), _mm_cvtsi32_si128(int(light_table[level])));
    };
    const int middle = count / 2, end = count - 1;
    const __m128i a = one(0), b = one(middle), c = one(end);
    store_pixel(target, a);
    store_pixel(target + middle, b);
    store_pixel(target + end, c);
    lite[0] = lite[middle] = lite[end] = 0;
}

}  // namespace simd
#endif

#if TARLO_HAVE_AVX2
TARLO_BEGIN_AVX2

namespace simd {

namespace {

// Four texels from the byte offsets packed two per 64-bit word.
inline __m128i texels_at(const uint32_t* texels, uint64_t ab, uint64_t cd)
{
    __m128i x = _mm_cvtsi32_si128(int(texel_at(texels, uint32_t(ab))));
    x = _mm_insert_epi32(x, int(texel_at(texels, uint32_t(ab >> 32))), 1);
    x = _mm_insert_epi32(x, int(texel_at(texels, uint32_t(cd))), 2);
    return _mm_insert_epi32(x, int(texel_at(texels, uint32_t(cd >> 32))), 3);
}

// Eight texel addresses at a time, as simd_texel_walk does four: u and v of
// eight neighbouring pixels in the lanes, each step adding eight pixels'
// worth. Lane multiplies keep the low 32 bits: the walk wraps like the plain
// one, so a group computed directly (`offsets_at`) meets the stepped ones.
struct avx2_texel_walk {
    avx2_texel_walk(uint32_t u, uint32_t v, uint32_t du, uint32_t dv, uint32_t mask)
        : u0(u), v0(v), du(du), dv(dv),
          du_lanes(_mm256_mullo_epi32(_mm256_set1_epi32(int(du)), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7))),
          dv_lanes(_mm256_mullo_epi32(_mm256_set1_epi32(int(dv)), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7))),
          du8(_mm256_set1_epi32(int(du * 8))),
          dv8(_mm256_set1_epi32(int(dv * 8))),
          mask(_mm256_set1_epi32(int(mask))),
          uu(_mm256_add_epi32(_mm256_set1_epi32(int(u)), du_lanes)),
          vv(_mm256_add_epi32(_mm256_set1_epi32(int(v)), dv_lanes))
    {
    }

    // The texel byte offsets of the current eight pixels.
    __m256i offsets() const { return offsets_of(uu, vv); }
    void step()
    {
        uu = _mm256_add_epi32(uu, du8);
        vv = _mm256_add_epi32(vv, dv8);
    }
    // The offsets of pixels i .. i + 7, wherever the walk stands.
    __m256i offsets_at(uint32_t i) const
    {
        return offsets_of(_mm256_add_epi32(_mm256_set1_epi32(int(u0 + i * du)), du_lanes),
                          _mm256_add_epi32(_mm256_set1_epi32(int(v0 + i * dv)), dv_lanes));
    }

private:
    __m256i offsets_of(__m256i u, __m256i v) const
    {
        return _mm256_add_epi32(_mm256_srli_epi32(_mm256_and_si256(u, mask), 14),
                                _mm256_srli_epi32(_mm256_and_si256(v, mask), 6));
    }

    uint32_t u0, v0, du, dv;
    __m256i du_lanes, dv_lanes, du8, dv8, mask;
    __m256i uu, vv;
};

// Eight pixels from their eight texel offsets. The offsets reach the
// integer side two per move; half the texels are assembled into a vector and
// stored at once, half copied one by one: the shuffle units and the store
// ports share the work instead of either being the bottleneck.
inline void copy_eight(uint32_t* target, const uint32_t* texels, __m256i offsets)
{
    const __m128i lo = _mm256_castsi256_si128(offsets), hi = _mm256_extracti128_si256(offsets, 1);
    const uint64_t ab = uint64_t(_mm_cvtsi128_si64(lo)), cd = uint64_t(_mm_extract_epi64(lo, 1));
    const uint64_t ef = uint64_t(_mm_cvtsi128_si64(hi)), gh = uint64_t(_mm_extract_epi64(hi, 1));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(target), texels_at(texels, ab, cd));
    target[4] = texel_at(texels, uint32_t(ef));
    target[5] = texel_at(texels, uint32_t(ef >> 32));
    target[6] = texel_at(texels, uint32_t(gh));
    target[7] = texel_at(texels, uint32_t(gh >> 32));
}

// Eight texels as one vector, assembled like the first half of copy_eight.
inline __m256i eight_texels(const uint32_t* texels, __m256i offsets)
{
    const __m128i lo = _mm256_castsi256_si128(offsets), hi = _mm256_extracti128_si256(offsets, 1);
    const __m128i a = texels_at(texels, uint64_t(_mm_cvtsi128_si64(lo)), uint64_t(_mm_extract_epi64(lo, 1)));
    const __m128i b = texels_at(texels, uint64_t(_mm_cvtsi128_si64(hi)), uint64_t(_mm_extract_epi64(hi, 1)));
    return _mm256_inserti128_si256(_mm256_castsi128_si256(a), b, 1);
}

// simd_texture_span eight pixels at a time, grouped the same way: a group
// on the first and one on the last eight pixels, groups in between only for
// spans longer than sixteen. Shorter spans take the four-pixel form. `op`
// combines target and texels in 128-bit and in 256-bit lanes alike.
template <class Op>
inline void avx2_texture_span(uint32_t* target, const uint32_t* texels, int count, uint32_t u, uint32_t v,
                              uint32_t du, uint32_t dv, uint32_t mask, Op op)
{
    if (count < 8) {
        simd_texture_span(target, texels, count, u, v, du, dv, mask, op);
        return;
    }
    avx2_texel_walk walk(u, v, du, dv, mask);
    __m256i* first = reinterpret_cast<__m256i*>(target);
    __m256i* last = reinterpret_cast<__m256i*>(target + count - 8);
    const __m256i first_result = op(_mm256_loadu_si256(first), eight_texels(texels, walk.offsets()));
    const __m256i last_result =
        op(_mm256_loadu_si256(last), eight_texels(texels, walk.offsets_at(uint32_t(count - 8))));
    _mm256_storeu_si256(first, first_result);
    for (int i = 8; i < count - 8; i += 8) {
        walk.step();
        __m256i* p = reinterpret_cast<__m256i*>(target + i);
        _mm256_storeu_si256(p, op(_mm256_loadu_si256(p), eight_texels(texels, walk.offsets())));
    }
    _mm256_storeu_si256(last, last_result);
}

struct saturating_add {
    __m128i operator()(__m128i d, __m128i t) const { return _mm_adds_epu8(d, t); }
    __m256i operator()(__m256i d, __m256i t) const { return _mm256_adds_epu8(d, t); }
};

}  // namespace

void span_texture_add_avx2(uint32_t* target, const uint32_t* texels, int count, int u, int v, int du,
                           int dv, uint32_t mask)
{
    avx2_texture_span(target, texels, count, uint32_t(u), uint32_t(v), uint32_t(du), uint32_t(dv), mask,
                      saturating_add{});
}

void span_texture_copy_avx2(uint32_t* target, const uint32_t* texels, int count, int u, int v, int du,
                            int dv, uint32_t mask)
{
    if (count < 8) {
        span_texture_copy(target, texels, count, u, v, du, dv, mask);
        return;
    }
    // Groups on the first and the last eight pixels, overlapping with the
    // same texels, and between them only for spans longer than sixteen.
    avx2_texel_walk walk(uint32_t(u), uint32_t(v), uint32_t(du), uint32_t(dv), mask);
    copy_eight(target, texels, walk.offsets());
    for (int i = 8; i < count - 8; i += 8) {
        walk.step();
        copy_eight(target + i, texels, walk.offsets());
    }
    copy_eight(target + count - 8, texels, walk.offsets_at(uint32_t(count - 8)));
}

namespace {

// The batch forms of the AVX2 routines, compiled for AVX2 so that the span
// inlines (texture_pieces below, for the other levels).
template <texture_span_routine Span>
[[gnu::flatten]] void avx2_texture_pieces(const span_piece* pieces, int n, const uint32_t* texels, int du,
                                          int dv, uint32_t mask)
{
    for (const span_piece& p : std::span(pieces, size_t(n)))
        Span(p.target, texels, p.count, p.u, p.v, du, dv, mask);
}

template <texture_span_routine Span>
[[gnu::flatten]] void avx2_stepped_pieces(const stepped_piece* pieces, int n, const uint32_t* texels,
                                          uint32_t mask)
{
    for (const stepped_piece& p : std::span(pieces, size_t(n)))
        Span(p.target, texels, p.count, p.u, p.v, p.du, p.dv, mask);
}

}  // namespace

constexpr texture_pieces_routine span_texture_copy_avx2_pieces = &avx2_texture_pieces<&span_texture_copy_avx2>;
constexpr texture_pieces_routine span_texture_add_avx2_pieces = &avx2_texture_pieces<&span_texture_add_avx2>;
constexpr stepped_pieces_routine span_texture_copy_avx2_stepped = &avx2_stepped_pieces<&span_texture_copy_avx2>;
constexpr stepped_pieces_routine span_texture_add_avx2_stepped = &avx2_stepped_pieces<&span_texture_add_avx2>;

}  // namespace simd

TARLO_END_AVX2
#endif

// --- Batch forms -----------------------------------------------------------

namespace {

// Flattened, so the span routine and its helpers are inlined into the loop
// and what depends only on the polygon's constants is hoisted out of it.
template <flat_span_routine Span>
[[gnu::flatten]] void flat_pieces(const span_piece* pieces, int n, uint32_t colour)
{
    for (const span_piece& p : std::span(pieces, size_t(n)))
        Span(p.target, colour, p.count);
}

template <texture_span_routine Span>
[[gnu::flatten]] void texture_pieces(const span_piece* pieces, int n, const uint32_t* texels, int du, int dv,
                                     uint32_t mask)
{
    for (const span_piece& p : std::span(pieces, size_t(n)))
        Span(p.target, texels, p.count, p.u, p.v, du, dv, mask);
}

template <texture_span_routine Span>
[[gnu::flatten]] void stepped_pieces(const stepped_piece* pieces, int n, const uint32_t* texels, uint32_t mask)
{
    for (const stepped_piece& p : std::span(pieces, size_t(n)))
        Span(p.target, texels, p.count, p.u, p.v, p.du, p.dv, mask);
}

// A texture routine's forms carry the stepped one too.
template <class Span, class Pieces>
struct batch_form {
    Span span;
    Pieces pieces;
    stepped_pieces_routine stepped = nullptr;
};

template <auto Span>
constexpr batch_form<decltype(Span), flat_pieces_routine> flat_form()
{
    return {Span, &flat_pieces<Span>};
}

template <auto Span>
constexpr batch_form<decltype(Span), texture_pieces_routine> texture_form()
{
    return {Span, &texture_pieces<Span>, &stepped_pieces<Span>};
}

constexpr batch_form<flat_span_routine, flat_pieces_routine> flat_forms[] = {
    flat_form<&span_fill>(),
    flat_form<&plain::span_add>(),
    flat_form<&plain::span_sub>(),
    flat_form<&plain::span_average>(),
    flat_form<&plain::span_half_add>(),
#if TARLO_HAVE_SSE2
    flat_form<&simd::span_add>(),
    flat_form<&simd::span_sub>(),
    flat_form<&simd::span_average>(),
    flat_form<&simd::span_half_add>(),
#endif
};

constexpr batch_form<texture_span_routine, texture_pieces_routine> texture_forms[] = {
    texture_form<&span_texture_copy>(),
    texture_form<&plain::span_texture_add>(),
    texture_form<&plain::span_texture_sub>(),
    texture_form<&plain::span_bilinear_copy>(),
    texture_form<&plain::span_bilinear_add>(),
    texture_form<&plain::span_bilinear_sub>(),
#if TARLO_HAVE_SSE2
    texture_form<&simd::span_texture_copy>(),
    texture_form<&simd::span_texture_add>(),
    texture_form<&simd::span_texture_sub>(),
    texture_form<&simd::span_bilinear_copy>(),
    texture_form<&simd::span_bilinear_add>(),
    texture_form<&simd::span_bilinear_sub>(),
#endif
#if TARLO_HAVE_AVX2
    {&simd::span_texture_copy_avx2, simd::span_texture_copy_avx2_pieces, simd::span_texture_copy_avx2_stepped},
    {&simd::span_texture_add_avx2, simd::span_texture_add_avx2_pieces, simd::span_texture_add_avx2_stepped},
#endif
};

template <class Span, class Pieces, size_t N>
const batch_form<Span, Pieces>* find_form(const batch_form<Span, Pieces> (&forms)[N], Span span)
{
    for (const auto& f : forms)
        if (f.span == span) return &f;
    return nullptr;
}

}  // namespace

flat_pieces_routine pieces_form(flat_span_routine span)
{
    const auto* f = find_form(flat_forms, span);
    return f ? f->pieces : nullptr;
}

texture_pieces_routine pieces_form(texture_span_routine span)
{
    const auto* f = find_form(texture_forms, span);
    return f ? f->pieces : nullptr;
}

stepped_pieces_routine stepped_pieces_form(texture_span_routine span)
{
    const auto* f = find_form(texture_forms, span);
    return f ? f->stepped : nullptr;
}

const platform::variant_entry<lite_apply_routine> lite_apply_variants{
    "lite_apply", {&plain::lite_apply, TARLO_SSE2_CELL(&simd::lite_apply), nullptr, nullptr}};
const platform::variant_entry<texture_span_routine> texture_copy_variants{
    "span_texture_copy",
    {&span_texture_copy, TARLO_SSE2_CELL(&simd::span_texture_copy), nullptr,
     TARLO_AVX2_CELL(&simd::span_texture_copy_avx2)}};

lite_apply_routine current_lite_apply = &plain::lite_apply;
texture_span_routine current_texture_copy = &span_texture_copy;

lite_apply_routine select_lite_apply(bool use_simd)
{
    return platform::resolve(lite_apply_variants.cells, platform::simd_or_plain(use_simd)).routine;
}

texture_span_routine select_texture_copy(bool use_simd)
{
    return platform::resolve(texture_copy_variants.cells, platform::simd_or_plain(use_simd)).routine;
}

platform::simd_level resolve_lite_apply(platform::simd_level level)
{
    return platform::resolve_into(lite_apply_variants, level, current_lite_apply);
}

platform::simd_level resolve_texture_copy(platform::simd_level level)
{
    return platform::resolve_into(texture_copy_variants, level, current_texture_copy);
}

}  // namespace tarlo
