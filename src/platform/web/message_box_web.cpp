// The message box as an overlay in the page (the page's `tarloMessage`).
#include <emscripten.h>

#include <cstdio>

#include "platform/message_box.h"
#include "platform/window.h"

EM_JS(void, tarlo_web_show_message, (const char* caption, const char* text), {
    if (typeof Module.tarloMessage === "function")
        Module.tarloMessage(UTF8ToString(caption), UTF8ToString(text));
});

namespace tarlo::platform {

void show_message_box(const char* caption, const char* text)
{
    std::fprintf(stderr, "%s %s\n", caption, text);
    std::fflush(stderr);
    if (display_available())
        tarlo_web_show_message(caption, text);
}

}  // namespace tarlo::platform
