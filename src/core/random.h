// The show's shared pseudo-random generator: values 0 ... 32767.
//
// The start-up sequence seeds it once; the parts draw from it in a fixed
// order, so a seed fixes every random choice of the show. Deterministic on
// every platform (not std::rand, whose range and sequence vary). Main thread
// only.
#pragma once

#include <cstdint>

namespace tarlo {

inline constexpr int rand_max = 32767;

void srand(std::uint32_t seed);
// The next value, 0 ... 32767.
int rand();

}  // namespace tarlo
