/*
 * Builds each frame from back to front: scrolling background, checker columns, spiked meshes, logo
 * and, once the music asks for it, black bands. Motion is a function of f, the frame count since
 * start; music changes only the fade's rate and start time. The spikes are offsets that render
 * adds to the rest positions stored by load, so load has to run first. start also cancels an
 * earlier fade.
 */
#include "parts/spiked_objects.h"

#include <algorithm>
#include <cmath>

#include "parts/common_tiles.h"
#include "render/material.h"
#include "render/output.h"
#include "render/render_engine.h"
#include "resources/blend.h"
#include "resources/image.h"
#include "resources/load_png.h"
#include "resources/rle_sprite.h"
#include "scene/load_3ds.h"
#include "scene/object.h"
#include "scene/scene.h"
#include "parts/frame_objects.h"
#include "parts/load_sprite.h"

namespace tarlo {

namespace {

struct checker_column {
    int x;
    float speed;  // rows per frame
    float opacity;
};
constexpr checker_column checker_columns[] = {
    {400, 1.2f, 0.2f}, {424, 0.8f, 0.5f}, {448, 0.4f, 0.2f},
    {40, 0.8f, 0.1f},  {64, 0.4f, 0.3f},  {88, 0.6f, 0.1f},
};

// Nine rays turn one way, the last the other.
constexpr float spike_turn[10] = {2, 2, 2, 2, 2, 2, 2, 2, 2, -2};

// x^32 by five squarings.
float pow32(float x)
{
    x *= x;
    x *= x;
    x *= x;
    x *= x;
    return x * x;
}

}  // namespace

std::array<_3dvect, 10> spike_rays(float g)
{
    std::array<_3dvect, 10> rays;
    for (int k = 0; k < 10; ++k) {
        // The ray tilts by at most 0.4 rad about z, then turns about y. Steps of 1.3962634 rad are
        // 80 degrees, so at g = 0 the first nine rays have headings 40 degrees apart, and the last
        // shares the first one's heading. Rotations keep the length at 1, which spike_offset
        // relies on.
        const matrix r = multiply(rotation_z(0.4f * std::sin(0.0231f * g * (1 + 0.0904f * k) + k)),
                                  rotation_y(1.3962634f * k + 0.01f * spike_turn[k] * g));
        rays[std::size_t(k)] = transform(_3dvect{-1, 0, 0}, r);
    }
    return rays;
}

_3dvect spike_offset(_3dvect normal, std::span<const _3dvect, 10> rays)
{
    _3dvect offset;
    // With unit vectors the base runs from 0 (normal against the ray) to 1 (normal along it). The
    // high power keeps spikes narrow: n·d = 1 gives 100 units, n·d = 0.8 only 100 x 0.9^32, about
    // 3.4.
    for (const _3dvect& d : rays)
        offset = offset + d * (100 * pow32(0.5f * dot(normal, d) + 0.5f));
    return offset;
}

matrix spiked_camera(double f)
{
    return multiply(multiply(multiply(rotation_z(float(0.01 * f)), rotation_y(float(0.6 * std::sin(0.0081 * f)))),
                             rotation_x(float(0.6 * std::cos(0.0061 * f)))),
                    translation(0, 0, float(250 + 0.1 * f)));
}

float spiked_logo_opacity(double f)
{
    // f = 100 gives 0.6.
    return float(std::clamp((f - 50) * 0.012, 0.0, 1.0));
}

void spiked_fade_levels(double q, double f, std::span<std::uint8_t, 512> levels)
{
    const band_waves waves{{0.125, 0.071, 0.363, 0.33, 0.705},
                           {0.1021 * f, 0.0921 * f, -0.1221 * f, 0.1421 * f, -0.0521 * f}};
    // The base 2q - 0.5 runs from 1.5 down to -0.5, past both ends of the level range, which
    // leaves room for the waves to shift single columns. A column with no wave offset starts to
    // fade at q = 0.75 and is done at q = 0.25.
    band_levels(waves, 2 * q - 0.5, 0.1, levels);
}

spiked_objects::spiked_objects() = default;
spiked_objects::~spiked_objects() = default;

void spiked_objects::load()
{
    demo_part::load();
    background_ = load_png32("scrollbg.png");
    checkers_ = load_sprite("checkers.png");
    logo_ = load_sprite("tlogo1.png");

    palette glow;
    glow.gradient(255, 80, 10, 0, 0, 0, 0, 128);
    glow.gradient(0, 0, 0, 255, 90, 10, 128, 100);
    glow.gradient(255, 90, 0, 255, 130, 20, 228, 28);
    glow_material_ = make_gradient_material(glow, "flotnavn");
    black_material_ = make_gradient_material(palette{}, "flotnavn2");

    scene_ = load_3ds("boxphere.3ds");
    tarlo::scene& s = *scene_;
    s.apply({.render_style = render_flat, .material = glow_material_.get(), .blending_mode = blend_half_add,
             .two_sided = 1, .far_distance = 1000.0f, .view_width = 1.8181818f, .view_height = 0.90909094f,
             .clip_flags = 1});
    s.flat_shades({1, 0, 0}, 0);
    rests_ = capture_rest_positions(s);
}

void spiked_objects::unload()
{
    demo_part::unload();
    scene_.reset();
    rests_.clear();
    glow_material_.reset();
    black_material_.reset();
    background_.reset();
    checkers_.reset();
    logo_.reset();
}

void spiked_objects::start(double t)
{
    start_time = t;
    fade_start = t;
    fade_rate = 0;
}

void spiked_objects::sync(music_position position, double t)
{
    if (position == spiked_fade_position) {
        // The whole fade takes 18 seconds, so q is 0.5 after 9.
        fade_rate = 1.0 / 18.0;
        fade_start = t;
    }
}

double spiked_objects::fade_q(double t) const
{
    return std::clamp(1 - (t - fade_start) * fade_rate, 0.0, 1.0);
}

image32* spiked_objects::render(double t)
{
    const double f = spiked_frames_per_second * (t - start_time);
    image32& frame = *frame_image;

    // Four times enlarged, tiled downward, 40 pixels per second.
    const int bw = background_->width, bh = background_->height;
    const int tile = std::max(1, 4 * bh);
    for_each_spaced_tile(int(1.6 * f), tile, bh, frame_height, [&](int r) {
        // The position given is the picture's centre: 2 bw and 2 bh are half its size after
        // enlarging four times.
        blit_scaled_copy(frame, *background_, float(2 * bw), float(2 * bh + r), 4.0f, 4.0f);
    });

    const int ch = checkers_->height <= 1 ? 1 : checkers_->height;
    for (const checker_column& c : checker_columns)
        for_each_spaced_tile(int(c.speed * f), ch, ch, frame_height,
                             [&](int r) { checkers_->draw(frame, c.x, r, c.opacity); });

    const std::array<_3dvect, 10> rays = spike_rays(float(f));
    const auto& objects = scene_->objects();
    // rests_ was captured from these same objects, so the indices j and i must keep matching.
    // Starting from the rest position keeps spikes from piling up over the frames.
    for (std::size_t j = 0; j < objects.size(); ++j) {
        std::span<vertex> vertices = objects[j]->vertices();
        const std::vector<rest_position>& rest = rests_[j];
        for (std::size_t i = 0; i < vertices.size(); ++i) {
            const rest_position& p = rest[i];
            vertices[i].position = _3dvect{p.x, p.y, p.z} + spike_offset(vertices[i].normal, rays);
        }
    }

    const matrix camera = spiked_camera(f);
    // The light follows the camera, so the shades have to be worked out anew each frame before
    // rendering.
    scene_->flat_shades(viewing_direction(camera), 0);
    scene_->render(frame_output, camera, float(f));

    logo_->draw(frame, centred(frame_width, logo_->width), centred(frame_height, logo_->height),
                spiked_logo_opacity(f));

    if (fade_rate > 0) {
        spiked_fade_levels(fade_q(t), f, levels_);
        for (std::size_t j = 0; j < band_row_.size(); ++j)
            band_row_[j] = std::uint32_t(levels_[j]) << 24;
        // A row stride of 0 makes every row read band_row_, so one row of levels covers the frame;
        // frame_width must not exceed its 512 entries.
        const image32 bands(frame_width, frame_height, band_row_.data(), 0);
        blit_over(frame, bands, 0, 0);
    }
    return &frame;
}

demo_part& spiked_objects_part()
{
    static spiked_objects part;
    return part;
}

}  // namespace tarlo
