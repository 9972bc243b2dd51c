/*
 * Layers one frame: a photograph, a palette picture sliding down, two additive spheres, then the
 * strip, figure and walker sprites. load keeps the spheres' undeformed vertices, and render
 * rebuilds both meshes from them each frame, so their shape depends on time alone. Music reaches
 * the picture solely through walker_on, which sync changes and the next render reads. load must
 * come before render, and start sets the zero of the part's clock.
 */
#include "parts/pulsing_spheres.h"

#include <algorithm>
#include <cmath>

#include "parts/common.h"
#include "render/material.h"
#include "render/output.h"
#include "render/render_engine.h"
#include "resources/blend.h"
#include "resources/image.h"
#include "resources/load_jpeg.h"
#include "resources/load_png.h"
#include "resources/rle_sprite.h"
#include "scene/load_3ds.h"
#include "scene/object.h"
#include "scene/scene.h"
#include "parts/frame_objects.h"
#include "parts/load_sprite.h"

namespace tarlo {

void spheres_walker_sync(std::uint8_t& walker_on, std::uint32_t position)
{
    // A position is order x 256 + row, so the walker shows from row 32 to row 48 of order 29.
    // Because this toggles, the same position delivered twice would switch it off again.
    if (position == 0x1D20)
        walker_on = walker_on ? 0 : 1;
    else if (position == 0x1D30)
        walker_on = 0;
}

int spheres_sinking_y(double s, int h)
{
    // A picture 200 high starts at row 56 and stands at row 156 at s = 4; it has left the 256-row
    // frame after h / 25 = 8 seconds.
    return int(256 - h + 25 * s);
}

matrix spheres_rotation(double s)
{
    return multiply(rotation_y(float(0.02381 * s)), rotation_x(float(-0.281 * s)));
}

float spheres_breath(const rest_position& p, float w)
{
    const float q = std::sin(0.4312f * p.x + 0.521f * w) * std::sin(0.4612f * p.y - 0.412f * w) *
                    std::sin(0.3612f * p.z + 0.492f * w) * std::sin(0.2612f * (p.z + p.x) - 0.312f * w);
    // Negative products are cut to 0, so those parts of the surface stay at factor 0.6; q = 0.5
    // gives 0.9, and the factor cannot exceed 1.2.
    return 0.6f + 0.6f * std::max(0.0f, q);
}

int spheres_strip_first_row(double s, int h)
{
    return first_tile_x(int(-45 * s), h);
}

pulsing_spheres::pulsing_spheres() = default;
pulsing_spheres::~pulsing_spheres() = default;

void pulsing_spheres::load()
{
    demo_part::load();
    photo_ = load_jpeg("kage.jpg");
    sinking_ = load_png8("magnet.png");
    strip_ = load_sprite("patt.png");
    figure_ = load_sprite("manboy.png");
    walker_ = load_sprite("walking.png");

    palette small;
    small.gradient(0, 0, 0, 8, 14, 22, 128, 100);
    small.gradient(8, 14, 22, 8, 16, 26, 228, 28);
    sphere_material_ = make_gradient_material(small, "");
    palette big;
    big.gradient(0, 0, 0, 44, 40, 36, 128, 100);
    big.gradient(44, 40, 36, 56, 56, 56, 228, 28);
    big_sphere_material_ = make_gradient_material(big, "");
    palette black;
    black.gradient(0, 0, 0, 13, 20, 30, 192, 64);
    black_material_ = make_gradient_material(black, "blackgrad");

    scene_ = load_3ds("flares.3ds");
    tarlo::scene& s = *scene_;
    // The view window is 2:1 like the frame.
    s.apply({.render_style = render_flat, .material = sphere_material_.get(), .blending_mode = blend_add,
             .near_distance = 0.01f, .far_distance = 20000.0f, .view_width = 0.92086333f,
             .view_height = 0.46043167f, .clip_flags = 0});
    // The settings applied above are for the whole scene, so the exceptions for GeoSphere1 and
    // Tube01 have to follow them.
    s.find_object("GeoSphere1")->set_material(big_sphere_material_.get());
    object* tube = s.find_object("Tube01");
    tube->set_visible(false);
    tube->set_blending_mode(blend_copy);
    tube->set_material(black_material_.get());

    small_sphere_ = s.find_object("GeoSphere0");
    big_sphere_ = s.find_object("GeoSphere1");
    // Captured before the first render, which overwrites the vertex positions.
    small_rest_ = capture_rest_positions(*small_sphere_);
    big_rest_ = capture_rest_positions(*big_sphere_);
}

void pulsing_spheres::unload()
{
    demo_part::unload();
    small_sphere_ = big_sphere_ = nullptr;
    small_rest_ = {};
    big_rest_ = {};
    scene_.reset();
    sphere_material_.reset();
    big_sphere_material_.reset();
    black_material_.reset();
    photo_.reset();
    sinking_.reset();
    strip_.reset();
    figure_.reset();
    walker_.reset();
}

void pulsing_spheres::start(double t)
{
    start_time = t;
    walker_on = 0;
}

void pulsing_spheres::sync(music_position position, double)
{
    spheres_walker_sync(walker_on, position);
}

image32* pulsing_spheres::render(double t)
{
    const double s = t - start_time;
    image32& frame = *frame_image;
    frame.blit(*photo_, 0, 0);
    blit_add_palette(frame, *sinking_, 0, spheres_sinking_y(s, sinking_->height));

    const matrix m = spheres_rotation(s);
    const _3dvect light = viewing_direction(m);
    small_sphere_->set_post_matrix(m);
    // Only the mesh gets the factor 2.2; the light is taken from the unscaled turn m.
    big_sphere_->set_post_matrix(multiply(m, scale(2.2f)));

    const float w = float(1.67 * s);
    const auto breathe = [w](const rest_position& p) {
        return _3dvect{p.x, p.y, p.z} * spheres_breath(p, w);
    };
    deform_object_from_rest(*small_sphere_, small_rest_, breathe);
    deform_object_from_rest(*big_sphere_, big_rest_, breathe);

    tarlo::scene& sc = *scene_;
    // Normals depend on the vertices just moved, and shades on the normals, so this order has to
    // stay.
    sc.compute_normals(1);
    sc.flat_shades(light, 0);
    sc.render(frame_output, translation(0, 0, 130), float(s));

    // Keeps the tile step at 1 or more.
    const int h = strip_->height <= 1 ? 1 : strip_->height;
    for_each_tile(int(-45 * s), h, frame_height,
                  [&](int y) { strip_->draw(frame, 497, y, 1.0f); });
    figure_->draw(frame, 0, 0, 1.0f);
    if (walker_on)
        walker_->draw(frame, 0, frame_height - walker_->height, 1.0f);
    return &frame;
}

demo_part& pulsing_spheres_part()
{
    static pulsing_spheres part;
    return part;
}

}  // namespace tarlo
