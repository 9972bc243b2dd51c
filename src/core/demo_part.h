// The part interface: every effect of the show is a `demo_part`.
//
// The shell knows parts only through the eight virtual operations below, in
// this slot order: init, deinit, load, unload, start, stop, render, sync.
// Part objects are static objects; constructing one touches no asset. A
// derived `load` calls `demo_part::load` first and then acquires its assets;
// a derived `unload` calls `demo_part::unload` first. The shell never calls
// `deinit` or `unload`; assets live until the process ends.
//
// Times are show seconds (double) from `clock_ms` (shell/music.h).
#pragma once

#include <cstdint>

namespace tarlo {

class image32;

// Order x 256 + row, each cut to 8 bits; always compared unsigned.
using music_position = std::uint32_t;

class demo_part {
public:
    std::uint8_t initialised = 0;
    std::uint8_t loaded = 0;

    virtual void init() { initialised = 1; }
    virtual void deinit() { initialised = 0; }
    virtual void load() { loaded = 1; }
    virtual void unload() { loaded = 0; }
    // `start_time`: the show time of the event that started the part.
    virtual void start(double start_time) {}
    virtual void stop() {}
    // Draws the frame for `show_time` and returns the image to present
    // (normally `frame_image`); the part keeps ownership.
    virtual image32* render(double show_time) = 0;
    // Called for every position event while the part is the current entry.
    virtual void sync(music_position position, double event_time) {}

    // Declared after the eight operations so their slots stay first.
    virtual ~demo_part() = default;
};

}  // namespace tarlo
