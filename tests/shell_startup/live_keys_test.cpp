// The show's keys, pressed while the real show runs in a child process on the
// headless display, the offline sound form and the generated data: where
// each seek lands, and that a pause holds picture, clock and music still.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "capture.h"
#include "platform/display_headless.h"
#include "platform/window.h"
#include "shell/main_loop.h"
#include "shell/music.h"
#include "shell/process_entry.h"
#include "shell/startup.h"
#include "core/timeline.h"
#include "shell/message_pump.h"

namespace tarlo {
namespace {

constexpr int turns_per_second = 25;
// Turns to wait after a key: the row event of a seek comes with the next turn.
constexpr int settle_turns = 3;

struct key_step {
    std::uint32_t key;
    int entry;  // 1-based entry expected to run after it; 0: not checked
    // Show time expected after it, within one row (at most 0.25 s) below:
    // absolute, or relative to the time of the press; NaN: not checked.
    double seconds;
    bool relative;
    const char* what;
};

struct live_state {
    capture::offline_sound sound;
    int turn = 0;
    std::size_t step = 0;
    int wait = settle_turns;
    double before = 0;             // show time when the key was pressed
    std::uint64_t held_hash = 0;   // of the frame presented while paused
    std::uint32_t held_clock = 0;
    music_position held_position = 0;
    int paused_turns = -1;         // counting the turns of the pause
    std::uint64_t last_hash = 0;
};
live_state* live = nullptr;

constexpr double unchecked = std::numeric_limits<double>::quiet_NaN();

// Where every key of the script should land.
const key_step script[] = {
    {vk_next, 9, unchecked, false, "Page Down from entry 8"},
    {vk_next, 10, unchecked, false, "Page Down again"},
    {vk_prior, 9, unchecked, false, "Page Up"},
    {vk_home, 1, 0.0, false, "Home"},
    {vk_right, 1, 5.0, true, "Right from the start"},
    {vk_right, 1, 5.0, true, "Right again"},
    {vk_left, 1, -5.0, true, "Left"},
    {vk_next, 2, unchecked, false, "Page Down to entry 2"},
    {vk_left, 1, -5.0, true, "Left from entry 2's start"},
};

[[noreturn]] void fail(const std::string& why)
{
    std::fprintf(stderr, "live keys: %s\n", why.c_str());
    std::fflush(stderr);
    std::_Exit(3);
}

std::uint64_t hash_of(const platform::presented_buffer& b)
{
    std::uint64_t h = 1469598103934665603ull;
    for (int y = 0; y < b.height; ++y)
        for (int x = 0; x < b.width * 4; ++x)
            h = (h ^ b.pixels[std::ptrdiff_t(y) * b.pitch + x]) * 1099511628211ull;
    return h;
}

void on_present(const platform::presented_buffer& buffer)
{
    if (live->sound.started)
        live->last_hash = hash_of(buffer);
}

int running_number()
{
    const timeline_entry* x = running_entry();
    for (int i = 0; i < show_list_length; ++i)
        if (show_list[i] == x)
            return i + 1;
    return 0;
}

void check_step(const key_step& k)
{
    const double now = clock_ms() * 0.001;
    if (k.entry != 0 && running_number() != k.entry)
        fail(std::string(k.what) + ": entry " + std::to_string(running_number()) + " runs, not " +
             std::to_string(k.entry));
    const double expected = k.relative ? live->before + k.seconds : k.seconds;
    if (!std::isnan(expected) && (now > expected + settle_turns * 1.0 / turns_per_second + 1e-6 ||
                                  now < expected - 0.25))
        fail(std::string(k.what) + ": show time " + std::to_string(now) + ", not about " +
             std::to_string(expected));
}

void pause_checks()
{
    live_state& s = *live;
    if (s.paused_turns == 0) {
        platform::inject_event({platform::event_kind::key_down, vk_pause});
    } else if (s.paused_turns == settle_turns) {
        s.held_hash = s.last_hash;
        s.held_clock = clock_ms();
        s.held_position = current_music_position();
    } else if (s.paused_turns > settle_turns && s.paused_turns <= settle_turns + 2 * turns_per_second) {
        // Two seconds of the music's own time pass while paused.
        if (s.last_hash != s.held_hash)
            fail("the picture changed while paused");
        if (clock_ms() != s.held_clock || current_music_position() != s.held_position)
            fail("the clock or the music moved while paused");
    } else if (s.paused_turns == settle_turns + 2 * turns_per_second + 1) {
        platform::inject_event({platform::event_kind::key_down, vk_pause});
    } else if (s.paused_turns == settle_turns + 3 * turns_per_second) {
        const std::uint32_t moved = clock_ms() - s.held_clock;
        if (moved < 900 || moved > 1100)
            fail("a second after resuming the clock moved " + std::to_string(moved) + " ms");
        if (s.last_hash == s.held_hash)
            fail("the picture stood still after resuming");
        platform::inject_event({platform::event_kind::close_request});
    }
    ++s.paused_turns;
}

void on_pump()
{
    live_state& s = *live;
    if (!s.sound.started)
        return;
    s.sound.advance(44100 / turns_per_second);
    ++s.turn;
    if (s.turn == settle_turns && running_number() != 8)
        fail("--from 0x1D00: entry " + std::to_string(running_number()) + " runs, not 8");
    if (s.paused_turns >= 0) {
        pause_checks();
        return;
    }
    if (--s.wait > 0)
        return;
    if (s.step > 0)
        check_step(script[s.step - 1]);
    if (s.step == std::size(script)) {
        s.paused_turns = 0;
        return;
    }
    s.before = clock_ms() * 0.001;
    platform::inject_event({platform::event_kind::key_down, script[s.step].key});
    ++s.step;
    s.wait = settle_turns;
}

[[noreturn]] void run_live_show()
{
    static live_state state;
    live = &state;
    if (::chdir(TARLO_DATA_DIR) != 0)
        std::_Exit(90);
    set_show_platform({
        .display =
            [] {
                auto display = std::make_unique<platform::headless_screen_manager>(
                    std::vector<platform::headless_mode>{{512, 384, xrgb32_layout}});
                display->set_observer(on_present);
                return std::unique_ptr<screen_manager>(std::move(display));
            },
        .sound = &state.sound,
        .seed = 1,
    });
    set_pump_hook(on_pump);
    info_overlay = 1;  // the overlay is part of what must hold still
    char program[] = "tarlo", from[] = "--from", where[] = "0x1D00";
    char* argv[] = {program, from, where, nullptr};
    process_entry(3, argv, show_main, platform::window_backend::headless);
}

TEST(LiveKeys, SeeksLandOnTheirEntriesAndPauseHoldsStill)
{
    if (!std::filesystem::exists(std::string(TARLO_DATA_DIR) + "/tarlo.dat"))
        GTEST_SKIP() << "generated data missing in " << TARLO_DATA_DIR;
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(run_live_show(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace tarlo
