// One set of names for the lane operations of each x86 vector width, so a
// kernel is written once and instantiated per width: vec128 (SSE2) and
// vec256 (AVX2), each with its integer and double vector types and their
// lane counts as constexprs. (Traits named by width, not keyed on the
// vector types: those lose their attributes as template arguments.)
//
// A template is compiled for the target in force where it is defined, not
// where it is instantiated: an AVX2 instantiation of a kernel needs the
// kernel's definition inside the AVX2 region. Kernels therefore sit in a
// header of their own, without an include guard, that the SSE2 region and
// the AVX2 region each include inside a namespace of their own (see
// resources/blend_kernels.h). The 128-bit operations here are compiled for
// SSE2 and inline into AVX2 kernels, which then encode them as AVX.
#pragma once

#include <cstdint>

#include "core/simd_target.h"

#if TARLO_HAVE_SSE2

namespace tarlo {

struct vec128 {
    using vec = __m128i;
    using vecd = __m128d;
    static constexpr int lanes = 4;    // 32-bit pixels
    static constexpr int lanes_d = 2;  // doubles

    static vec loadu(const void* p) { return _mm_loadu_si128(static_cast<const vec*>(p)); }
    static vec loada(const void* p) { return _mm_load_si128(static_cast<const vec*>(p)); }
    static void storeu(void* p, vec v) { _mm_storeu_si128(static_cast<vec*>(p), v); }
    static void storea(void* p, vec v) { _mm_store_si128(static_cast<vec*>(p), v); }
    // One pixel in the low lane, the others zero; the low lane's pixel.
    static vec load1(const std::uint32_t* p) { return _mm_cvtsi32_si128(int(*p)); }
    static void store1(std::uint32_t* p, vec v) { *p = std::uint32_t(_mm_cvtsi128_si32(v)); }
    // The 128 bits at p in every 128-bit half.
    static vec load_halves(const void* p) { return loada(p); }

    static vec zero() { return _mm_setzero_si128(); }
    static vec set1_16(short x) { return _mm_set1_epi16(x); }
    static vec set1_32(int x) { return _mm_set1_epi32(x); }

    static vec and_(vec a, vec b) { return _mm_and_si128(a, b); }
    static vec or_(vec a, vec b) { return _mm_or_si128(a, b); }
    static vec add8(vec a, vec b) { return _mm_add_epi8(a, b); }
    static vec adds_u8(vec a, vec b) { return _mm_adds_epu8(a, b); }
    static vec subs_u8(vec a, vec b) { return _mm_subs_epu8(a, b); }
    static vec add16(vec a, vec b) { return _mm_add_epi16(a, b); }
    static vec sub16(vec a, vec b) { return _mm_sub_epi16(a, b); }
    static vec mullo16(vec a, vec b) { return _mm_mullo_epi16(a, b); }
    static vec mulhi_u16(vec a, vec b) { return _mm_mulhi_epu16(a, b); }
    static vec srli16(vec a, int n) { return _mm_srli_epi16(a, n); }
    static vec srli32(vec a, int n) { return _mm_srli_epi32(a, n); }
    static vec slli32(vec a, int n) { return _mm_slli_epi32(a, n); }

    // Unpacks and packs work inside each 128-bit half at every width.
    static vec unpacklo8(vec a, vec b) { return _mm_unpacklo_epi8(a, b); }
    static vec unpackhi8(vec a, vec b) { return _mm_unpackhi_epi8(a, b); }
    static vec unpacklo32(vec a, vec b) { return _mm_unpacklo_epi32(a, b); }
    static vec unpackhi32(vec a, vec b) { return _mm_unpackhi_epi32(a, b); }
    static vec packus16(vec a, vec b) { return _mm_packus_epi16(a, b); }

