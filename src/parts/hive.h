// Hive flight with hexagon and buttons: a flat-shaded model flies past along
// its z axis, turning about the vertical axis and rippling in height, under a
// background picture, dark bands and a hexagon; late in the part it brakes and
// reverses while circles and beat-driven buttons fade in.
//
// `hive_flight` is the part's music- and time-driven state, kept apart from
// the assets so it can be driven without loading anything. Times are show
// seconds; positions are music positions (order × 256 + row).
#pragma once

#include <cstdint>
#include <span>

namespace tarlo {

struct hive_flight {
    double start_time = 0, last_time = 0;
    float pulse_time = 0, pulse_amount = 0, pulse_rate = 0;
    double angle = 0;       // radians
    double spin_rate = 0;   // radians per second
    double distance = 0;    // units flown
    double speed = 0;       // units per second before braking
    bool braking = false;
    double brake_time = 0;
    bool ending = false;
    double end_time = 0;
    std::uint32_t beats = 0;  // positions seen on rows 2, 6, 10, ...

    void start(double t);
    void sync(std::uint32_t position, double t);

    // Current flight velocity: `speed`, or after braking a swing from +1 to
    // −1.4 times it within π/1.6 s.
    double velocity(double t) const;
    // Integrates angle and distance over the real interval since the last
    // call, so the flight does not depend on the frame rate.
    void advance(double t);

    // Height scale of the model: 1 plus a bump after each pulse position.
    double pulse_scale(double t) const;
    // How far the ending has progressed for the bands (0 … 1, 0 before it).
    double band_fade(double t) const;
    // How far the hexagon has faded out (0 … 1).
    double hexagon_fade(double t) const;
    // Strength of the button row (0 … 1), from 3 s to 8 s after the ending.
    double button_strength(double t) const;
    // Index of the first button of the row.
    int first_button() const { return int(beats % 4); }
};

// Camera distance at part time L: backs away from 120 to 225.
double hive_camera_distance(double part_time);

// The dark band row at part time L with ending progress `fade` (band_fade):
// row[x] is the grey level subtracted from column x.
void hive_band_row(double part_time, double fade, std::span<std::uint32_t> row);

}  // namespace tarlo
