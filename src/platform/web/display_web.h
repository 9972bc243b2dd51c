// The display in a browser page: the presented buffer drawn into the page's
// canvas, which is the mode's size; the page scales it up sharply
// (`image-rendering: pixelated`) and letterboxes it, as the desktop keeps
// the aspect with black borders.
//
// The modes are the shell's full-screen sizes in the 32-bit layout; buffers
// live in memory (the headless back-end) and every flip is drawn.
#pragma once

#include <functional>
#include <memory>

#include "platform/display_headless.h"

namespace tarlo::platform {

// `also` (may be empty) sees every flipped buffer after it was drawn.
std::unique_ptr<headless_screen_manager> make_canvas_screen_manager(
    std::function<void(const presented_buffer&)> also = {});

}  // namespace tarlo::platform
