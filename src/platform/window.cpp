#include "platform/window.h"

#include <SDL.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <deque>

#include "core/fatal.h"
#include "platform/message_box.h"
#include "platform/sdl_window.h"

namespace tarlo::platform {

namespace {

SDL_Window* window = nullptr;
bool headless_window = false;
// True while SDL's video subsystem is held, so that each successful start is matched by one quit.
// Headless windows leave it false.
bool video_started = false;
std::deque<window_event> injected;
fullscreen_toggle_function fullscreen_toggle = nullptr;
void* fullscreen_toggle_context = nullptr;

// Set by the signal handler, taken by poll_event.
std::atomic<int> signal_pending{0};
// The handler may interrupt `poll_event` in the middle of its exchange; an atomic built on a lock
// could then deadlock.
static_assert(std::atomic<int>::is_always_lock_free);

extern "C" void on_stop_signal(int sig)
{
    // A second signal while the first is still unhandled ends the process at
    // once: the show may be stuck and the user insists.
    if (signal_pending.exchange(1) != 0) {
        // The signal stays blocked until this handler returns, so the raised one arrives just
        // after, with the default action. SIGINT and SIGTERM share the flag: one after the other
        // also counts as a second.
        std::signal(sig, SIG_DFL);
        std::raise(sig);
    }
}

bool set_in_environment(const char* name)
{
    // A variable that is set but empty counts as not set.
    const char* value = SDL_getenv(name);
    return value != nullptr && *value != '\0';
}

// The usual keys of players and games: Alt+Enter and F11.
bool is_fullscreen_toggle(const SDL_KeyboardEvent& key)
{
    return key.keysym.sym == SDLK_F11 || ((key.keysym.sym == SDLK_RETURN || key.keysym.sym == SDLK_KP_ENTER) &&
                                          (key.keysym.mod & KMOD_ALT) != 0);
}

void install_signal_handlers()
{
    struct sigaction action {};
    action.sa_handler = on_stop_signal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

}  // namespace

bool create_window(window_backend backend)
{
    // An existing window is kept as it is, even when the other back-end is asked for.
    if (window_exists())
        return true;
    // Done before the back-ends part, so a headless run also reports errors and stops on signals
    // this way. `destroy_window` does not undo either.
    set_fatal_display(&show_fatal_message);
    install_signal_handlers();
    if (backend == window_backend::headless) {
        headless_window = true;
        return true;
    }
    // Our own handlers turn signals into a close request.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // SDL falls back to a driver that shows nothing when no display server
    // answers; only a driver asked for by name may be one of those.
    const bool driver_asked = set_in_environment("SDL_VIDEODRIVER");
    // Without a display server to name, SDL's probing would only print its
    // own complaints before falling back.
    if ((!driver_asked && !set_in_environment("DISPLAY") && !set_in_environment("WAYLAND_DISPLAY")) ||
        SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        std::fputs("no display: set DISPLAY or WAYLAND_DISPLAY\n", stderr);
        return false;
    }
    // Must come before the check below: `display_available` answers false until this is set, and
    // `destroy_window` quits the subsystem only if it is.
    video_started = true;
    if (!driver_asked && !display_available()) {
        std::fputs("no display: set DISPLAY or WAYLAND_DISPLAY\n", stderr);
        destroy_window();
        return false;
    }
    // High-density displays give the renderer their real pixels.
    window = SDL_CreateWindow("tarlo", 0, 0, 320, 200, SDL_WINDOW_HIDDEN | SDL_WINDOW_ALLOW_HIGHDPI);
    if (window == nullptr) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        video_started = false;
        return false;
    }
    SDL_ShowCursor(SDL_DISABLE);
    return true;
}

// Undoes only the steps that were done, so it also serves a half-finished `create_window`. The
// window goes before the subsystem that owns it; the full-screen toggle and a pending signal are
// kept.
void destroy_window()
{
    if (window) {
        SDL_DestroyWindow(window);
        window = nullptr;
    }
    if (video_started) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        video_started = false;
    }
    headless_window = false;
    injected.clear();
}

bool window_exists() { return window != nullptr || headless_window; }
bool window_is_headless() { return headless_window; }
SDL_Window* sdl_window() { return window; }

