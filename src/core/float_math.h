// Arc cosine and arc sine of floats with the same bits on every processor.
//
// Flat shades, crease edges and camera angles come from them, so a result one
// unit in the last place apart changes pixels. The C libraries disagree at
// that level: glibc's aarch64 build (its polynomials fused into multiply-adds)
// and the browser toolchain's give other results than glibc's x86-64 one,
// which the golden frames were taken with. These follow the classic
// single-precision algorithms operation by operation, in float, and give
// glibc's x86-64 results for every float in [-1, 1]. Outside it: NaN.
#pragma once

namespace tarlo {

float acos_float(float x);
float asin_float(float x);

}  // namespace tarlo
