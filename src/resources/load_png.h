// PNG pictures through the current file system.
//
// Each call opens the named file through `current_filesystem`, decodes it with
// libpng and returns a new image the caller owns. Every failure is fatal, and
// so is every libpng warning: a show with a broken picture does not start.
//
// load_png32: pixels 0xTTRRGGBB with T = 255 - alpha (0 for files without
// alpha). Palette files expand to colours; grey files give equal R, G and B
// (samples below 8 bits scaled to 0-255 by libpng's grey expansion).
//
// load_png8: pixels are palette indices. Palette files keep their palette and
// indices; grey files keep their sample values with a 256-step grey ramp as
// palette; true-colour files are mapped onto their suggested palette or, when
// they have none, a 6x6x6 colour cube (indices 0-215).
#pragma once

#include <memory>

#include "resources/image.h"

namespace tarlo {

// target is image8_format or image32_format (anything else is fatal); the
// result is an image8 or image32 accordingly.
std::unique_ptr<image> load_png(const char* name, const pixel_format* target);
std::unique_ptr<image8> load_png8(const char* name);
std::unique_ptr<image32> load_png32(const char* name);

}  // namespace tarlo
