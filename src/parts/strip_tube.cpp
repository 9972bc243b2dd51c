/*
 * Draws a keyframed wire tube over what the last frame left, then the overlay, a band flash if one
 * is running, the middle picture and the two strips. sync only records brightness and flash time
 * in state_; render turns them into a palette scale and a flash progress, so a music position
 * shows from the next render on. load must run before render, and start sets the zero of part
 * time.
 */
#include "parts/strip_tube.h"

#include <algorithm>

#include "parts/common.h"
#include "render/material.h"
#include "render/output.h"
#include "render/render_engine.h"
#include "resources/blend.h"
#include "resources/glow_line.h"
#include "resources/load_png.h"
#include "resources/rle_sprite.h"
#include "scene/load_3ds.h"
#include "scene/object.h"
#include "scene/scene.h"
#include "parts/frame_objects.h"
#include "parts/load_sprite.h"

namespace tarlo {

void strip_tube_beat::start(double t)
{
    start_time = t;
    bright = false;
}

void strip_tube_beat::sync(std::uint32_t position, double t)
{
    if (position == 0x0500 && !bright)
        bright = true;
    if (position == 0x0600)
        bright = false;
    if (position == 0x0500 || position == 0x0600) {
        flash = true;
        flash_time = t;
    }
}

std::optional<double> strip_tube_beat::flash_progress(double t) const
{
    if (!flash)
        return std::nullopt;
    // The flag stays set, so elapsed time is what ends a flash: 0.5 s gives k = 0.6, and from
    // about 0.83 s on nothing is returned.
    const double k = 1.2 * (t - flash_time);
    if (k >= 1.0)
        return std::nullopt;
    return k;
}

double strip_opacity(double part_time)
{
    // Ten seconds in, this is 0.6 x 0.41 = 0.246; the cap is reached after about 24.4 seconds.
    return 0.6 * std::min(0.041 * part_time, 1.0);
}

void strip_tube_flash_column(double part_time, double progress, std::span<std::uint32_t> column)
{
    const double L = part_time;
    const band_waves waves{{0.075, 0.213, 2.178, 2.805, 4.23},
                           {8.521 * L, -9.331 * L, -24.5421 * L, 28.5621 * L, -10.4721 * L}};
    // The base falls from 0.5 to -0.5 as the flash runs, so the bands die away gradually. The
    // factor 0.22 keeps the added grey dim: a v of 255 would give 56 in each channel.
    fill_band_row(waves, 0.5 - progress, 0.1, column, [](int v) {
        const std::uint32_t c = std::uint32_t(0.22 * v);
        return make_colour(c, c, c);
    });
}

void draw_tube_strips(image32& frame, const rle_sprite& strip, double part_time)
{
    const double L = part_time;
    // The strips live in a view 431 wide from column 40, which clips them.
    image32 view(431, frame.height, frame.row32(0) + 40, frame.bytes_per_row);
    const float opacity = float(strip_opacity(L));
    // The view shares the frame's pixels and row stride, so x = 0 here is column 40 of the frame.
    for_each_tile(int(-36 * L), strip.width, view.width, [&](int x) { strip.draw(view, x, 22, opacity); });
    const int bottom = 234 - strip.height;
    for_each_tile(int(36 * L), strip.width, view.width, [&](int x) { strip.draw(view, x, bottom, opacity); });
}

tube_strips::tube_strips() = default;
tube_strips::~tube_strips() = default;

void tube_strips::load()
{
    demo_part::load();
    palette glow;
    glow.gradient(80, 80, 80, 0, 0, 0, 0, 256);
    // Order matters: the ramp above fills all 256 entries, and these two then overwrite 128 to 227
    // and 228 to 255.
    glow.gradient(80, 80, 80, 255, 160, 0, 128, 100);
    glow.gradient(255, 160, 0, 255, 220, 10, 228, 28);
    glow_material_ = make_gradient_material(glow, "flotnavn");

    overlay_ = load_sprite("kasser.png");
    strip_ = load_sprite("dna.png");
    picture_ = load_png8("offrun.png");
    picture_palette_ = picture_->palette;

    scene_ = load_3ds("te2rb.3ds");
    tarlo::scene& s = *scene_;
    s.bind_material_infos();
    object* tube = s.find_object("Tube03");
    tube->set_render_style(render_wireflat);
    tube->set_material(glow_material_.get());
    tube->set_blending_mode(blend_add);
    s.set_near(0.01f);
    s.set_far(88000.0f);
    s.set_view_window(8.0f, 4.0f);
    s.set_clip_flags(1);
    s.set_sorting_method(1);
    s.flat_shades({1, 0, 0}, 0);
    s.set_active_camera("camera02");
}

void tube_strips::unload()
{
    demo_part::unload();
    // The scene goes before the material that its faces point at.
    scene_.reset();
    glow_material_.reset();
    overlay_.reset();
    strip_.reset();
    picture_.reset();
}

void tube_strips::start(double t)
{
    state_.start(t);
}

void tube_strips::sync(music_position position, double t)
{
    state_.sync(position, t);
}

void tube_strips::prepare_picture()
{
    // A palette value of 200 is drawn as about 80, or about 134 while bright.
    picture_->palette = picture_palette_;
    picture_->palette.scale(state_.picture_scale());
}

image32* tube_strips::render(double t)
{
    const double L = t - state_.start_time;
    image32& frame = *frame_image;  // not cleared: the scene draws over the last frame

    const float keyframe = float(tube_frames_per_second * L);
    const matrix view = active_view(*scene_, keyframe);
    // Line colour and pixel operation are global rather than part of the scene, so they are set
    // before each render.
    set_line_colour(0.25f, 0.25f, 0.25f);
    line_pixel_op = line_add;
    scene_->render(frame_output, view, keyframe);

    overlay_->draw(frame, 0, 0, 1.0f);

    if (const std::optional<double> k = state_.flash_progress(t)) {
        strip_tube_flash_column(L, *k, flash_column_);
        // A picture one pixel wide, stretched across the frame about its centre; frame_height must
        // not exceed the 256 entries of flash_column_. Drawn before the middle picture and the
        // strips, the flash does not cover them.
        const image32 column(1, frame_height, flash_column_.data());
        blit_scaled_add(frame, column, frame_width / 2.0f, frame_height / 2.0f, float(frame_width), 1.0f);
    }

    prepare_picture();
    blit_add_palette(frame, *picture_, centred(frame_width, picture_->width), centred(frame_height, picture_->height));

    draw_tube_strips(frame, *strip_, L);
    return &frame;
}

demo_part& tube_strips_part()
{
    static tube_strips part;
    return part;
}

}  // namespace tarlo
