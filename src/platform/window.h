// The program's one window and its event source, over SDL2 or headless.
//
// `create_window` makes the hidden window titled "tarlo" (320x200, pointer
// hidden over it). The headless form has no SDL window at all; its events
// come only from `inject_event`, which tests and the capture path use. Both
// forms also turn SIGINT and SIGTERM into a close request, so a process
// stopped that way still runs its pre-exit functions.
//
// Main thread only (the signal flag excepted). The display back-end gets the
// SDL window through platform/sdl_window.h.
#pragma once

#include <cstdint>

namespace tarlo::platform {

enum class window_backend { sdl, headless };

// False when the window cannot be created (no video device for `sdl`).
bool create_window(window_backend backend);
void destroy_window();
bool window_exists();
bool window_is_headless();

// True when SDL video runs on a driver that can show something to a person
// (not the dummy or offscreen drivers, not headless).
bool display_available();

enum class event_kind : std::uint8_t {
    key_down,       // value: virtual-key code
    key_up,         // value: virtual-key code
    close_request,  // window closed, quit from the desktop, SIGINT or SIGTERM
    paint,          // the window's content was lost (expose)
    activate,       // value: 1 when the application gained focus, 0 when lost
};

struct window_event {
    event_kind kind;
    std::uint32_t value = 0;
};

// Takes the next event without waiting: injected events first, then a
// pending signal, then SDL's queue. False when there is none.
bool poll_event(window_event& event);

// Queues an event as if it came from the window system.
void inject_event(window_event event);

// Virtual-key code for an SDL key code; 0 for keys the show has no code for.
// Letters map to their upper-case ASCII codes, Escape to 0x1B.
std::uint32_t virtual_key_from_sdl(std::int32_t sdl_keycode);

}  // namespace tarlo::platform
