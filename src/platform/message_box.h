// Message box and window minimising for fatal errors.
#pragma once

namespace tarlo::platform {

// Shows an OK-only box with no owner, the caption and the text when a display
// is there; the same text always goes to standard error too. Returns when the
// box is closed or at once on SIGINT or SIGTERM, which take the box down with
// every process showing it.
void show_message_box(const char* caption, const char* text);

// Minimises the program's window, if one exists.
void minimise_window();

// What fatal errors show once the window is made: the window minimised, then
// the box.
inline void show_fatal_message(const char* caption, const char* text)
{
    minimise_window();
    show_message_box(caption, text);
}

}  // namespace tarlo::platform
