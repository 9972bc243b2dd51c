/*
 * Layers a wireframe scene, flares on one mesh's vertices and several blended sprites over a
 * picture. flare_renderable takes part in the scene's rendering: it projects its mesh and submits
 * one record per vertex, and draw_flare later paints each record into the target noted for that
 * frame. The sync method stores only strengths, rates and times, from which small functions of
 * time derive opacities and positions at render. The scene holds plain pointers to the material
 * and the flares, so these have to outlive it.
 */
#include "parts/flared_wire.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <utility>

#include "parts/common.h"
#include "render/material.h"
#include "render/output.h"
#include "render/render_engine.h"
#include "resources/blend.h"
#include "resources/glow_line.h"
#include "resources/image.h"
#include "resources/load_jpeg.h"
#include "resources/load_png.h"
#include "resources/rle_sprite.h"
#include "scene/load_3ds.h"
#include "scene/object.h"
#include "core/fatal.h"
#include "parts/frame_objects.h"
#include "parts/load_sprite.h"

namespace tarlo {

namespace {

// The downcast holds because this callback is set only on flare_record objects, whose owner
// supplies the target of the current render.
void draw_flare(face* f)
{
    const flare_record& r = *static_cast<flare_record*>(f);
    if (r.scale > 0)
        blit_scaled_add(*r.owner->target(), *r.flare, r.x, r.y, r.scale, r.scale);
}

// Nearer than this a flare would fill the frame many times over.
constexpr float flare_min_depth = 10.0f;

}  // namespace

// The records are sized once and submitted by address, so the vector must not grow and the mesh
// must keep its vertex count. Mesh and flare image are borrowed.
flare_renderable::flare_renderable(object* mesh, const image32* flare, float size)
    : object_(mesh), size_(size), records_(std::size_t(mesh->vertex_count()))
{
    for (flare_record& r : records_) {
        r.owner = this;
        r.flare = flare;
    }
}

void flare_renderable::render(output* out, double t)
{
    // The kind is checked first because the static_cast below does no check of its own.
    if (!out->kind->is_same(image32_output_kind))
        fatal("Flares need a 32bpp frame buffer");
    target_ = static_cast<image32_output*>(out)->target;
    object& o = *object_;
    // The screen positions and depths read in the loop are the results of these steps, so they
    // must run first.
    o.update_transform(t);
    o.build_active_chains();
    o.transform();
    o.clip_depth_planes();
    o.project();
    tarlo::scene& s = *owner();
    std::span<const vertex> vertices = std::as_const(o).vertices();
    for (std::size_t i = 0; i < vertices.size(); ++i) {
        flare_record& r = records_[i];
        const vertex& v = vertices[i];
        r.draw = draw_flare;
        // Cleared before every submit so that no link from the previous frame survives.
        r.sort_link = nullptr;
        r.x = v.screen_x;
        r.y = v.screen_y;
        const float z = v.clip.z;
        r.scale = size_ / z;
        // Vertices behind the camera or too near are dropped here, which also discards the useless
        // scale of a zero depth. With size 100, depth 200 gives scale 0.5. The submitted depth is
        // 14 nearer than the vertex.
        if (z > flare_min_depth)
            s.submit(&r, z - 14.0f);
    }
}

_3dvect flared_wire_light(const matrix& view)
{
    // The transpose undoes a rotation only if the axes have unit length, hence the normalising.
    // The result is a world direction that follows the camera, tilted by two fixed angles.
    const matrix turned = normalize_columns(view) * rotation_x(0.7f) * rotation_z(0.322f);
    return transform(_3dvect{0, 0, 1}, transpose3(turned));
}

flared_wire::flared_wire() = default;
flared_wire::~flared_wire() = default;

void flared_wire::load()
{
    demo_part::load();
    picture_ = load_jpeg("industr1.jpg");
    strip_ = load_sprite("skriver1.png");
    caption_ = load_sprite("vostra.png");
    dot_ = load_sprite("bluedot.png");
    ring_ = load_sprite("sortcirk.png");

    palette wire;
    // The ramps join without a gap: 64 + 164 = 228, where the second starts, and 228 + 28 = 256.
    wire.gradient(0, 0, 0, 255, 160, 0, 64, 164);
    wire.gradient(255, 160, 0, 255, 220, 10, 228, 28);
    wire_material_ = make_gradient_material(wire, "flotnavn");

    scene_ = load_3ds("cigar.3ds");
    tarlo::scene& s = *scene_;
    s.apply({.render_style = render_wireflat, .material = wire_material_.get(), .blending_mode = blend_add,
             .far_distance = 20000.0f, .view_width = 3.3333333f, .view_height = 1.6666666f, .clip_flags = 0,
             .sorting_method = 0});  // drawn at once: the flares land after the objects
    s.flat_shades({1, 0, 0}, 0);

    flare_ = load_png32("flarec.png");
    // The constructor reads the vertex count at once, so the scene must contain "box01". A nothrow
    // new returns null on failure, so the pointer is checked before the scene gets it.
    flares_.reset(new (std::nothrow) flare_renderable(s.find_object("box01"), flare_.get(), 100.0f));
    check_alloc(flares_.get());
    s.add_renderable(flares_.get());
}

void flared_wire::unload()
{
    demo_part::unload();
    // The scene goes first because it points at the flares and the material; the flares go before
    // the image their records point at.
    scene_.reset();
    flares_.reset();
    picture_.reset();
    flare_.reset();
    wire_material_.reset();
    strip_.reset();
    caption_.reset();
    dot_.reset();
    ring_.reset();
}

void flared_wire::start(double t)
{
    start_time = t;
    flash_strength = 0;
    ring_rate = 0;
    dot_speed = 0.0;
    pos2400_count = 0.0;
    flash_time = float(t);
    ring_time = float(t);
    dot_time = t;
}

void flared_wire::sync(music_position p, double time)
{
    if (p == 0x2400 || p == 0x2410 || p == 0x2420 || p == 0x2430) {
        flash_strength = 1.0f;
        flash_time = float(time);
    }
    if (p == 0x2409 || p == 0x2419 || p == 0x2429 || p == 0x2439) {
        ring_rate = 1.0f;
        ring_time = float(time);
    }
    if (p == 0x2400) {
        // The module plays this order three times; the dots start on the third.
        if (pos2400_count == 2.0) {
            dot_speed = 70.0;
            dot_time = time;
        }
        pos2400_count += 1.0;
    }
}

// Falls from 1.3 to 0 in one second. With strength 0 it would stay at 1.3, so render must test the
// strength first.
double flared_wire::flash_base(double t) const
{
    return 1.3 * std::clamp(1 - flash_strength * (t - flash_time), 0.0, 1.0);
}

float flared_wire::ring_opacity(double t) const
{
    const float c = 1 - ring_rate * float(t - ring_time);
    // Starts at 0.7 and reaches 0 after a second, 0.35 half way. Without the rate test the ring
    // would show at 0.7 before its first cue.
    return ring_rate != 0 && c > 0 ? 0.7f * c : 0.0f;
}

float flared_wire::strip_opacity(double s)
{
    // Swings between 0.2 and 0.8 about every 15.7 s, starting at 0.2.
    return float(std::clamp(0.5 - 0.3 * std::cos(0.4 * s), 0.0, 1.0));
}

int flared_wire::caption_x(double s)
{
    // Rests at 40 for 5 s, then moves 30 pixels per second and stops at 340 after 15 s.
    return int(std::min(340.0, 40 + std::max(0.0, 30 * (s - 5))));
}

image32* flared_wire::render(double t)
{
    const double s = t - start_time;
    image32& frame = *frame_image;
    // The picture goes first, as everything after it is laid over it.
    frame.blit(*picture_, 0, 0);

    const float frame_number = float(flared_wire_frames_per_second * s);
    // The light is derived from this view, so the scene's shades have to be computed again each
    // frame before it is rendered.
    const matrix view = active_view(*scene_, frame_number);
    line_pixel_op = line_add;
    set_line_colour(0.1f, 0.1f, 0.1f);
    // Shaded at frame 0's orientation, whatever the current frame.
    scene_->flat_shades(flared_wire_light(view), 0);
    scene_->render(frame_output, view, frame_number);

    // Once a flash has faded the bands stay at the level of the waves alone.
    if (flash_strength > 0) {
        fill_flash_strip(flash_base(t), s, bands_);
        add_flash_strip(frame, bands_);
    }

    const float strip_alpha = strip_opacity(s);
    for_each_tile(int(127 * s), strip_->width, frame_width,
                  [&](int x) { strip_->draw(frame, x, -28, strip_alpha); });

    caption_->draw(frame, caption_x(s), 100, 1.0f);

    if (dot_speed != 0) {
        const int y0 = dots_y(t);
        // The parity test leaves a checkerboard: 73 of the 145 cells get a dot, in columns x = 60
        // to 176.
        for (int r = 0; r <= 28; ++r)
            for (int k = 0; k <= 4; ++k)
                if ((r + k) % 2 == 0)
                    dot_->draw(frame, 60 + 29 * k, y0 + 29 * r, 1.0f);
    }

    const float ring_alpha = ring_opacity(t);
    if (ring_alpha > 0)
        ring_->draw(frame, 0, 0, ring_alpha);
    return &frame;
}

demo_part& flared_wire_part()
{
    static flared_wire part;
    return part;
}

}  // namespace tarlo
