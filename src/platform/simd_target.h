// Regions of code compiled for AVX2 inside a file built for the base x86-64
// set. Such code runs only after a processor check (cpu_features.h) picks it.
//
//   #if TARLO_HAVE_AVX2
//   TARLO_BEGIN_AVX2
//   ... functions using <immintrin.h> ...
//   TARLO_END_AVX2
//   #endif
#pragma once

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define TARLO_HAVE_AVX2 1
#ifdef __clang__
// clang has no GCC target pragma; it takes the attribute on each function.
#define TARLO_BEGIN_AVX2 _Pragma("clang attribute push(__attribute__((target(\"avx2\"))), apply_to = function)")
#define TARLO_END_AVX2 _Pragma("clang attribute pop")
#else
#define TARLO_BEGIN_AVX2 _Pragma("GCC push_options") _Pragma("GCC target(\"avx2\")")
#define TARLO_END_AVX2 _Pragma("GCC pop_options")
#endif
#else
#define TARLO_HAVE_AVX2 0
#endif
