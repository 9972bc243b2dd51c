/*
 * Reshapes a sphere for each frame, lights it from near the viewing direction and renders it over
 * a picture, beside a scrolling strip of sprites. Music rows reach morph_kicks, which holds the
 * camera's state; render reads it to choose one of two scenes and to place the camera. Vertices
 * are computed from rest positions captured in load, so one frame's wave does not build on the
 * last. load comes first, then start, from which part time counts.
 */
#include "parts/morphing_sphere.h"

#include <cmath>

#include "parts/common.h"
#include "parts/common_tiles.h"
#include "render/material.h"
#include "render/output.h"
#include "render/render_engine.h"
#include "resources/image.h"
#include "resources/load_png.h"
#include "resources/rle_sprite.h"
#include "scene/load_3ds.h"
#include "scene/object.h"
#include "scene/scene.h"
#include "parts/frame_objects.h"
#include "parts/load_sprite.h"

namespace tarlo {

void morph_kicks::start(double t)
{
    kick_time = float(t);
    kick_speed = 0;
    kick_direction = {};
    kick_index = 0;
}

// Rows 0x10, 0x20 and so on take the next table entry. Once the 11 entries are used up, the last
// speed and direction stay, but kick_time still moves, so the drift begins again from zero.
void morph_kicks::sync(std::uint32_t position, double t)
{
    if ((position & 0xFF) % 16 != 0)
        return;
    kick_time = float(t);
    if (kick_index >= 0 && kick_index < int(morph_kick_table.size())) {
        const morph_kick& k = morph_kick_table[std::size_t(kick_index)];
        kick_speed = k.speed;
        kick_direction = k.direction;
        // Once true it stays true, although later entries say false; start leaves it alone and
        // load clears it.
        second_model = second_model || k.second_model;
    }
    ++kick_index;
}

// With speed 5 the root is 2.5 after 1.25 seconds, which times (0, 0, 40) moves 100 units. Before
// the first kick the speed is 0 and so is the drift.
_3dvect morph_kicks::drift(double t) const
{
    // An event stamped a little after the frame's clock reading would make
    // the root's argument negative; the camera then stays at the kick point.
    const double elapsed = t - kick_time;
    const float r = elapsed > 0 ? float(std::sqrt(elapsed * kick_speed)) : 0.0f;
    return kick_direction * r;
}

// The drift is multiplied in last, so it runs along the camera's axes and does not turn with the
// sphere.
matrix morph_camera(const morph_kicks& kicks, double t, double s)
{
    const matrix turn = multiply(rotation_x(float(0.051 * s)), rotation_y(float(-0.31 * s)));
    return multiply(multiply(turn, translation(0, 0, 150)), translation(kicks.drift(t)));
}

_3dvect morph_light(const matrix& camera)
{
    return viewing_direction(multiply(multiply(camera, rotation_x(0.4f)), rotation_y(0.21f)));
}

// k swings between -0.2 and 0.7. At k = 0.5 a point 50 from the centre gets f = 0.5 + 55 / 50 =
// 1.6 and moves to 80, halfway to 110; at k = -0.2 it is pulled in to 38.
_3dvect morph_wave(const rest_position& p, float w)
{
    const float k = 0.45f * std::sin(1.4f * (0.01012f * p.x + 0.02343f * p.y) + 0.06f * w) + 0.25f;
    const float f = (1 - k) + 110 * k * p.inverse_length;
    return _3dvect{p.x, p.y, p.z} * f;
}

int morph_strip_first_row(double s, int h)
{
    return first_spaced_tile(int(-63 * s), h - 12, h);
}

morphing_sphere::morphing_sphere() = default;
morphing_sphere::~morphing_sphere() = default;

tarlo::scene* morphing_sphere::current_scene() const
{
    return kicks.second_model ? scene_b_.get() : scene_a_.get();
}

void morphing_sphere::load()
{
    demo_part::load();
    background_ = load_png8("vly4.png");
    strip_ = load_sprite("valser.png");

    palette glow_a;
    glow_a.gradient(0, 0, 0, 255, 190, 20, 128, 100);
    glow_a.gradient(255, 190, 20, 255, 220, 100, 228, 28);
    glow_a_ = make_gradient_material(glow_a, "");
    black_a_ = make_gradient_material(palette{}, "");
    palette glow_b;
    glow_b.gradient(0, 0, 0, 255, 160, 20, 128, 100);
    glow_b.gradient(255, 160, 20, 255, 255, 255, 228, 28);
    glow_b_ = make_gradient_material(glow_b, "");
    black_b_ = make_gradient_material(palette{}, "");

    scene_a_ = load_3ds("spiff1.3ds");
    tarlo::scene& a = *scene_a_;
    // The view window is 2:1 like the frame.
    a.apply({.render_style = render_flat, .material = glow_a_.get(), .blending_mode = blend_half_add,
             .far_distance = 1000.0f, .view_width = 3.3333333f, .view_height = 1.6666666f, .clip_flags = 1});
    object* inner = a.find_object("inner");
    inner->set_blending_mode(blend_average);  // darkens what lies behind
    inner->set_material(black_a_.get());

    scene_b_ = load_3ds("4xbold.3ds");
    tarlo::scene& b = *scene_b_;
    b.apply({.render_style = render_flat, .material = glow_b_.get(), .blending_mode = blend_half_add,
             .far_distance = 1000.0f, .view_width = 3.3333333f, .view_height = 1.6666666f, .clip_flags = 1});

    sphere_a_ = a.find_object("GeoSphere0");
    sphere_b_ = b.find_object("GeoSphere0");
    // Taken before the first deformation, while the vertices are still as loaded.
    rest_a_ = capture_rest_positions(*sphere_a_);
    rest_b_ = capture_rest_positions(*sphere_b_);
    kicks.second_model = false;
}

void morphing_sphere::unload()
{
    demo_part::unload();
    sphere_a_ = sphere_b_ = nullptr;
    rest_a_ = {};
    rest_b_ = {};
    scene_a_.reset();
    scene_b_.reset();
    glow_a_.reset();
    black_a_.reset();
    glow_b_.reset();
    black_b_.reset();
    background_.reset();
    strip_.reset();
}

void morphing_sphere::start(double t)
{
    start_time = t;
    kicks.start(t);
}

void morphing_sphere::sync(music_position position, double t)
{
    kicks.sync(position, t);
}

image32* morphing_sphere::render(double t)
{
    const double s = t - start_time;
    image32& frame = *frame_image;
    frame.blit(*background_, 0, 0);

    tarlo::scene& sc = *current_scene();
    // Sphere and rest positions follow the same flag as the scene, since the positions belong to
    // one model's vertices.
    object& sphere = kicks.second_model ? *sphere_b_ : *sphere_a_;
    const std::vector<rest_position>& rest = kicks.second_model ? rest_b_ : rest_a_;
    const float w = float(30 * s);
    deform_object_from_rest(sphere, rest, [w](const rest_position& p) { return morph_wave(p, w); });

    const matrix camera = morph_camera(kicks, t, s);
    // Flat shading needs the normals of the deformed surface, so they are computed between the
    // wave and the light.
    sphere.compute_normals(1);
    sc.flat_shades(morph_light(camera), 0);
    sc.render(frame_output, camera, float(s));

    const int h = strip_->height;
    // Copies repeat every h - 12 rows, overlapping by 12, and move up 63 rows a second.
    for_each_spaced_tile(int(-63 * s), h - 12, h, frame_height,
                         [&](int y) { strip_->draw(frame, 14, y, 1.0f); });
    return &frame;
}

demo_part& morphing_sphere_part()
{
    static morphing_sphere part;
    return part;
}

}  // namespace tarlo
