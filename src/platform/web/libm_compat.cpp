// acosf with the desktop C library's exact results, so that shade indices
// (and with them the captured frames) agree with the desktop's: the browser
// toolchain's own acosf differs from it by one unit in the last place, even
// at 0 and -1. Same algorithm, same float constants, same operation order.
#include <cstdint>
#include <cstring>

namespace {

constexpr float one = 1.0f;
constexpr float pi = 3.1415925026e+00f;
constexpr float pio2_hi = 1.5707962513e+00f;
constexpr float pio2_lo = 7.5497894159e-08f;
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

std::int32_t bits(float x)
{
    std::int32_t i;
    std::memcpy(&i, &x, sizeof i);
    return i;
}

float from_bits(std::int32_t i)
{
    float x;
    std::memcpy(&x, &i, sizeof x);
    return x;
}

float sqrt_float(float x) { return __builtin_sqrtf(x); }

}  // namespace

extern "C" float acosf(float x)
{
    const std::int32_t hx = bits(x);
    const std::int32_t ix = hx & 0x7fffffff;
    if (ix == 0x3f800000)  // |x| == 1
        return hx > 0 ? 0.0f : pi + 2.0f * pio2_lo;
    if (ix > 0x3f800000)  // |x| > 1, or NaN
        return (x - x) / (x - x);
    if (ix < 0x3f000000) {  // |x| < 0.5
        if (ix <= 0x32800000)
            return pio2_hi + pio2_lo;
        const float z = x * x;
        const float p = z * (pS0 + z * (pS1 + z * (pS2 + z * (pS3 + z * (pS4 + z * pS5)))));
        const float q = one + z * (qS1 + z * (qS2 + z * (qS3 + z * qS4)));
        const float r = p / q;
        return pio2_hi - (x - (pio2_lo - x * r));
    }
    if (hx < 0) {  // x < -0.5
        const float z = (one + x) * 0.5f;
        const float p = z * (pS0 + z * (pS1 + z * (pS2 + z * (pS3 + z * (pS4 + z * pS5)))));
        const float q = one + z * (qS1 + z * (qS2 + z * (qS3 + z * qS4)));
        const float s = sqrt_float(z);
        const float r = p / q;
        const float w = r * s - pio2_lo;
        return pi - 2.0f * (s + w);
    }
    // x > 0.5
    const float z = (one - x) * 0.5f;
    const float s = sqrt_float(z);
    const float df = from_bits(bits(s) & static_cast<std::int32_t>(0xfffff000));
    const float c = (z - df * df) / (s + df);
    const float p = z * (pS0 + z * (pS1 + z * (pS2 + z * (pS3 + z * (pS4 + z * pS5)))));
    const float q = one + z * (qS1 + z * (qS2 + z * (qS3 + z * qS4)));
    const float r = p / q;
    const float w = r * s + c;
    return 2.0f * (df + w);
}
