/*
 * Swells and scrolls a pipe mesh in time with the music and renders it between a background
 * picture and a centred overlay. sync records kicks and the start of the camera's approach in
 * pipe_pulse; render asks it for the swell and the camera distance, builds a pipe_shape for this
 * frame and recomputes the vertices from their rest positions. load has to run before render to
 * make the mesh, and start because part time counts from it.
 */
#include "parts/pipe.h"

#include <cmath>

#include "parts/common.h"
#include "render/material.h"
#include "render/output.h"
#include "render/render_engine.h"
#include "resources/image.h"
#include "resources/load_png.h"
#include "resources/rle_sprite.h"
#include "scene/load_3ds.h"
#include "scene/scene.h"
#include "parts/frame_objects.h"
#include "parts/load_sprite.h"

namespace tarlo {

void pipe_pulse::start(double t)
{
    start_time = t;
    pulse_time = float(t);
    pulse_amount = 0;
    pulse_rate = 0;
    falling = false;
}

// Position 0x1500 does two things: it starts the approach and, going on to the table, also kicks.
// Positions outside the table leave the current kick fading.
void pipe_pulse::sync(std::uint32_t position, double t)
{
    if (position == 0x1500) {
        falling = true;
        fall_time = float(t);
    }
    struct kick {
        std::uint32_t position;
        float amount, rate;
    };
    static constexpr kick kicks[] = {
        {0x1300, 1.0f, 8.0f}, {0x1304, 1.0f, 6.0f}, {0x1310, 1.0f, 6.0f},
        {0x1400, 1.0f, 2.0f}, {0x1500, 1.0f, 2.0f}, {0x1510, 0.7f, 2.0f},
        {0x1520, 0.7f, 2.0f}, {0x1514, 0.87f, 2.0f},
    };
    for (const kick& k : kicks) {
        if (k.position == position) {
            pulse_amount = k.amount;
            pulse_rate = k.rate;
            pulse_time = float(t);
            return;
        }
    }
}

// A kick's share halves every 1 / pulse_rate seconds: at 0x1300, with rate 8, it drops from 0.3 to
// 0.15 in an eighth of a second. From the kick on, the result stays between 0.3 and 1.
double pipe_pulse::swell(double t) const
{
    const double since = t - pulse_time;
    return 0.5 + 0.3 * pulse_amount * std::pow(0.5, since * pulse_rate) +
           0.2 * std::sin(t - start_time);
}

// Holds 97 until the approach starts, then loses 8 units a second: 57 after five seconds.
double pipe_pulse::camera_distance(double t) const
{
    return falling ? 97.0 - 8.0 * (t - fall_time) : 97.0;
}

// After one second 34 wraps to 6. The step from 14 back to 0 goes unseen if the mesh repeats every
// 14 units along z.
double pipe_scroll(double part_time)
{
    return std::fmod(34.0 * part_time, 14.0);
}

pipe_shape::pipe_shape(double swell, double scroll, double part_time)
    : swell_(float(swell)), scroll_(float(scroll))
{
    const float L = float(part_time);
    phase_[0] = 2.01232f * L;
    phase_[1] = 1.2123f * L;
    phase_[2] = 1.8f * L;
    phase_[3] = -0.9f * L;
}

// S shifts weight from the long waves s1 s2 to the shorter s3 s4. With S in 0 to 1, m stays in 0
// to 1 as well, so k is never negative and the wall cannot turn inside out. For S = 0.5 and m =
// 0.5, k = 1.05 * 0.5 = 0.525.
_3dvect pipe_shape::at(_3dvect rest) const
{
    const float S = swell_;
    const float x = rest.x, y = rest.y;
    const float z = rest.z - scroll_;
    const float s1 = std::sin(0.04012f * x + 0.02343f * y + phase_[0]);
    const float s2 = std::sin(0.03012f * y + 0.03433f * z + phase_[1]);
    const float s3 = std::sin(0.12343f * y + 0.13012f * z + phase_[2]);
    const float s4 = std::sin(0.12012f * x + 0.12343f * z + phase_[3]);
    const float m = 0.5f + 0.5f * (1 - S) * s1 * s2 + 0.5f * S * s3 * s4;
    const float k = (0.8f + 0.5f * S) * m;
    return {k * x, k * y, z};
}

pulsing_pipe::pulsing_pipe() = default;
pulsing_pipe::~pulsing_pipe() = default;

void pulsing_pipe::load()
{
    demo_part::load();
    // Each frame starts from a copy of the picture, not a palette lookup.
    const std::unique_ptr<image8> indexed = load_png8("havn2.png");
    background_ = std::make_unique<image32>(indexed->width, indexed->height);
    background_->blit(*indexed, 0, 0);
    overlay_ = load_sprite("takeaway.png");

    palette blue;
    blue.gradient(0, 0, 0, 12, 60, 155, 128, 100);
    blue.gradient(12, 60, 155, 60, 120, 200, 228, 28);
    material_ = make_gradient_material(blue, "");

    scene_ = load_3ds("boxpipe2.3ds");
    tarlo::scene& s = *scene_;
    s.apply({.render_style = render_flat, .material = material_.get(), .blending_mode = blend_half_add,
             .two_sided = 0, .far_distance = 200.0f, .view_width = 1.8181818f, .view_height = 0.9090909f,
             .clip_flags = 1});
    rest_ = capture_rest_positions(s);
}

void pulsing_pipe::unload()
{
    demo_part::unload();
    // The scene goes before the material, to which it was given a bare pointer.
    scene_.reset();
    rest_.clear();
    material_.reset();
    background_.reset();
    overlay_.reset();
}

void pulsing_pipe::start(double t)
{
    state_.start(t);
}

void pulsing_pipe::sync(music_position position, double t)
{
    state_.sync(position, t);
}

image32* pulsing_pipe::render(double t)
{
    const double L = t - state_.start_time;
    image32& frame = *frame_image;
    frame.blit(*background_, 0, 0);

    const pipe_shape shape(state_.swell(t), pipe_scroll(L), L);
    deform_from_rest(*scene_, rest_, [&](const rest_position& p) { return shape.at({p.x, p.y, p.z}); });

    const float zc = float(state_.camera_distance(t));
    const matrix view = rotation_x(float(-0.182 * L)) * translation(-140, 0, zc) * rotation_x(0.4f) *
                        rotation_y(0.21f);
    // Shading follows the deformation, so the light falls on this frame's shape.
    scene_->shade_drawn_faces(viewing_direction(view), 0);
    scene_->render(frame_output, view, 0);

    overlay_->draw(frame, frame_width / 2 - overlay_->width / 2, frame_height / 2 - overlay_->height / 2, 1.0f);
    return &frame;
}

demo_part& pulsing_pipe_part()
{
    static pulsing_pipe part;
    return part;
}

}  // namespace tarlo
