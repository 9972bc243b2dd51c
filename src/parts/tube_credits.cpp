/*
 * Loads a 3D scene, restyles it as additive wire-frames, and draws it each frame between a
 * background picture and flat overlays. Music positions go through sync into credits_state, which
 * holds just flags and a caption number; render reads that state to choose the camera and the
 * sprites. Time takes the other path: render turns the part time into a keyframe number for the
 * scene and into spin angles for the seven spinners. The scene, its materials and the raw object
 * and camera pointers live from load to unload.
 */
#include "parts/tube_credits.h"

#include "parts/common.h"
#include "render/material.h"
#include "render/output.h"
#include "render/render_engine.h"
#include "resources/glow_line.h"
#include "resources/image.h"
#include "resources/load_png.h"
#include "resources/rle_sprite.h"
#include "scene/load_3ds.h"
#include "scene/object.h"
#include "scene/scene.h"
#include "parts/frame_objects.h"
#include "parts/load_sprite.h"

namespace tarlo {

double credits_spin_angle(int i, double s)
{
    // Worked example: spinner 1 at s = 10 gives -0.645 * 10 + 43.2 = 36.75 radians. The index is
    // not checked, so i must stay below credits_spinner_count.
    const credits_spinner& sp = credits_spinners[std::size_t(i)];
    return sp.spin_speed * s + sp.spin_phase;
}

void credits_state::start()
{
    stripes_on = 1;
    camera2_on = stripes_alt_on = 0;
    circle_left = circle_middle = circle_right = 0;
}

void credits_state::sync(std::uint32_t p)
{
    // Tested in this order; 0x1A20 matches two lines. The cameras only ever
    // switch on, so a repeated event cannot bring a caption back.
    if (p == 0x1920)
        caption = 0;
    if (p == 0x1A20) {
        stripes_on = 0;
        // The guard covers the caption as well as the camera: a second 0x1A20 after 0x1B20 still
        // turns the stripes off but leaves caption 2 showing.
        if (!camera2_on)
            caption = 1, camera2_on = 1;
    }
    if (p == 0x1B20) {
        stripes_alt_on = 1;
        if (!camera3_on)
            caption = 2, camera3_on = 1;
    }
    if (p == 0x1A20)
        circle_left = 1;
    if (p == 0x1A2A)
        circle_middle = 1;
    if (p == 0x1A2F)
        circle_right = 1;
    if (p == 0x1B10)
        circle_left = circle_middle = circle_right = 0;
}

int credits_state::camera_index() const
{
    // The third camera wins once both are on.
    return camera3_on ? 2 : camera2_on ? 1 : 0;
}

tube_credits::tube_credits() = default;
tube_credits::~tube_credits() = default;

void tube_credits::load()
{
    demo_part::load();
    background_ = load_png8("bluebg.png");

    palette wire;
    wire.gradient(0, 0, 0, 255, 110, 10, 0, 256);
    wire.scale(0.7f);
    wire_material_ = make_gradient_material(wire, "flotnavn");
    palette window;
    // The two ramps meet at the colour 40, 60, 80, so the palette has no jump where the second one
    // begins at 128.
    window.gradient(0, 0, 0, 40, 60, 80, 0, 128);
    window.gradient(40, 60, 80, 140, 160, 180, 128, 128);
    window.scale(0.7f);
    window_material_ = make_gradient_material(window, "flotnavn2");
    palette arrow;
    arrow.gradient(0, 0, 0, 220, 110, 20, 64, 192);
    arrow.scale(0.7f);
    arrow_material_ = make_gradient_material(arrow, "");
    palette tube;
    tube.gradient(0, 0, 0, 200, 200, 200, 64, 192);
    tube_material_ = make_gradient_material(tube, "");

    stripes_ = load_sprite("streger.png");
    stripes_alt_ = load_sprite("stregerl.png");
    circle_ = load_sprite("circlex.png");
    captions_[0] = load_sprite("tz.png");
    captions_[1] = load_sprite("mulvo.png");
    captions_[2] = load_sprite("prenk.png");

    scene_ = load_3ds("lysobj.3ds");
    tarlo::scene& s = *scene_;
    s.apply({.two_sided = 1,
             .near_distance = 0.001f,
             .far_distance = 1200.0f,
             .view_width = 3.3333333f,  // 2:1 like the frame
             .view_height = 1.6666666f,
             .clip_flags = 1,       // near plane only
             .sorting_method = 1});  // back to front
    s.flat_shades({1, 0, 0}, 0);
    for (std::size_t i = 0; i < cameras_.size(); ++i)
        cameras_[i] = s.find_camera(credits_camera_names[i]);
    s.set_active_camera(cameras_[0]);
    s.find_object("tube15")->flip_faces();
    for (int i = 0; i < credits_spinner_count; ++i)
        spinners_[std::size_t(i)] = s.find_object(credits_spinners[std::size_t(i)].name);
    // The scene-wide style comes first; the settings below then replace it for the spinners, the
    // windows and the arrows.
    s.apply({.render_style = render_wireflat, .material = wire_material_.get(), .blending_mode = blend_add,
             .two_sided = 1});
    for (object* o : spinners_) {
        o->set_material(tube_material_.get());
        o->set_blending_mode(blend_add);
        o->set_two_sided(1);
    }
    // The flipped faces of "tube15" need planes, neighbours and normals from
    // their new winding.
    s.prepare();
    s.set_edge_visibility(0.5f);
    object* windows = s.find_object("vinduer01");
    windows->set_render_style(render_flat);
    windows->set_two_sided(1);
    windows->set_material(window_material_.get());
    windows->set_blending_mode(blend_half_add);
    for (const char* name : {"arrow01", "arrow02", "object03"})
        s.find_object(name)->set_material(arrow_material_.get());
    // credits_state::start leaves the caption alone, so a fresh load is what removes one left from
    // an earlier run.
    state.caption = -1;
}

void tube_credits::unload()
{
    demo_part::unload();
    // These pointers refer to objects the scene owns, so they are dropped before it. The scene in
    // turn goes before the materials its faces point at.
    spinners_ = {};
    cameras_ = {};
    scene_.reset();
    for (auto& c : captions_)
        c.reset();
    stripes_.reset();
    stripes_alt_.reset();
    circle_.reset();
    wire_material_.reset();
    window_material_.reset();
    arrow_material_.reset();
    tube_material_.reset();
    background_.reset();
}

void tube_credits::start(double t)
{
    start_time = t;
    state.start();
}

void tube_credits::sync(music_position position, double)
{
    state.sync(position);
}

image32* tube_credits::render(double t)
{
    const double s = t - start_time;
    // Keyframes may be fractional: s = 2.5 gives frame 87.5.
    const float frame = float(s * credits_frames_per_second);
    image32& image = *frame_image;
    image.blit(*background_, 0, 0);

    tarlo::scene& sc = *scene_;
    // Index 0 needs no call here, since load has already made the first camera active.
    if (state.camera_index() > 0)
        sc.set_active_camera(cameras_[std::size_t(state.camera_index())]);
    // The angle is worked out in double and narrowed to float last. All spinners must be turned
    // before the scene is rendered below.
    for (int i = 0; i < credits_spinner_count; ++i)
        spinners_[std::size_t(i)]->set_pre_matrix(rotation_y(float(credits_spin_angle(i, s))));
    // Taken after the camera switch, so a new camera takes effect in the same frame.
    const matrix view = active_view(sc, frame);
    // The line operation and colour are not members of this part, so they are set again for each
    // frame before the scene draws its edges.
    line_pixel_op = line_add;
    set_line_colour(0.35f, 0.19f, 0.041f);
    sc.render(frame_output, view, frame);

    if (state.stripes_on)
        stripes_->draw(image, 0, 0, 1.0f);
    if (state.stripes_alt_on)
        stripes_alt_->draw(image, 0, 0, 1.0f);
    const int cx = (frame_width - circle_->width) / 2;
    // The middle circle is centred in the frame, and the other two sit 160 pixels to either side
    // on the same row.
    const int cy = (frame_height - circle_->height) / 2;
    if (state.circle_left)
        circle_->draw(image, cx - 160, cy, 1.0f);
    if (state.circle_middle)
        circle_->draw(image, cx, cy, 1.0f);
    if (state.circle_right)
        circle_->draw(image, cx + 160, cy, 1.0f);
    // A caption of -1 fails the first test and draws nothing; the second keeps the index inside
    // the array.
    if (state.caption >= 0 && state.caption < int(captions_.size()))
        captions_[std::size_t(state.caption)]->draw(image, 0, 0, 1.0f);
    return &image;
}

demo_part& tube_credits_part()
{
    static tube_credits part;
    return part;
}

}  // namespace tarlo
