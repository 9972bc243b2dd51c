// The SIMD enlargement against the plain one: same pixels everywhere, no
// write outside the target, on a source whose rows are wider than read.
#include <gtest/gtest.h>

#include <random>

#include "parts/flare_sphere.h"
#include "support/guarded.h"

namespace tarlo {
namespace {

using testing::guarded_image;

TEST(Enlarge, SimdMatchesPlainPixelForPixel)
{
    std::mt19937 gen(5);
    // Source rows one pixel wider than read, as the ray buffer's are; full
    // 32-bit words so the top byte rules of both averages are exercised.
    guarded_image source(flare_buffer_width + 1, flare_buffer_height);
    source.fill_random(gen);
    const image32 view(flare_buffer_width, flare_buffer_height, source.view.pixels, source.view.bytes_per_row);
    // Extremes where a carry between bytes would show.
    source.at(0, 0) = 0xFFFFFFFFu;
    source.at(1, 0) = 0xFFFFFFFFu;
    source.at(2, 1) = 0x01010101u;
    guarded_image plain(2 * flare_buffer_width, 2 * flare_buffer_height);
    guarded_image simd(2 * flare_buffer_width, 2 * flare_buffer_height);
    select_enlarge(false)(view, plain.view);
    select_enlarge(true)(view, simd.view);
    ASSERT_TRUE(simd.guards_intact());
    for (int y = 0; y < simd.h; ++y)
        for (int x = 0; x < simd.w; ++x)
            ASSERT_EQ(plain.at(x, y), simd.at(x, y)) << x << "," << y;
}

}  // namespace
}  // namespace tarlo
