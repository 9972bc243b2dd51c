/*
 * Holds the shared frame pointers, null until code elsewhere assigns them.
 */
#include "parts/frame_objects.h"

namespace tarlo {

image32* frame_image = nullptr;
image32* work_image = nullptr;
image32_output* frame_output = nullptr;
bitmap_font* info_font = nullptr;
std::uint8_t has_mmx = 0;

}  // namespace tarlo