    static vecd set1(double x) { return _mm_set1_pd(x); }
    // Lanes from `lanes_d` consecutive int32 values.
    static vecd from_int32(const int* p)
    {
        return _mm_cvtepi32_pd(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)));
    }
    // Lane j: table[index[j]], widened from float.
    static vecd gather_widened(const float* table, const int* index)
    {
        return _mm_set_pd(table[index[1]], table[index[0]]);
    }

    static vecd add(vecd a, vecd b) { return _mm_add_pd(a, b); }
    static vecd sub(vecd a, vecd b) { return _mm_sub_pd(a, b); }
    static vecd mul(vecd a, vecd b) { return _mm_mul_pd(a, b); }
    static vecd div(vecd a, vecd b) { return _mm_div_pd(a, b); }
    // b unless a is smaller (minpd keeps its second operand on ties and NaN).
    static vecd min(vecd a, vecd b) { return _mm_min_pd(a, b); }
};

}  // namespace tarlo

#endif

#if TARLO_HAVE_AVX2
TARLO_BEGIN_AVX2

namespace tarlo {

struct vec256 {
    using vec = __m256i;
    using vecd = __m256d;
    static constexpr int lanes = 8;
    static constexpr int lanes_d = 4;

    static vec loadu(const void* p) { return _mm256_loadu_si256(static_cast<const vec*>(p)); }
    static vec loada(const void* p) { return _mm256_load_si256(static_cast<const vec*>(p)); }
    static void storeu(void* p, vec v) { _mm256_storeu_si256(static_cast<vec*>(p), v); }
    static void storea(void* p, vec v) { _mm256_store_si256(static_cast<vec*>(p), v); }
    static vec load_halves(const void* p) { return _mm256_broadcastsi128_si256(vec128::loada(p)); }

    static vec zero() { return _mm256_setzero_si256(); }
    static vec set1_16(short x) { return _mm256_set1_epi16(x); }
    static vec set1_32(int x) { return _mm256_set1_epi32(x); }

    static vec and_(vec a, vec b) { return _mm256_and_si256(a, b); }
    static vec or_(vec a, vec b) { return _mm256_or_si256(a, b); }
    static vec add8(vec a, vec b) { return _mm256_add_epi8(a, b); }
    static vec adds_u8(vec a, vec b) { return _mm256_adds_epu8(a, b); }
    static vec subs_u8(vec a, vec b) { return _mm256_subs_epu8(a, b); }
    static vec add16(vec a, vec b) { return _mm256_add_epi16(a, b); }
    static vec sub16(vec a, vec b) { return _mm256_sub_epi16(a, b); }
    static vec mullo16(vec a, vec b) { return _mm256_mullo_epi16(a, b); }
    static vec mulhi_u16(vec a, vec b) { return _mm256_mulhi_epu16(a, b); }
    static vec srli16(vec a, int n) { return _mm256_srli_epi16(a, n); }
    static vec srli32(vec a, int n) { return _mm256_srli_epi32(a, n); }
    static vec slli32(vec a, int n) { return _mm256_slli_epi32(a, n); }

    static vec unpacklo8(vec a, vec b) { return _mm256_unpacklo_epi8(a, b); }
    static vec unpackhi8(vec a, vec b) { return _mm256_unpackhi_epi8(a, b); }
    static vec unpacklo32(vec a, vec b) { return _mm256_unpacklo_epi32(a, b); }
    static vec unpackhi32(vec a, vec b) { return _mm256_unpackhi_epi32(a, b); }
    static vec packus16(vec a, vec b) { return _mm256_packus_epi16(a, b); }

    static vecd set1(double x) { return _mm256_set1_pd(x); }
    static vecd from_int32(const int* p) { return _mm256_cvtepi32_pd(vec128::loadu(p)); }
    // Four floats widened in one conversion.
    static vecd gather_widened(const float* table, const int* index)
    {
        return _mm256_cvtps_pd(_mm_setr_ps(table[index[0]], table[index[1]], table[index[2]], table[index[3]]));
    }

    static vecd add(vecd a, vecd b) { return _mm256_add_pd(a, b); }
    static vecd sub(vecd a, vecd b) { return _mm256_sub_pd(a, b); }
    static vecd mul(vecd a, vecd b) { return _mm256_mul_pd(a, b); }
    static vecd div(vecd a, vecd b) { return _mm256_div_pd(a, b); }
    static vecd min(vecd a, vecd b) { return _mm256_min_pd(a, b); }
};

}  // namespace tarlo

TARLO_END_AVX2
#endif
