// Processor features the pixel routines choose their variants by.
#pragma once

#include <cstdint>

namespace tarlo::platform {

// True when CPUID reports MMX: leaf 0 gives the highest leaf; if that is at
// least 1, bit 23 of leaf 1's EDX is the flag. False off x86.
bool cpu_has_mmx();

// The wider sets some routines have extra forms for, asked once. Safe to call
// during static initialisation. False off x86.
bool cpu_has_ssse3();
bool cpu_has_avx2();

// The decision from the raw CPUID values, for tests.
constexpr bool mmx_from_cpuid(std::uint32_t highest_leaf, std::uint32_t leaf1_edx)
{
    return highest_leaf >= 1 && (leaf1_edx & (1u << 23)) != 0;
}

}  // namespace tarlo::platform
