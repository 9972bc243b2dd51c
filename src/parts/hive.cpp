/*
 * Flies a deformed model past the camera and layers pictures over it. start and sync set the
 * flight state, and render advances that state once per frame, then reshapes the model from its
 * rest positions, relights and draws it. The background is then added, the bands subtracted and
 * the sprites drawn on top. load must come before render, and start before the first frame so that
 * times count from the right moment.
 */
#include "parts/hive.h"

#include "parts/common.h"
#include "render/material.h"
#include "render/output.h"
#include "render/render_engine.h"
#include "resources/blend.h"
#include "resources/glow_line.h"
#include "resources/image.h"
#include "resources/load_png.h"
#include "resources/rle_sprite.h"
#include "scene/load_3ds.h"
#include "scene/scene.h"
#include "parts/frame_objects.h"
#include "parts/load_sprite.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tarlo {

void hive_flight::start(double t)
{
    // last_time starts at t too, so the first advance covers only the time since the start.
    start_time = last_time = t;
    pulse_time = float(t);
    pulse_amount = 0;
    pulse_rate = 0;
    angle = 0;
    spin_rate = 0.182;
    distance = 0;
    speed = 82.0;
    braking = false;
    brake_time = t;
    ending = false;
    end_time = t;
    beats = 0;
}

void hive_flight::sync(std::uint32_t position, double t)
{
    switch (position) {
    case 0x0B10:
    case 0x0B20:
        pulse_amount = 0.3f;
        pulse_rate = 7.0f;
        pulse_time = float(t);
        break;
    case 0x0C00: spin_rate = -0.482; break;
    case 0x0C08: spin_rate = 0.282; break;
    case 0x0C10: spin_rate = -0.282; break;
    case 0x0C18:
        spin_rate = -0.282;
        braking = true;
        brake_time = t;
        ending = true;
        end_time = t;
        break;
    default: break;
    }
    // Tests the row in the low byte: 0x0C0A is row 10 and counts, 0x0C18 is row 24 and does not.
    // Each count moves the button row on by one picture.
    if ((position & 0xFF) % 4 == 2)
        ++beats;
}

double hive_flight::velocity(double t) const
{
    if (!braking)
        return speed;
    // Holding the angle at pi keeps the reversed speed steady instead of letting the cosine swing
    // back. From 82 the velocity crosses zero after about 0.88 seconds and settles at -114.8.
    const double a = std::min(1.6 * (t - brake_time), std::numbers::pi);
    return speed * (1.2 * std::cos(a) - 0.2);
}

void hive_flight::advance(double t)
{
    // Uses the velocity at the end of the interval for all of it. A second call with the same t
    // adds nothing, as last_time has caught up.
    const double v = velocity(t);
    const double dt = t - last_time;
    angle -= dt * spin_rate;
    distance += dt * v;
    last_time = t;
}

double hive_flight::pulse_scale(double t) const
{
    // The -0.3 starts the bump just before its peak: with amount 0.3 and rate 7 the scale is about
    // 1.293 at the cue, 1.3 after 0.04 seconds and back to 1 after 0.49.
    const double a = std::min((t - pulse_time) * pulse_rate - 0.3, std::numbers::pi);
    return 1.0 + pulse_amount * (0.5 + 0.5 * std::cos(a));
}

double hive_flight::band_fade(double t) const
{
    return ending ? std::clamp(0.061 * (t - end_time), 0.0, 1.0) : 0.0;
}

double hive_flight::hexagon_fade(double t) const
{
    return ending ? std::clamp(0.3 * (t - end_time), 0.0, 1.0) : 0.0;
}

double hive_flight::button_strength(double t) const
{
    return ending ? std::clamp(0.2 * (t - end_time - 3.0), 0.0, 1.0) : 0.0;
}

double hive_camera_distance(double part_time)
{
    return std::min(6.0 * part_time + 120.0, 225.0);
}

void hive_band_row(double part_time, double fade, std::span<std::uint32_t> row)
{
    const double L = part_time;
    const band_waves waves{{0.01775, 0.006461, 0.016456, 0.020295, 0.047235},
                           {1.8378 * L, 1.842 * L, -2.5641 * L, 0.9947 * L, -1.1983 * L}};
    fill_band_row(waves, 0.9 - 0.42 * fade, 0.061, row, [](int v) {
        // Inverted because the row is subtracted from the frame: a value of 255 takes nothing
        // away, 0 takes the full 255.
        const std::uint32_t grey = std::uint32_t(255 - v);
        return make_colour(grey, grey, grey);
    });
}

hive_shape::hive_shape(double pulse_scale, double offset, double part_time)
    : scale_(float(pulse_scale)), offset_(float(offset)), phase_x_(float(2 * part_time)),
      phase_z_(float(1.876 * part_time))
{
}

_3dvect hive_shape::at(_3dvect rest) const
{
    const float z = rest.z - offset_;
    // Ranges from 0.3 to 0.9, so a rest height of 10 at scale 1 moves between 3 and 9. It uses the
    // shifted z, so the wave does not travel along with the model.
    const float ripple = 0.6f + 0.3f * std::sin(0.01443f * rest.x + phase_x_) * std::cos(0.01234f * z + phase_z_);
    return {rest.x, rest.y * scale_ * ripple, z};
}

