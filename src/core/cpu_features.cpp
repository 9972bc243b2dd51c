#include "core/cpu_features.h"

#if defined(__i386__) || defined(__x86_64__)
#include <cpuid.h>
#endif

namespace tarlo::platform {

bool cpu_has_mmx()
{
#if defined(__i386__) || defined(__x86_64__)
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    __cpuid(0, eax, ebx, ecx, edx);
    const unsigned highest = eax;
    if (highest < 1)
        return false;
    __cpuid(1, eax, ebx, ecx, edx);
    return mmx_from_cpuid(highest, edx);
#elif defined(__EMSCRIPTEN__) && defined(__SSE2__)
    // The browser build maps the SSE2 forms (which stand in for the MMX ones)
    // onto wasm SIMD128, which it was built to require.
    return true;
#else
    return false;
#endif
}

bool cpu_has_ssse3()
{
#if defined(__i386__) || defined(__x86_64__)
    // May run before the library's own start-up code.
    static const bool has = (__builtin_cpu_init(), __builtin_cpu_supports("ssse3"));
    return has;
#else
    return false;
#endif
}

bool cpu_has_avx2()
{
#if defined(__i386__) || defined(__x86_64__)
    static const bool has = (__builtin_cpu_init(), __builtin_cpu_supports("avx2"));
    return has;
#else
    return false;
#endif
}

}  // namespace tarlo::platform
