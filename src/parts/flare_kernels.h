// The flare sphere's pixel kernels: the light rays smeared out of the
// half-size buffer and its enlargement to the full frame, each plain and
// with an SSE2 twin giving the same pixels.
#pragma once

#include <array>

#include "core/simd_level.h"

namespace tarlo {

class image32;

inline constexpr int flare_buffer_width = 256;
inline constexpr int flare_buffer_height = 128;

// Bilinear weights of the four corners (0,0), (1,0), (0,1), (1,1) for
// fractions fx, fy in eighths: each (8 − f)… product × 255 / 64, truncated.
using ray_weights = std::array<std::array<std::array<int, 4>, 8>, 8>;
ray_weights make_ray_weights();

// Smears a 256 x 128 buffer (rows `buffer.bytes_per_row` apart, at least
// 257 pixels and 129 rows readable) in place into rays away from (176, 64),
// each pixel taking 7/8 of the bilinear sample 120/4096 × swell of the way
// toward that point and 1/8 of itself. Pixels are visited moving away from
// the centre, so samples read pixels this pass already replaced. Swells
// from 0 to 3 keep every sample inside.
using light_ray_pass = void (*)(image32& buffer, float swell, const ray_weights& weights);
// The plain pass or its SIMD twin (same pixels); plain without SSE2.
light_ray_pass select_light_rays(bool simd);
extern const platform::variant_entry<light_ray_pass> light_ray_variants;

// Doubles a 256 x 128 buffer into a 512 x 256 image: even rows interleave
// each source pixel with the average of it and its right neighbour; odd
// rows average the even rows above and below; the last row and column pair
// repeat their neighbours.
void enlarge_2x(const image32& source, image32& target);
using enlarge_pass = void (*)(const image32& source, image32& target);
// enlarge_2x or its SIMD twin (same pixels); enlarge_2x without SSE2.
enlarge_pass select_enlarge(bool simd);
extern const platform::variant_entry<enlarge_pass> enlarge_variants;

// The passes the part runs (plain until resolved). Resolving makes the pass
// of `level` current and returns the column it took.
extern light_ray_pass current_light_rays;
extern enlarge_pass current_enlarge;
platform::simd_level resolve_light_rays(platform::simd_level level);
platform::simd_level resolve_enlarge(platform::simd_level level);

}  // namespace tarlo
