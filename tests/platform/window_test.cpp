#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/sdl_window.h"
#include "platform/sound_library.h"
#include "platform/window.h"

namespace tarlo::platform {
namespace {

// With SDL's dummy drivers (no display, no sound card) nothing waits for a
// device: the window exists but shows nothing, no message box is attempted,
// and sound falls back to the null output.
TEST(DummyDrivers, WindowIsCreatedAndNothingIsShown)
{
    ::setenv("SDL_VIDEODRIVER", "dummy", 1);
    ASSERT_TRUE(create_window(window_backend::sdl));
    EXPECT_TRUE(window_exists());
    EXPECT_FALSE(window_is_headless());
    EXPECT_FALSE(display_available());
    window_event event;
    while (poll_event(event)) {
    }
    inject_event({event_kind::key_down, 0x53});
    ASSERT_TRUE(poll_event(event));
    EXPECT_EQ(event.kind, event_kind::key_down);
    EXPECT_EQ(event.value, 0x53u);
    destroy_window();
    EXPECT_FALSE(window_exists());
}

// Alt+Enter and F11 go to the display's toggle and to nobody else; Enter
// alone, and other keys with Alt, stay keys.
TEST(DummyDrivers, FullScreenToggleKeys)
{
    ::setenv("SDL_VIDEODRIVER", "dummy", 1);
    ASSERT_TRUE(create_window(window_backend::sdl));
    int toggles = 0;
    set_fullscreen_toggle([](void* count) { ++*static_cast<int*>(count); }, &toggles);
    window_event event;
    while (poll_event(event)) {
    }
    struct key_case {
        SDL_Keycode key;
        Uint16 mod;
        Uint32 type;
        Uint8 repeat;
        int toggles;          // toggles after this key
        std::uint32_t event;  // key code delivered, 0: none
    };
    const key_case cases[] = {
        {SDLK_F11, KMOD_NONE, SDL_KEYDOWN, 0, 1, 0},
        {SDLK_F11, KMOD_NONE, SDL_KEYDOWN, 1, 1, 0},  // held: one toggle
        {SDLK_F11, KMOD_NONE, SDL_KEYUP, 0, 1, 0},
        {SDLK_RETURN, KMOD_LALT, SDL_KEYDOWN, 0, 2, 0},
        {SDLK_KP_ENTER, KMOD_RALT, SDL_KEYDOWN, 0, 3, 0},
        {SDLK_RETURN, KMOD_NONE, SDL_KEYDOWN, 0, 3, 0x0D},
        {SDLK_s, KMOD_LALT, SDL_KEYDOWN, 0, 3, 'S'},
        {SDLK_ESCAPE, KMOD_NONE, SDL_KEYDOWN, 0, 3, 0x1B},
    };
    for (const key_case& c : cases) {
        SDL_Event e{};
        e.type = c.type;
        e.key.keysym.sym = c.key;
        e.key.keysym.mod = c.mod;
        e.key.repeat = c.repeat;
        e.key.state = c.type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
        ASSERT_EQ(SDL_PushEvent(&e), 1);
        // SDL ends a poll at its own marker, which a poll left early keeps
        // queued: an event may take a second call.
        bool got = false;
        for (int tries = 0; tries < 3 && !got; ++tries)
            got = poll_event(event);
        EXPECT_EQ(toggles, c.toggles) << SDL_GetKeyName(c.key);
        EXPECT_EQ(got, c.event != 0) << SDL_GetKeyName(c.key);
        if (got && c.event != 0) {
            EXPECT_EQ(event.value, c.event) << SDL_GetKeyName(c.key);
        }
    }
    set_fullscreen_toggle(nullptr, nullptr);
    destroy_window();
}

TEST(DummyDrivers, SoundFallsBackToTheNullOutput)
{
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);
    sound_library library(sound_output::device);
    ASSERT_TRUE(library.init(-1, 44100, 0));
    EXPECT_EQ(library.output(), sound_output::null);
    EXPECT_EQ(library.rate(), 44100u);
    EXPECT_TRUE(library.start());
    EXPECT_TRUE(library.stop());
    library.free();
}

TEST(HeadlessWindow, OnlyInjectedEventsArrive)
{
    ASSERT_TRUE(create_window(window_backend::headless));
    EXPECT_TRUE(window_is_headless());
    EXPECT_FALSE(display_available());
    window_event event;
    EXPECT_FALSE(poll_event(event));
    inject_event({event_kind::close_request, 0});
    inject_event({event_kind::activate, 1});
    ASSERT_TRUE(poll_event(event));
    EXPECT_EQ(event.kind, event_kind::close_request);
    ASSERT_TRUE(poll_event(event));
    EXPECT_EQ(event.kind, event_kind::activate);
    EXPECT_EQ(event.value, 1u);
    EXPECT_FALSE(poll_event(event));
    destroy_window();
}

}  // namespace
}  // namespace tarlo::platform
