/*
 * Reports which vector instruction sets the processor supports, using CPUID or compiler built-ins
 * on x86 and answering false on other architectures.
 */
#include "platform/cpu_features.h"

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
    // Leaf 1 carries the feature bits, so leaf 0 must first confirm that it exists.
    if (highest < 1)
        return false;
    __cpuid(1, eax, ebx, ecx, edx);
    return mmx_from_cpuid(highest, edx);
#else
    return false;
#endif
}

bool cpu_has_ssse3()
{
#if defined(__i386__) || defined(__x86_64__)
    __builtin_cpu_init();  // may run before the library's own start-up code
    return __builtin_cpu_supports("ssse3");
#else
    return false;
#endif
}

bool cpu_has_avx2()
{
#if defined(__i386__) || defined(__x86_64__)
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
#else
    return false;
#endif
}

}  // namespace tarlo::platform
