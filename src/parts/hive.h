// Hive flight with hexagon and buttons: a flat-shaded model flies past along
// its z axis, turning about the vertical axis and rippling in height, under a
// background picture, dark bands and a hexagon; late in the part it brakes and
// reverses while circles and beat-driven buttons fade in.
//
// `hive_flight` is the part's music- and time-driven state, kept apart from
// the assets so it can be driven without loading anything. Times are show
// seconds; positions are music positions (order × 256 + row).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "scene/math3d.h"
#include "core/demo_part.h"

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

// The model's shape for one frame: height scale S, flight offset zoff (the
// distance modulo 65) and the ripple phases of part time L.
class hive_shape {
public:
    hive_shape(double pulse_scale, double offset, double part_time);
    _3dvect at(_3dvect rest) const;

private:
    float scale_, offset_, phase_x_, phase_z_;
};

// View matrix at part time L for the flight's turning angle.
matrix hive_view(double part_time, double angle);

class gradient32_material;
class image32;
class rle_sprite;
class scene;
struct rest_position;

struct hive_sprites {
    const rle_sprite* hexagon;
    const rle_sprite* circles;
    std::array<const rle_sprite*, 4> buttons;
};

// The marks over the flight at show time t: the centred hexagon fading out
// with the ending, the row of circles scrolling right at 45 pixels per second
// and, once the ending has begun, the row of buttons every 100 pixels moving
// left at 30.3 pixels per second, starting with the button of the beat count.
void draw_hive_marks(image32& frame, const hive_sprites& sprites, const hive_flight& state, double t);

class hive_part final : public demo_part {
public:
    hive_part();
    ~hive_part() override;

    void load() override;
    void unload() override;
    void start(double t) override;
    image32* render(double t) override;
    void sync(music_position position, double t) override;

    const hive_flight& state() const { return state_; }

private:
    hive_flight state_;
    std::unique_ptr<image32> background_;
    std::unique_ptr<gradient32_material> material_;  // outlives the scene's faces
    std::unique_ptr<tarlo::scene> scene_;
    std::vector<std::vector<rest_position>> rest_;
    std::unique_ptr<rle_sprite> hexagon_, circles_;
    std::array<std::unique_ptr<rle_sprite>, 4> buttons_;
    std::array<std::uint32_t, 512> band_row_{};  // read by a view whose rows all alias it
};

// The show's object of this part (static; in the show list).
demo_part& hive_flight_part();

}  // namespace tarlo
