// The window layer in a browser page: the page's canvas is the window, its
// key events arrive through `tarlo_web_key`, and every empty poll hands the
// browser one animation frame (the show's loop never returns to it
// otherwise; Asyncify unwinds and resumes the stack around the wait).
#include <emscripten.h>

#include <deque>
#include <string_view>

#include "core/fatal.h"
#include "platform/message_box.h"
#include "platform/web/dom_keys.h"
#include "platform/window.h"

namespace tarlo::platform {

namespace {

bool window_made = false;
bool headless_window = false;
std::deque<window_event> injected;
std::deque<window_event> from_page;

}  // namespace

}  // namespace tarlo::platform

// Waits for the page's next frame (or, capturing, for nothing but the
// browser's own turn); without a page (Node) it returns at once.
EM_JS(void, tarlo_web_wait_frame, (), {
    Asyncify.handleSleep(function(wake) {
        if (typeof Module.tarloWaitFrame === "function")
            Module.tarloWaitFrame(wake);
        else
            setTimeout(wake, 0);
    });
});

EM_JS(int, tarlo_web_has_page, (), { return typeof document !== "undefined" ? 1 : 0; });

EM_JS(void, tarlo_web_leave_full_screen, (), {
    if (typeof document !== "undefined" && document.fullscreenElement)
        document.exitFullscreen();
});

// Called by the page for each key press and release (`code` of the event)
// and, with an empty code, for focus changes (down: 1 gained, 0 lost) and
// for a lost picture (down: 2).
extern "C" EMSCRIPTEN_KEEPALIVE void tarlo_web_key(const char* code, int down)
{
    using namespace tarlo::platform;
    const std::string_view name = code ? code : "";
    if (name.empty()) {
        if (down == 2)
            from_page.push_back({event_kind::paint, 0});
        else
            from_page.push_back({event_kind::activate, down ? 1u : 0u});
        return;
    }
    if (const std::uint32_t vk = virtual_key_from_dom(name))
        from_page.push_back({down ? event_kind::key_down : event_kind::key_up, vk});
}

namespace tarlo::platform {

bool create_window(window_backend backend)
{
    if (window_exists())
        return true;
    set_fatal_display(&show_fatal_message);
    window_made = true;
    headless_window = backend == window_backend::headless;
    return true;
}

void destroy_window()
{
    window_made = false;
    headless_window = false;
    injected.clear();
    from_page.clear();
}

bool window_exists() { return window_made; }
bool window_is_headless() { return headless_window; }
bool display_available() { return window_made && !headless_window && tarlo_web_has_page() != 0; }

void minimise_window()
{
    if (window_made)
        tarlo_web_leave_full_screen();
}

void inject_event(window_event event) { injected.push_back(event); }

bool poll_event(window_event& event)
{
    std::deque<window_event>* queue = !injected.empty() ? &injected : !from_page.empty() ? &from_page : nullptr;
    if (queue) {
        event = queue->front();
        queue->pop_front();
        return true;
    }
    // Once per pump, i.e. once per frame of the show and of its preload.
    if (window_made)
        tarlo_web_wait_frame();
    return false;
}

}  // namespace tarlo::platform