matrix hive_view(double part_time, double angle)
{
    const float cz = float(hive_camera_distance(part_time));
    return translation(0, -40, 0) * rotation_y(float(angle)) * rotation_x(-0.852f) * translation(0, 0, cz) *
           rotation_y(0.21f);
}

void draw_hive_marks(image32& frame, const hive_sprites& sprites, const hive_flight& state, double t)
{
    const double L = t - state.start_time;
    const rle_sprite& hexagon = *sprites.hexagon;
    hexagon.draw(frame, centred(frame.width, hexagon.width), centred(frame.height, hexagon.height),
                 float(0.79 * (1 - state.hexagon_fade(t))));

    const rle_sprite& circles = *sprites.circles;
    const int circles_y = centred(frame.height, circles.height);
    const float circles_opacity = float(0.5 * state.band_fade(t));
    for_each_tile(int(45 * L), circles.width, frame.width,
                  [&](int x) { circles.draw(frame, x, circles_y, circles_opacity); });

    if (!state.ending)
        return;
    const float opacity = float(0.6 * state.button_strength(t));
    int k = state.first_button();
    // x is not wrapped, so each button keeps its picture while it moves left; the loop just starts
    // further out. Ten seconds after the ending it starts at -303, and with 6 beats the pictures
    // run 2, 3, 0, 1.
    for (int x = int(-30.3 * (t - state.end_time)); x < frame.width; x += 100) {
        const rle_sprite& b = *sprites.buttons[std::size_t(k)];
        b.draw(frame, x, centred(frame.height, b.height), opacity);
        k = (k + 1) % 4;
    }
}

hive_part::hive_part() = default;
hive_part::~hive_part() = default;

void hive_part::load()
{
    demo_part::load();
    background_ = load_png32("biku2.png");
    hexagon_ = load_sprite("sekskant.png");
    circles_ = load_sprite("cirkmat.png");
    static const char* const button_names[] = {"knap1.png", "knap2.png", "knap3.png", "knap4.png"};
    for (int i = 0; i < 4; ++i)
        buttons_[i] = load_sprite(button_names[i]);

    // The runs join without a gap: 113 + 64 = 177 and 177 + 69 = 246, where the constant colour
    // takes over.
    palette blue;  // entries 0-112 stay black
    blue.gradient(0, 0, 0, 50, 80, 120, 113, 64);
    blue.gradient(50, 80, 120, 155, 235, 255, 177, 69);
    for (int i = 246; i < 256; ++i)
        blue[i] = make_colour(155, 235, 255);
    material_ = make_gradient_material(blue, "");

    scene_ = load_3ds("bikube2.3ds");
    tarlo::scene& s = *scene_;
    s.apply({.render_style = render_flat, .material = material_.get(), .blending_mode = blend_half_add,
             .far_distance = 500.0f, .view_width = 1.8181818f, .view_height = 0.9090909f, .clip_flags = 1});
    // 3, 5 and 7 squared add up to 83, so this makes the light direction unit length.
    const float r83 = 1.0f / std::sqrt(83.0f);
    s.flat_shades({3 * r83, 5 * r83, 7 * r83}, 0);
    s.set_edge_visibility(1.2f);
    // Must be captured before the first render, which overwrites the vertex positions.
    rest_ = capture_rest_positions(s);
}

void hive_part::unload()
{
    demo_part::unload();
    // Released before the material that its faces point to.
    scene_.reset();
    rest_.clear();
    material_.reset();
    background_.reset();
    circles_.reset();
    hexagon_.reset();
    for (auto& b : buttons_)
        b.reset();
}

void hive_part::start(double t)
{
    state_.start(t);
}

void hive_part::sync(music_position position, double t)
{
    state_.sync(position, t);
}

image32* hive_part::render(double t)
{
    const double L = t - state_.start_time;
    state_.advance(t);
    image32& frame = *frame_image;
    frame.clear(make_colour(0x23, 0x38, 0x54));

    // Flying 82 units gives an offset of 17. The jump back at 65 goes unseen only if the model
    // repeats at that distance along z.
    const hive_shape shape(state_.pulse_scale(t), std::fmod(state_.distance, 65.0), L);
    deform_from_rest(*scene_, rest_, [&](const rest_position& p) { return shape.at({p.x, p.y, p.z}); });

    const matrix view = hive_view(L, state_.angle);
    // Line colour and pixel operation are global, so they are set again for each frame before the
    // scene draws its edges.
    set_line_colour(0.25f, 0.25f, 0.25f);
    line_pixel_op = line_sub;
    // Normals and shades follow the deformation and the view, both of which change per frame, so
    // they are redone in this order before drawing.
    scene_->compute_normals(1);
    scene_->flat_shades(viewing_direction(view), 0);
    scene_->render(frame_output, view, 0);

    blit_add(frame, *background_, 0, 0);

    const double f = state_.band_fade(t);
    hive_band_row(L, f, band_row_);
    const image32 bands(frame_width, frame_height, band_row_.data(), 0);
    blit_sub(frame, bands, 0, 0);

    const hive_sprites sprites{hexagon_.get(), circles_.get(),
                               {buttons_[0].get(), buttons_[1].get(), buttons_[2].get(), buttons_[3].get()}};
    draw_hive_marks(frame, sprites, state_, t);
    return &frame;
}

demo_part& hive_flight_part()
{
    static hive_part part;
    return part;
}

}  // namespace tarlo
