#include "platform/message_box.h"

#include <SDL.h>

#include <cstdio>

#include "platform/sdl_window.h"
#include "platform/window.h"

namespace tarlo::platform {

void show_message_box(const char* caption, const char* text)
{
    std::fprintf(stderr, "%s %s\n", caption, text);
    std::fflush(stderr);
    // Only where a person can see it: a box on the dummy driver would fail,
    // and one on an unattended display would wait for a click forever.
    if (display_available())
        SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, caption, text, nullptr);
}

}  // namespace tarlo::platform
