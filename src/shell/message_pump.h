// The shell's side of the window: window procedure, message pump, key hook.
//
// Events from platform/window.h become messages handled like this:
// key down calls the key hook with (key, 1) - Escape first posts a close
// request, which becomes the quit message -; key up calls it with (key, 0);
// a close request is a quit; paint requests a redraw of the program's
// display back-end (`video_request_redraw`); activation is
// stored in `active_flag`. Main thread only.
#pragma once

#include <cstdint>

namespace tarlo {

// Last activation state reported by the window system (1 active, 0 not).
extern std::uint32_t active_flag;

// Virtual-key codes the shell uses.
inline constexpr std::uint32_t vk_escape = 0x1B;

// `down` is 1 on key press, 0 on release.
using key_hook_function = void (*)(std::uint32_t key, int down);
void set_key_hook(key_hook_function hook);

// Runs at the start of every `pump_messages`, i.e. once per turn of the main
// loop and of the preload: the capture path advances its offline clock by one
// frame there. Null (the default): nothing.
using pump_hook_function = void (*)();
void set_pump_hook(pump_hook_function hook);

// Takes every waiting message without blocking and handles it. Returns 1
// when a quit message was taken (the rest stays queued), 0 once empty.
int pump_messages();

// Posts a close request for the window: the next pump handles it and
// returns 1.
void post_close_message();

}  // namespace tarlo
