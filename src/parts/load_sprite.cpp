/*
 * Turns a named PNG into a run-length sprite, testing the picture before it is dereferenced to
 * build the sprite.
 */
#include "parts/load_sprite.h"

#include "resources/load_png.h"
#include "core/fatal.h"

namespace tarlo {

std::unique_ptr<rle_sprite> load_sprite(const char* name)
{
    const std::unique_ptr<image32> picture = load_png32(name);
    check_alloc(picture.get());
    auto sprite = std::make_unique<rle_sprite>(*picture);
    check_alloc(sprite.get());
    return sprite;
}

}  // namespace tarlo
