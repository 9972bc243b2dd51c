/*
 * Checks acos_float and asin_float on one shared sample of inputs from -1 to 1. The result bits
 * are compared with stored checksums, the values with the double-precision functions, and, where
 * the host has a matching glibc, the bits with the host's own results. A table pairs each function
 * with its reference and its checksum, and the tests loop over it. The checksums depend on the
 * sample's values and their order, so a change to sweep() makes the stored ones useless.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <vector>

#include "core/float_math.h"

namespace tarlo {
namespace {

// Every 4099th float of [-1, 1] by bit pattern, with the ends and the points
// where the algorithms change branch and their neighbours.
std::vector<float> sweep()
{
    std::vector<float> xs;
    for (std::uint32_t u = 0; u <= 0x3f800000u; u += 4099)
        for (std::uint32_t sign : {0u, 0x80000000u})
            xs.push_back(std::bit_cast<float>(u | sign));
    // The stride misses 1.0: 0x3f800000 divided by 4099 leaves 2621, so the ends of the range come
    // in only through this list.
    for (std::uint32_t edge : {0x00000000u, 0x00000001u, 0x31ffffffu, 0x32000000u, 0x32800000u, 0x32800001u,
                               0x3effffffu, 0x3f000000u, 0x3f799999u, 0x3f79999au, 0x3f7fffffu, 0x3f800000u})
        for (std::uint32_t sign : {0u, 0x80000000u})
            xs.push_back(std::bit_cast<float>(edge | sign));
    return xs;
}

struct function_case {
    const char* name;
    float (*ours)(float);
    double (*exact)(double);
    // FNV-1a of the results' bits over sweep(): glibc's x86-64 results, which
    // the golden frames were taken with (see HostReference below).
    std::uint64_t checksum;
};

const function_case functions[] = {
    {"acos", acos_float, [](double x) { return std::acos(x); }, 0x96825b57d92b2028ull},
    {"asin", asin_float, [](double x) { return std::asin(x); }, 0x44dfccde24189637ull},
};

std::uint64_t checksum_of(float (*f)(float), const std::vector<float>& xs)
{
    std::uint64_t h = 1469598103934665603ull;
    for (float x : xs) {
        // The bytes are taken by shifting, lowest first, so the sum does not depend on the host's
        // byte order.
        const auto r = std::bit_cast<std::uint32_t>(f(x));
        for (int i = 0; i < 4; ++i)
            h = (h ^ ((r >> (8 * i)) & 0xff)) * 1099511628211ull;
    }
    return h;
}

TEST(FloatMath, SameBitsAsTheGoldenFramesLibrary)
{
    const auto xs = sweep();
    for (const function_case& c : functions)
        EXPECT_EQ(checksum_of(c.ours, xs), c.checksum) << c.name;
}

TEST(FloatMath, WithinOneUnitOfTheTrueValue)
{
    for (const function_case& c : functions)
        for (float x : sweep()) {
            // Read as integers, neighbouring floats of the same sign differ by 1, so the
            // difference counts representable steps.
            const auto got = std::bit_cast<std::int32_t>(c.ours(x));
            const auto want = std::bit_cast<std::int32_t>(float(c.exact(double(x))));
            ASSERT_LE(std::abs(got - want), 1) << c.name << "(" << x << ")";
        }
    // Compared as bits because 0.0f == -0.0f holds, and a zero of the wrong sign would otherwise
    // pass.
    for (float x : sweep())
        ASSERT_EQ(std::bit_cast<std::uint32_t>(asin_float(-x)), std::bit_cast<std::uint32_t>(-asin_float(x))) << x;
    EXPECT_EQ(acos_float(1.0f), 0.0f);
    EXPECT_EQ(asin_float(0.0f), 0.0f);
    // 1.0000001f rounds to the first float above 1, the nearest input outside the domain.
    for (float x : {1.0000001f, -1.0000001f, 2.0f, NAN})
        for (const function_case& c : functions)
            EXPECT_TRUE(std::isnan(c.ours(x))) << c.name << "(" << x << ")";
}

// The checksums above come from this library's results; later glibc
// releases may take other algorithms.
#if defined(__x86_64__) && defined(__GLIBC__) && __GLIBC__ == 2 && __GLIBC_MINOR__ <= 36
TEST(FloatMath, HostReference)
{
    // The compiler cannot assume what a volatile pointer holds, so it has to make a real call
    // instead of inlining or folding the function.
    float (*volatile host_acos)(float) = [](float x) { return std::acos(x); };
    float (*volatile host_asin)(float) = [](float x) { return std::asin(x); };
    const std::pair<float (*)(float), float (*)(float)> pairs[] = {{acos_float, host_acos}, {asin_float, host_asin}};
    for (const auto& [ours, host] : pairs)
        for (float x : sweep())
            ASSERT_EQ(std::bit_cast<std::uint32_t>(ours(x)), std::bit_cast<std::uint32_t>(host(x))) << x;
}
#endif

}  // namespace
}  // namespace tarlo
