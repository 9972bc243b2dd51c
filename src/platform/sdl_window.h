// The SDL window behind platform/window.h, for the display back-end only
// (the only other code allowed to include SDL). Null when headless or before
// `create_window`. The window layer keeps ownership.
#pragma once

#include <SDL.h>

namespace tarlo::platform {

SDL_Window* sdl_window();

}  // namespace tarlo::platform
