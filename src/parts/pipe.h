// Pulsing pipe: a flat-shaded model scrolls toward the viewer and its
// cross-section swells with a sum of sines; music positions kick a decaying
// pulse into the swelling and one of them sends the camera forward.
//
// `pipe_pulse` is the part's music- and time-driven state, kept apart from
// the assets so it can be driven without loading anything. Times are show
// seconds; positions are music positions.
#pragma once

#include <cstdint>

namespace tarlo {

struct pipe_pulse {
    double start_time = 0;
    float pulse_time = 0, pulse_amount = 0, pulse_rate = 0;
    bool falling = false;
    float fall_time = 0;

    void start(double t);
    void sync(std::uint32_t position, double t);

    // Swelling S at show time t: 0.5 + 0.2 sin L plus the pulse, which halves
    // every 1 / pulse_rate seconds.
    double swell(double t) const;
    // Camera distance: 97, shrinking by 8 units per second once falling.
    double camera_distance(double t) const;
};

// Scroll offset along z at part time L, in [0, 14).
double pipe_scroll(double part_time);

struct pipe_point {
    float x, y, z;
};
// Deformed position of a rest position (x, y, z) for swelling S, scroll r and
// part time L.
pipe_point pipe_deform(pipe_point rest, double swell, double scroll, double part_time);

}  // namespace tarlo
