#include "parts/common_tiles.h"

namespace tarlo {

int first_spaced_tile(int offset, int step, int extent)
{
    const int d = step <= 1 ? 1 : step;
    int p = offset % d;  // C++ remainder keeps the sign of the offset
    while (p + extent > 0)
        p -= d;
    return p;
}

}  // namespace tarlo
