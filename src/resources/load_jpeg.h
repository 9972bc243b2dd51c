// JPEG pictures through the current file system.
//
// Opens the named file through `current_filesystem`, decodes it with libjpeg
// into RGB and returns a new image32 the caller owns (pixels 0x00RRGGBB; grey
// files give equal R, G and B). Decoder errors are fatal with the decoder's
// own message. A file that ends early is finished with an end-of-image marker
// so that every row is still delivered. Pictures of more than 2^25 pixels
// are refused (fatal) rather than allocated.
#pragma once

#include <memory>

#include "resources/image.h"

namespace tarlo {

std::unique_ptr<image32> load_jpeg(const char* name);

}  // namespace tarlo
