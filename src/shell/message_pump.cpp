#include "shell/message_pump.h"

#include <deque>

#include "display/video_manager.h"
#include "platform/window.h"

namespace tarlo {

std::uint32_t active_flag = 0;

namespace {

key_hook_function key_hook = nullptr;
pump_hook_function pump_hook = nullptr;

enum class message_kind { quit, close, destroy };

// Messages the shell posts to itself; they are taken before new events.
std::deque<message_kind> posted;

void window_procedure(const platform::window_event& event)
{
    using platform::event_kind;
    switch (event.kind) {
    case event_kind::key_down:
        if (event.value == vk_escape)
            post_close_message();
        if (key_hook)
            key_hook(event.value, 1);
        break;
    case event_kind::key_up:
        if (key_hook)
            key_hook(event.value, 0);
        break;
    case event_kind::close_request:
        post_close_message();
        break;
    case event_kind::paint:
        video_request_redraw();
        break;
    case event_kind::activate:
        active_flag = event.value;
        break;
    }
}

}  // namespace

void set_key_hook(key_hook_function hook) { key_hook = hook; }

void set_pump_hook(pump_hook_function hook) { pump_hook = hook; }

void post_close_message() { posted.push_back(message_kind::close); }

int pump_messages()
{
    if (pump_hook)
        pump_hook();
    for (;;) {
        if (!posted.empty()) {
            const message_kind m = posted.front();
            posted.pop_front();
            switch (m) {
            case message_kind::quit:
                return 1;
            case message_kind::close:
                // Closing destroys the window, which posts the quit message.
                // The SDL window itself stays until the display is shut down
                // by the pre-exit functions, which still need it.
                posted.push_back(message_kind::destroy);
                break;
            case message_kind::destroy:
                posted.push_back(message_kind::quit);
                break;
            }
            continue;
        }
        platform::window_event event;
        if (!platform::poll_event(event))
            return 0;
        window_procedure(event);
    }
}

}  // namespace tarlo
