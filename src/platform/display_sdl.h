// The display back-end over SDL2, on the program's window (platform/window.h).
//
// The monitor's mode is never changed. Full-screen, the window first takes the
// display's position and size (so it covers the screen with or without a
// window manager), then goes full-screen on the desktop, pointer hidden.
// Windowed, it opens at the largest whole multiple of the mode that leaves
// room on the usable desktop (core/scaler.h, `window_whole_factor`),
// centred and resizable. Either way each frame is enlarged by the scaler to
// the renderer's real output size (which follows resizing, display changes
// and pixel density), shape kept, black around, and streamed as one XRGB
// texture. `open` offers any size the renderer can stream, in every layout
// whose channel masks one of the renderer's texture formats has. The buffer
// chain is up to three buffers in memory in the mode's layout; `begin` hands
// out the next, `end` scales and presents it. The renderer is made before the
// window is first shown and kept, because making one may recreate the window.
// Alt+Enter and F11 (platform/sdl_window.h) switch between window and
// full-screen. A render-target or device reset requests a redraw, so the
// next `begin` clears all buffers. The screensaver is off while a mode is shown.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/screen_manager.h"

namespace tarlo::platform {

// Null when there is no SDL window to show modes on (headless, or none made).
// Scales with `scale_filter::sharp` until told otherwise.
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