void set_fullscreen_toggle(fullscreen_toggle_function toggle, void* context)
{
    // The context is handed back unchanged, so it must stay valid for as long as the toggle is
    // set. With a null toggle the full-screen keys are still swallowed.
    fullscreen_toggle = toggle;
    fullscreen_toggle_context = context;
}

bool display_available()
{
    if (!video_started)
        return false;
    const char* driver = SDL_GetCurrentVideoDriver();
    return driver && std::strcmp(driver, "dummy") != 0 && std::strcmp(driver, "offscreen") != 0;
}

void minimise_window()
{
    if (window)
        SDL_MinimizeWindow(window);
}

// SDL's letter keycodes are lower-case ASCII, the result upper-case: SDLK_q (0x71) gives 0x51. F3
// gives 0x72, and a key without a code gives 0.
std::uint32_t virtual_key_from_sdl(std::int32_t key)
{
    if (key >= SDLK_a && key <= SDLK_z)
        return static_cast<std::uint32_t>(key - SDLK_a + 'A');
    if (key >= SDLK_0 && key <= SDLK_9)
        return static_cast<std::uint32_t>(key);
    if (key >= SDLK_F1 && key <= SDLK_F12)
        return static_cast<std::uint32_t>(0x70 + (key - SDLK_F1));
    switch (key) {
    case SDLK_ESCAPE: return 0x1B;
    case SDLK_BACKSPACE: return 0x08;
    case SDLK_TAB: return 0x09;
    case SDLK_RETURN: return 0x0D;
    case SDLK_SPACE: return 0x20;
    case SDLK_PAGEUP: return 0x21;
    case SDLK_PAGEDOWN: return 0x22;
    case SDLK_HOME: return 0x24;
    case SDLK_LEFT: return 0x25;
    case SDLK_UP: return 0x26;
    case SDLK_RIGHT: return 0x27;
    case SDLK_DOWN: return 0x28;
    default: return 0;
    }
}

void inject_event(window_event event) { injected.push_back(event); }

// Delivers at most one event per call, injected ones first, and leaves `event` untouched when it
// returns false. Callers drain the queue by calling until then.
bool poll_event(window_event& event)
{
    if (!injected.empty()) {
        event = injected.front();
        injected.pop_front();
        return true;
    }
    // Taking the flag also clears it, so a later signal counts as a first one again. This stands
    // before the video check so that a headless run can be stopped too.
    if (signal_pending.exchange(0) != 0) {
        event = {event_kind::close_request, 0};
        return true;
    }
    if (!video_started)
        return false;
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        switch (e.type) {
        case SDL_QUIT:
            event = {event_kind::close_request, 0};
            return true;
        case SDL_KEYDOWN:
        case SDL_KEYUP:
            if (is_fullscreen_toggle(e.key)) {
                // Key repeat is ignored, or holding the keys would flip the mode back and forth.
                // The release is swallowed as well, so the caller sees no key_up without its
                // key_down.
                if (e.type == SDL_KEYDOWN && !e.key.repeat && fullscreen_toggle)
                    fullscreen_toggle(fullscreen_toggle_context);
                break;
            }
            // Keys without a code are dropped and the loop goes on to the next SDL event. Repeats
            // of the others come through as further key_down events.
            if (std::uint32_t vk = virtual_key_from_sdl(e.key.keysym.sym)) {
                event = {e.type == SDL_KEYDOWN ? event_kind::key_down : event_kind::key_up, vk};
                return true;
            }
            break;
        case SDL_WINDOWEVENT:
            switch (e.window.event) {
            case SDL_WINDOWEVENT_CLOSE:
                event = {event_kind::close_request, 0};
                return true;
            case SDL_WINDOWEVENT_EXPOSED:
                event = {event_kind::paint, 0};
                return true;
            case SDL_WINDOWEVENT_FOCUS_GAINED:
                event = {event_kind::activate, 1};
                return true;
            case SDL_WINDOWEVENT_FOCUS_LOST:
                event = {event_kind::activate, 0};
                return true;
            default:
                break;
            }
            break;
        default:
            break;
        }
    }
    return false;
}

}  // namespace tarlo::platform
