#include "platform/message_box.h"

#include <cstdio>

namespace tarlo::platform {

// Replaced by the SDL-backed version together with the window layer.
void show_message_box(const char* caption, const char* text)
{
    std::fprintf(stderr, "%s %s\n", caption, text);
}

void minimise_window() {}

}  // namespace tarlo::platform
