/*
 * Turns show time into a keyframe number, takes the camera matrix for it and renders the scene
 * over a freshly copied background. load gives the scene one dark averaging material and then
 * makes the tube the exception; render reshades only that tube, because its light follows the
 * camera. load must precede render, as tube_ points into the loaded scene.
 */
#include "parts/rings.h"

#include "parts/common.h"
#include "render/material.h"
#include "render/output.h"
#include "render/render_engine.h"
#include "resources/image.h"
#include "resources/load_png.h"
#include "scene/load_3ds.h"
#include "scene/object.h"
#include "scene/scene.h"
#include "parts/frame_objects.h"

namespace tarlo {

ring_scene::ring_scene() = default;
ring_scene::~ring_scene() = default;

void ring_scene::load()
{
    demo_part::load();
    background_ = load_png8("y-files.png");

    palette glow;  // entries 0-127 stay black: faces turned away add nothing
    glow.gradient(0, 0, 0, 255, 160, 0, 128, 100);
    glow.gradient(255, 160, 0, 255, 220, 10, 228, 28);
    glow_material_ = make_gradient_material(glow, "flotnavn");
    dark_material_ = make_gradient_material(palette{}, "flotnavn2");

    scene_ = load_3ds("ringe.3ds");
    tarlo::scene& s = *scene_;
    // The view window is 2:1 like the frame.
    s.apply({.render_style = render_flat, .material = dark_material_.get(), .blending_mode = blend_average,
             .far_distance = 1000.0f, .view_width = 3.3333333f, .view_height = 1.6666666f, .clip_flags = 0});
    // Has to come after apply, which sets material and blending for the whole scene.
    tube_ = s.find_object("Tube02");
    tube_->set_material(glow_material_.get());
    tube_->set_blending_mode(blend_add);
    s.flat_shades({1, 0, 0}, 0);
}

void ring_scene::unload()
{
    demo_part::unload();
    // tube_ does not own its object, so it is cleared along with the scene; the materials go last
    // because the scene's faces point at them.
    tube_ = nullptr;
    scene_.reset();
    background_.reset();
    glow_material_.reset();
    dark_material_.reset();
}

void ring_scene::start(double t)
{
    start_time = t;
}

image32* ring_scene::render(double t)
{
    // Two seconds into the part gives frame 50.
    const float frame = float((t - start_time) * ring_frames_per_second);
    image32& image = *frame_image;
    image.blit(*background_, 0, 0);
    const matrix view = active_view(*scene_, frame);
    tube_->flat_shades(viewing_direction(view), frame);
    scene_->render(frame_output, view, frame);
    return &image;
}

demo_part& ring_scene_part()
{
    static ring_scene part;
    return part;
}

}  // namespace tarlo
