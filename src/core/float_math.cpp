#include "core/float_math.h"

#include <bit>
#include <cstdint>

// Every multiply and add must stay apart (-ffp-contract=off, top-level
// CMakeLists.txt): fused, these steps give the aarch64 C library's results.

namespace tarlo {

namespace {

// acos: asin(r) = r + r * P(z) / Q(z), z = r * r.
constexpr float acos_pi = 3.1415925026e+00f;
constexpr float acos_pio2_hi = 1.5707962513e+00f;
constexpr float acos_pio2_lo = 7.5497894159e-08f;
constexpr float pS0 = 1.6666667163e-01f;
constexpr float pS1 = -3.2556581497e-01f;
constexpr float pS2 = 2.0121252537e-01f;
constexpr float pS3 = -4.0055535734e-02f;
constexpr float pS4 = 7.9153501429e-04f;
constexpr float pS5 = 3.4793309169e-05f;
constexpr float qS1 = -2.4033949375e+00f;
constexpr float qS2 = 2.0209457874e+00f;
constexpr float qS3 = -6.8828397989e-01f;
constexpr float qS4 = 7.7038154006e-02f;

// asin: asin(r) = r + r * z * R(z), z = r * r.
constexpr float asin_pio2_hi = 1.57079637050628662109375f;
constexpr float asin_pio2_lo = -4.37113900018624283e-8f;
constexpr float asin_pio4_hi = 0.785398185253143310546875f;
constexpr float p0 = 1.666675248e-1f;
constexpr float p1 = 7.495297643e-2f;
constexpr float p2 = 4.547037598e-2f;
constexpr float p3 = 2.417951451e-2f;
constexpr float p4 = 4.216630880e-2f;

std::int32_t bits(float x) { return std::bit_cast<std::int32_t>(x); }

// x with the low 12 bits of its mantissa cleared: its square is exact.
float high_part(float x) { return std::bit_cast<float>(bits(x) & static_cast<std::int32_t>(0xfffff000)); }

float acos_ratio(float z)
{
    const float p = z * (pS0 + z * (pS1 + z * (pS2 + z * (pS3 + z * (pS4 + z * pS5)))));
    const float q = 1.0f + z * (qS1 + z * (qS2 + z * (qS3 + z * qS4)));
    return p / q;
}

float asin_poly(float z) { return z * (p0 + z * (p1 + z * (p2 + z * (p3 + z * p4)))); }

}  // namespace

float acos_float(float x)
{
    const std::int32_t hx = bits(x);
    const std::int32_t ix = hx & 0x7fffffff;
    if (ix == 0x3f800000)  // |x| == 1
        return hx > 0 ? 0.0f : acos_pi + 2.0f * acos_pio2_lo;
    if (ix > 0x3f800000)  // |x| > 1, or NaN
        return (x - x) / (x - x);
    if (ix < 0x3f000000) {  // |x| < 0.5
        if (ix <= 0x32800000)
            return acos_pio2_hi + acos_pio2_lo;
        return acos_pio2_hi - (x - (acos_pio2_lo - x * acos_ratio(x * x)));
    }
    if (hx < 0) {  // x < -0.5
        const float z = (1.0f + x) * 0.5f;
        const float s = __builtin_sqrtf(z);
        const float w = acos_ratio(z) * s - acos_pio2_lo;
        return acos_pi - 2.0f * (s + w);
    }
    // x > 0.5
    const float z = (1.0f - x) * 0.5f;
    const float s = __builtin_sqrtf(z);
    const float df = high_part(s);
    const float c = (z - df * df) / (s + df);
    return 2.0f * (df + (acos_ratio(z) * s + c));
}

float asin_float(float x)
{
    const std::int32_t hx = bits(x);
    const std::int32_t ix = hx & 0x7fffffff;
    if (ix == 0x3f800000)  // |x| == 1
        return x * asin_pio2_hi + x * asin_pio2_lo;
    if (ix > 0x3f800000)  // |x| > 1, or NaN
        return (x - x) / (x - x);
    if (ix < 0x3f000000) {  // |x| < 0.5
        if (ix < 0x32000000)  // |x| < 2^-27: asin(x) rounds to x
            return x;
        return x + x * asin_poly(x * x);
    }
    // 0.5 <= |x| < 1: asin(x) = pi/2 - 2 asin(sqrt((1 - |x|) / 2))
    const float t = (1.0f - (hx < 0 ? -x : x)) * 0.5f;
    const float p = asin_poly(t);
    const float s = __builtin_sqrtf(t);
    float r;
    if (ix >= 0x3f79999a) {  // |x| > 0.975
        r = asin_pio2_hi - (2.0f * (s + s * p) - asin_pio2_lo);
    } else {
        const float w = high_part(s);
        const float c = (t - w * w) / (s + w);
        r = asin_pio4_hi - ((2.0f * s * p - (asin_pio2_lo - 2.0f * c)) - (asin_pio4_hi - 2.0f * w));
    }
    return hx > 0 ? r : -r;
}

}  // namespace tarlo
