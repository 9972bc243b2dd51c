// The one place x86 vector headers come in. Files with SSE2 code wrap it in
// `#if TARLO_HAVE_SSE2` (simd_level.h); regions compiled for a wider set sit
// between the begin and end marks and run only after the level check picks
// them:
//
//   #if TARLO_HAVE_AVX2
//   TARLO_BEGIN_AVX2
//   ... functions using <immintrin.h> ...
//   TARLO_END_AVX2
//   #endif
//
// A kernel meant for both widths is written once over the lane traits of
// core/simd_vector.h and included in both regions (see there).
#pragma once

#include "core/simd_level.h"

#if TARLO_HAVE_SSE2
#include <emmintrin.h>
#include <tmmintrin.h>
#endif

#if TARLO_HAVE_AVX2
#include <immintrin.h>
#ifdef __clang__
// clang has no GCC target pragma; it takes the attribute on each function.
#define TARLO_BEGIN_AVX2 _Pragma("clang attribute push(__attribute__((target(\"avx2\"))), apply_to = function)")
#define TARLO_END_AVX2 _Pragma("clang attribute pop")
#else
#define TARLO_BEGIN_AVX2 _Pragma("GCC push_options") _Pragma("GCC target(\"avx2\")")
#define TARLO_END_AVX2 _Pragma("GCC pop_options")
#endif
#endif
