#include "core/simd_level.h"

#include "core/cpu_features.h"

namespace tarlo::platform {

simd_level processor_simd_level()
{
#if defined(__x86_64__)
    // SSE2 is part of x86-64 itself.
    if (TARLO_HAVE_AVX2 && cpu_has_avx2())
        return simd_level::avx2;
    return cpu_has_ssse3() ? simd_level::ssse3 : simd_level::sse2;
#elif TARLO_HAVE_SSSE3
    return simd_level::ssse3;  // the browser build: the levels it was compiled for
#elif TARLO_HAVE_SSE2
    return simd_level::sse2;
#else
    return simd_level::plain;
#endif
}

simd_level simd_or_plain(bool simd)
{
    return simd ? processor_simd_level() : simd_level::plain;
}

simd_level capped_simd_level(simd_level wanted)
{
    const simd_level best = processor_simd_level();
    return int(wanted) < int(best) ? wanted : best;
}

}  // namespace tarlo::platform
