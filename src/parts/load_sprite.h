// The helper with which the parts load their sprites.
#pragma once

#include <memory>

#include "resources/rle_sprite.h"

namespace tarlo {

// Loads the named picture through the current file system as a 32-bit image,
// builds a run-length sprite from it and drops the image. The caller owns the
// sprite. A missing or broken picture is fatal (the loader's message).
std::unique_ptr<rle_sprite> load_sprite(const char* name);

}  // namespace tarlo
