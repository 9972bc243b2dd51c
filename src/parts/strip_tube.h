// Wire tube scene with scrolling strips: a keyframed scene whose tube glows
// as wire edges, under an overlay picture, a middle picture whose brightness
// follows the music, two scrolling strips and short band flashes.
//
// `strip_tube_beat` is the part's music-driven state, kept apart from the
// assets so it can be driven without loading anything. Times are show
// seconds; positions are music positions.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

namespace tarlo {

struct strip_tube_beat {
    double start_time = 0;
    bool bright = false;
    bool flash = false;  // survives start: no flash before the first one
    double flash_time = 0;

    void start(double t);
    void sync(std::uint32_t position, double t);

    // Factor applied to the middle picture's palette.
    float picture_scale() const { return bright ? 0.67f : 0.4f; }
    // Progress k of the running flash (0 at its start), or nothing when no
    // flash shows at t; a flash lasts 1 / 1.2 s.
    std::optional<double> flash_progress(double t) const;
};

// Opacity of the strips at part time L: fades in to 0.6 over 1 / 0.041 s.
double strip_opacity(double part_time);
// Grey level of every frame row during a flash at progress k, part time L.
void strip_tube_flash_column(double part_time, double progress, std::span<std::uint32_t> column);

}  // namespace tarlo
