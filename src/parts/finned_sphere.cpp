/*
 * Renders a sphere with rippling fins on its edges, between a background with a moving sprite
 * column and a foreground of scrolling text and a sprite that jumps on music cues. load builds the
 * fins once and records their resting shape. start resets the timing state, sync changes it at
 * certain music positions, and render derives the frame from that state and the time it is given.
 * So load and start have to come before render.
 */
#include "parts/finned_sphere.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "parts/common.h"
#include "parts/common_tiles.h"
#include "render/material.h"
#include "render/output.h"
#include "render/render_engine.h"
#include "resources/bitmap_font.h"
#include "resources/image.h"
#include "resources/load_jpeg.h"
#include "resources/load_png.h"
#include "resources/rle_sprite.h"
#include "scene/load_3ds.h"
#include "scene/object.h"
#include "scene/scene.h"
#include "core/fatal.h"
#include "parts/frame_objects.h"
#include "parts/load_sprite.h"

namespace tarlo {

const char finned_greetings[] =
    "Our very warmest greetings go out to\n"
    "Amber Lighthouse, Crooked Spoon,\n"
    "Northwind Static, Violet Abacus,\n"
    "Paper Tiger Bay, Glimmer Foundry,\n"
    "Rusty Carousels, Silent Kettles,\n"
    "Opal Sprockets, Midnight Orchard,\n"
    "Lunar Bakery, Frosted Pavilion,\n"
    "Tangerine Loop, Feather Circuit,\n"
    "Granite Lullaby, Velour Signal,\n"
    "Harbour Mirage, Cinder Willows,\n"
    "and every crew still making noise!!!";

namespace {

constexpr const char finned_charset[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz!/,.";

}  // namespace

fin_counts build_fins(object& sphere, object& fins)
{
    const int n = sphere.face_count();
    // Room for the most the faces could need; trimmed to what was filled.
    fins.set_vertex_count(12 * n);
    // Enough for a closed triangle mesh, where two faces share each edge: 20 faces have 30 edges,
    // which need 60 fin faces and 120 vertices.
    fins.set_face_count(3 * n);
    std::span<vertex> out = fins.vertices();
    std::span<face> faces = sphere.faces();
    int vertices = 0, fin_faces = 0, count = 0;
    for (int fi = 0; fi < n; ++fi) {
        const face& f = faces[std::size_t(fi)];
        for (int j = 0; j < f.vertex_count; ++j) {
            // Comparing addresses works as comparing indices because the faces lie in one array.
            // An edge without a neighbour gets no fin.
            const face* neighbour = f.neighbours ? f.neighbours[j] : nullptr;
            // Each shared edge once, from its lower-indexed face.
            if (!neighbour || neighbour <= &f)
                continue;
            const vertex& a = *f.vertices[j];
            const vertex& b = *f.vertices[(j + 1) % f.vertex_count];
            const int q = vertices;
            // The outer corners lie 1.5 times as far from the object's origin as the edge, so the
            // fin stands straight out if the sphere is centred there.
            const _3dvect corner[4] = {a.position, b.position, b.position * 1.5f, a.position * 1.5f};
            const vertex* uv[4] = {&a, &b, &b, &a};
            for (int k = 0; k < 4; ++k) {
                vertex& v = out[std::size_t(q + k)];
                v.position = corner[k];
                v.u = uv[k]->u;
                v.v = uv[k]->v;
            }
            vertices += 4;
            // Two triangles sharing the diagonal from q to q + 2 make up the four-cornered fin.
            fins.set_face(q, q + 1, q + 2, 7, fin_faces++);
            fins.set_face(q, q + 2, q + 3, 7, fin_faces++);
            ++count;
        }
    }
    fins.shrink_to(vertices, fin_faces);
    return {count, fin_faces, vertices};
}

_3dvect fin_ripple(const rest_position& p, float g)
{
    const float s1 = 0.1f * std::sin(0.042343f * p.x - 0.02343f * p.y - 0.014f * g);
    const float s2 = std::sin(0.06343f * p.y + 0.054f * g);
    // At length 100 the factor is exactly 1, so fin roots at that radius stay put. At 150 the
    // waves, at most 0.4 together, are halved, keeping k between 0.8 and 1.2.
    const float k = 1 + 0.01f * (p.length - 100) * (s1 + 0.3f * s2);
    return {k * p.x, k * p.y, k * p.z};
}

float swing_progress(bool swing_on, double elapsed)
{
    if (!swing_on)
        return 0;
    // Reaches 1 after about 1.6 seconds and stays there. The cosine makes the swing start gently:
    // at c = 0.5 the result is about 0.29.
    const double c = std::clamp(0.62 * elapsed, 0.0, 1.0);
    return float(1 - std::cos(c * 1.5707963267948966));
}

matrix finned_camera(double d, float e, bool swing_on)
{
    matrix c = multiply(multiply(multiply(rotation_x(float(0.051 * d)), rotation_y(float(-0.31 * d))),
                                 rotation_z(-3 * e)),
                        translation(float(10 * std::cos(0.52 * d) - 100),
                                    float(15 * std::sin(0.8 * d) + 5 * std::cos(0.67 * d)), float(300 + 8 * d)));
    // The two translations add up: at d = 20 and e = 1 the depth is 300 + 160 - 150 = 310. As e
    // grows from 0, switching the swing on causes no jump.
    if (swing_on)
        c = multiply(c, translation(200 * e, 0, -150 * e));
    return c;
}

finned_sphere::finned_sphere() = default;
finned_sphere::~finned_sphere() = default;

void finned_sphere::load()
{
    demo_part::load();
    background_ = load_jpeg("inout.jpg");
    stepping_sprite_ = load_sprite("hulstrim.png");
    column_sprite_ = load_sprite("ioright.png");

    {
        const auto picture = load_png32("drugpush.png");
        font_.reset(new (std::nothrow) bitmap_font(*picture, finned_charset));
        check_alloc(font_.get());
        // The character set contains no space, so its width is given separately.
        font_->set_space_width(8);
        font_->set_spacing(2);
    }

    palette warm;  // entries 0-127 stay black: faces turned away add nothing
    warm.gradient(0, 0, 0, 240, 200, 170, 128, 100);
    // Continues where the first ramp ends, 128 + 100 = 228, and its 28 entries run to 255.
    warm.gradient(240, 200, 170, 255, 255, 255, 228, 28);
    sphere_material_ = make_gradient_material(warm, "");

    fin_texture_.reset(load_texture_image("fobrin2.png"));
    fin_material_.reset(new (std::nothrow) image32_material(fin_texture_.get(), ""));
    check_alloc(fin_material_.get());

    scene_ = load_3ds("glowsph.3ds");
    tarlo::scene& s = *scene_;
    sphere_ = s.find_object("geosphere0");
    fins_ = s.new_object("generated");
    build_fins(*sphere_, *fins_);
    fins_->prepare();

    s.apply({.render_style = render_flat, .material = sphere_material_.get(), .blending_mode = blend_half_add,
             .two_sided = 1, .far_distance = 1000.0f, .view_width = 1.8181818f, .view_height = 0.90909094f,
             .clip_flags = 1});
    // Has to follow s.apply, which gives the scene the sphere's flat style and material.
    fins_->set_render_style(render_tex);
    fins_->set_material(fin_material_.get());
    fins_->set_blending_mode(blend_add);

    // Taken before the first render, which overwrites the fin positions with rippled ones.
    fin_rest_ = capture_rest_positions(*fins_);
}

void finned_sphere::unload()
{
    demo_part::unload();
    // Both pointers came from scene_, so they are cleared before it is released.
    sphere_ = nullptr;
    fins_ = nullptr;
    scene_.reset();
    fin_rest_.clear();
    sphere_material_.reset();
    // Released before the texture whose pointer it was built with.
    fin_material_.reset();
    fin_texture_.reset();
    background_.reset();
    stepping_sprite_.reset();
    column_sprite_.reset();
    font_.reset();
}

void finned_sphere::start(double t)
{
    start_time = t;
    swing_on = 0;
    swing_start = t;
    sprite_position[0] = 15;
    sprite_position[1] = 150;
    scroll_on = 0;
    scroll_origin[0] = 180;
    scroll_origin[1] = -200;
    scroll_velocity[0] = 0;
    scroll_velocity[1] = 0;
    scroll_start = t;
}

void finned_sphere::sync(music_position p, double t)
{
    // The cues are exact matches, so a position that is never passed in has no effect.
    if (p == 0x2510)
        sprite_position[0] = 175, sprite_position[1] = 150;
    if (p == 0x2518)
        sprite_position[0] = 95, sprite_position[1] = 150;
    if (p == 0x2600)
        sprite_position[0] = 15, sprite_position[1] = 150;
    if (p == 0x2700) {
        scroll_on = 1;
        // Row 256 is just below the frame, and the negative velocity moves the text upward.
        scroll_origin[0] = 136;
        scroll_origin[1] = 256;
        scroll_velocity[0] = 0;
        scroll_velocity[1] = -85;
        scroll_start = t;
    }
    if (p == 0x2900) {
        swing_on = 1;
        scroll_on = 0;
        // Restarts the swing clock so that swing_progress begins at 0 on this cue.
        swing_start = t;
    }
}

image32* finned_sphere::render(double t)
{
    const double d = t - start_time;
    image32& frame = *frame_image;
    frame.blit(*background_, 0, 0);

    // Copies 12 rows apart, moving down 26 pixels per second.
    const int h = column_sprite_->height;
    // With h = 100 and d = 2, the offset is 52 and the step 112, so copies are drawn at -172, -60,
    // 52 and 164.
    for_each_spaced_tile(int(26 * d), h + 12, h, frame_height,
                         [&](int r) { column_sprite_->draw(frame, 444, r, 1.0f); });

    const float g = float(55 * d);
    deform_object_from_rest(*fins_, fin_rest_, [g](const rest_position& p) { return fin_ripple(p, g); });

    const float e = swing_progress(swing_on, t - swing_start);
    const matrix camera = finned_camera(d, e, swing_on);
    // The shades depend on this frame's camera, so they are set after it is computed and before
    // the scene is rendered.
    sphere_->flat_shades(viewing_direction(camera), 0);
    scene_->render(frame_output, camera, float(d));

    if (scroll_on)
        font_->draw(frame, finned_greetings, scroll_x(t), scroll_y(t));
    stepping_sprite_->draw(frame, int(sprite_position[0]), int(sprite_position[1]), 1.0f);
    return &frame;
}

demo_part& finned_sphere_part()
{
    // Built on the first call and shared by every caller until the program exits.
    static finned_sphere part;
    return part;
}

}  // namespace tarlo
