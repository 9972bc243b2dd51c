// The SDL window behind platform/window.h, for the display back-end only
// (the only other code allowed to include SDL). Null when headless or before
// `create_window`. The window layer keeps ownership.
#pragma once

#include <SDL.h>

namespace tarlo::platform {

SDL_Window* sdl_window();

// Called when the user asks to switch between window and full-screen
// (Alt+Enter or F11); those keys reach nobody else. Null: nothing happens.
using fullscreen_toggle_function = void (*)(void* context);
void set_fullscreen_toggle(fullscreen_toggle_function toggle, void* context);

}  // namespace tarlo::platform
