/*
 * Holds the XRGB32 record and compares layouts bytewise.
 */
#include "platform/pixel_layout.h"

#include <cstring>

namespace tarlo {

const pixel_layout xrgb32_layout = {32, 8, 16, 8, 8, 8, 0};

bool layouts_equal(const pixel_layout* a, const pixel_layout* b)
{
    // Comes before the identity test, so two nulls compare unequal.
    if (b == nullptr)
        return false;
    if (a == b)
        return true;
    if (a == nullptr)
        return false;
    return std::memcmp(a, b, sizeof(pixel_layout)) == 0;
}

}  // namespace tarlo
