#include "core/random.h"

namespace tarlo {

namespace {
std::uint32_t next_value = 1;
}

void srand(std::uint32_t seed)
{
    next_value = seed;
}

// The portable linear congruential generator with 15-bit results.
int rand()
{
    next_value = next_value * 1103515245u + 12345u;
    return static_cast<int>((next_value / 65536u) % 32768u);
}

}  // namespace tarlo
