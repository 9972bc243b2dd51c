// Pulsing pipe: a flat-shaded model scrolls toward the viewer and its
// cross-section swells with a sum of sines; music positions kick a decaying
// pulse into the swelling and one of them sends the camera forward.
//
// `pipe_pulse` is the part's music- and time-driven state, kept apart from
// the assets so it can be driven without loading anything. Times are show
// seconds; positions are music positions.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "scene/math3d.h"
#include "core/demo_part.h"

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

// The pipe's deformation for one frame: swelling S, scroll r and the wave
// phases of part time L, worked out once per frame.
class pipe_shape {
public:
    pipe_shape(double swell, double scroll, double part_time);
    // Deformed position of a rest position: x and y scaled by one factor,
    // z moved by the scroll.
    _3dvect at(_3dvect rest) const;

private:
    float swell_, scroll_;
    float phase_[4];
};

class gradient32_material;
class image8;
class rle_sprite;
class scene;
struct rest_position;

class pulsing_pipe final : public demo_part {
public:
    pulsing_pipe();
    ~pulsing_pipe() override;

    void load() override;
    void unload() override;
    void start(double t) override;
    image32* render(double t) override;
    void sync(music_position position, double t) override;

    const pipe_pulse& state() const { return state_; }
    // Valid between load and unload; for inspection.
    tarlo::scene* scene() const { return scene_.get(); }

private:
    pipe_pulse state_;
    std::unique_ptr<image32> background_;  // expanded from its palette once, at load
    std::unique_ptr<gradient32_material> material_;  // outlives the scene's faces
    std::unique_ptr<tarlo::scene> scene_;
    std::vector<std::vector<rest_position>> rest_;
    std::unique_ptr<rle_sprite> overlay_;
};

// The show's object of this part (static; in the show list).
demo_part& pulsing_pipe_part();

}  // namespace tarlo
