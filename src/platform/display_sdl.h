// The display back-end over SDL2, on the program's window (platform/window.h).
//
// The monitor's mode is never changed: a chosen mode is shown as a full-screen
// window of the desktop's own size whose logical size is the mode (scaled with
// the aspect kept, black borders), or, windowed, as an ordinary resizable
// window of the mode's size scaled the same way. `open` only checks that SDL's
// list of display modes has the size with the layout's channel masks (32-bit
// modes that SDL calls 24 bits deep, XRGB8888, count by their 4 bytes per
// pixel). The buffer chain is up to three streaming textures in the layout's
// SDL pixel format; `begin` locks the next one, `end` unlocks and presents it.
// A render-target or device reset sets `redraw_needed`, so the next `begin`
// clears all buffers (a device reset recreates the textures first).
#pragma once

#include <cstdint>
#include <memory>

#include "display/screen_manager.h"

namespace tarlo::platform {

// Null when there is no SDL window to show modes on (headless, or none made).
std::unique_ptr<screen_manager> make_sdl_screen_manager(bool windowed);

// The SDL pixel format (an SDL_PIXELFORMAT_* value) whose pixels have the
// layout's bytes, or 0 for a layout the display does not use.
std::uint32_t sdl_pixel_format(const pixel_layout& layout);

// True when the SDL format's bytes per pixel and red, green and blue masks are
// those of the layout.
bool sdl_format_matches(std::uint32_t sdl_format, const pixel_layout& layout);

// SDL's own conversion between two of the display's layouts (true when SDL
// did it): the reference the converters are checked and measured against.
bool sdl_convert_pixels(int width, int height, const pixel_layout& source_layout, const void* source,
                        int source_pitch, const pixel_layout& target_layout, void* target, int target_pitch);

}  // namespace tarlo::platform
