/*
 * Wraps images as render targets that read their size from the image on each call. The depth form
 * adds its own buffer, which begin_frame has to clear before a frame is drawn.
 */
#include "render/output.h"

#include <algorithm>

#include "resources/image.h"

namespace tarlo {

const output_kind sbuffer_output_kind{"s-buffer"};
const output_kind image32_output_kind{"32bpp frame buffer"};
const output_kind image32_z_output_kind{"32bpp frame buffer (z-buffer)"};
const output_kind image8_output_kind{"8bpp frame buffer"};

image32_output::image32_output(image32* target) : image32_output(&image32_output_kind, target) {}

image32_output::image32_output(const output_kind* kind, image32* target) : output(kind), target(target) {}

image32_output::~image32_output()
{
    if (owns_image) delete target;
}

int image32_output::width() const
{
    return target->width;
}

int image32_output::height() const
{
    return target->height;
}

// The buffer is sized once, 64000 entries for a 320x200 target, and starts uninitialised. Since
// begin_frame clears by the target's current size, the image must not grow afterwards.
image32_z_output::image32_z_output(image32* target)
    : image32_output(&image32_z_output_kind, target),
      depth_(new uint16_t[size_t(target->width) * size_t(target->height)])
{
}

void image32_z_output::begin_frame()
{
    std::fill_n(depth_.get(), size_t(width()) * size_t(height()), uint16_t(0));
}

image8_output::image8_output(image8* target) : output(&image8_output_kind), target(target) {}

image8_output::~image8_output()
{
    if (owns_image) delete target;
}

int image8_output::width() const
{
    return target->width;
}

int image8_output::height() const
{
    return target->height;
}

}  // namespace tarlo
