// The start-up sequence: the show's `main`.
//
// `show_main` brings up, in this fixed order, the switches, the archive
// "tarlo.dat", the display, the music "7davora2.xm", the render engine and
// the 2D routines, the random seed, the shared frame objects and the info
// font; preloads every part of the show list behind a countdown; starts the
// music and runs the main loop until the show list is exhausted. Every
// failure on the way is fatal. The pre-exit functions it registers run last
// first: music fade and stop, module unload, sound release, display shutdown.
//
// By default it runs on the SDL display and the default sound output with a
// seed from the calendar time. `set_show_platform` lets the capture tool and
// tests run the very same sequence on the headless display, the offline sound
// form and a fixed seed. Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace tarlo {

class screen_manager;
namespace platform {
class sound_library;
}

struct show_platform {
    // Makes the display back-end; empty: the SDL display.
    std::function<std::unique_ptr<screen_manager>()> display;
    // The sound library to drive (not owned); null: the default output.
    platform::sound_library* sound = nullptr;
    // The random seed; empty: calendar time in seconds XOR 0x7A69.
    std::optional<std::uint32_t> seed;
};

void set_show_platform(show_platform platform);

// Where a start with "--from" lands, in music frames: the first frame is
// drawn at `frame` with every event up to `applied` taken (the main loop
// takes events after drawing, so a fixed-rate capture's frame sees those up
// to the frame step before); later events come as the music plays on.
struct start_frames {
    std::uint64_t applied;
    std::uint64_t frame;
};
// Given the frame of the asked point, says where to start instead (not
// earlier). Empty (the default): both at that frame.
void set_start_alignment(std::function<start_frames(std::uint64_t frame)> align);

// The countdown value shown before preparing entry `index` of `count`.
constexpr int countdown_value(int index, int count)
{
    return 100 - (index * 100) / count;
}

// 1 when the lowmem switch was given: parts load when they start.
extern std::uint8_t lowmem;

int show_main(int argument_count, char** argument_words);

}  // namespace tarlo
