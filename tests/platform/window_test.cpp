#include <gtest/gtest.h>

#include <cstdlib>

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
