/*
 * Turns a few stored cues into an animated frame of flares. The sync method only records an
 * amount, a rate and a time for each effect; swell, jolt_offset and wash_progress work out the
 * current value from the show time, so nothing accumulates from frame to frame. Each frame is
 * built in layers: flares go into the small buffer, the ray and enlarge passes carry them to the
 * frame, and picture, ring curves, snow and wash follow there. The load method must run before
 * start, because seeding the snow reads the sprite heights, and start before render, because it
 * fills the glow colours.
 */
#include "parts/flare_sphere.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "parts/common.h"
#include "parts/common_flash.h"
#include "resources/blend.h"
#include "resources/image.h"
#include "resources/load_png.h"
#include "resources/rle_sprite.h"
#include "parts/frame_objects.h"
#include "parts/load_sprite.h"
#include "core/random.h"

namespace tarlo {

namespace {

constexpr double pi = std::numbers::pi;

}  // namespace

int flare_ring_points(int s)
{
    // The half step keeps every ring off the poles: ring 0 lies at 4.5 degrees and ring 19 at
    // 175.5. Ring 0 has r = 7.8, so 49.3 × 0.25 gives 12 points, while ring 1 already reaches 36
    // and is cut to 20, the row size of ring_points_.
    const double theta = (s + 0.5) * pi * 0.05;
    const double r = 100 * std::sin(theta);
    return int(std::clamp(2 * pi * r * 0.25, 4.0, 20.0));
}

void fill_wash_row(double part_time, double k, std::span<std::uint32_t, 512> row)
{
    // Progress 0 to 1 is stretched to a level from -0.5 to 1.5. The colour factors truncate: v =
    // 255 gives 255, 229, 153.
    fill_band_row(flash_waves(part_time), 2 * k - 0.5, 0.1, row, [](int v) {
        return make_colour(std::uint32_t(v), std::uint32_t(int(0.9 * v)), std::uint32_t(int(0.6 * v)));
    });
}

flare_sphere::flare_sphere() = default;
flare_sphere::~flare_sphere() = default;

void flare_sphere::load()
{
    demo_part::load();
    picture_ = load_png8("orange.png");
    flare_ = load_png32("flarec.png");
    static constexpr const char* flake_names[] = {"snefnug1.png", "snefnug2.png", "snefnug3.png", "snefnug4.png"};
    for (std::size_t i = 0; i < flakes_.size(); ++i)
        flakes_[i] = load_sprite(flake_names[i]);
    weights_ = make_ray_weights();
}

void flare_sphere::unload()
{
    demo_part::unload();
    picture_.reset();
    flare_.reset();
    for (auto& f : flakes_)
        f.reset();
}

// Needs the flakes loaded, since the start height depends on the chosen sprite's height. Both
// values of `first` use five draws, so the generator advances equally.
void flare_sphere::respawn(snowflake& f, double t, bool first)
{
    // The shared generator, drawn in a fixed order per flake.
    f.sprite = rand() % 4;
    const int h = flakes_[std::size_t(f.sprite)]->height;
    const int x = rand() % 200;
    f.x = x + rand() % 100 - 100;
    // A first flake starts anywhere from just above the frame to row 255; a later one starts
    // wholly above the top edge. With h = 20 the ranges are -20 to 255 and -43 to -20.
    f.y0 = first ? rand() % (h + 256) - h : -h - rand() % 24;
    f.speed = float(20 + rand() % 140);
    f.spawn_time = t;
}

// With amounts and rates at zero the swell is exactly 1, the jolt is zero and there is no wash
// until a cue arrives.
void flare_sphere::reset_cues(double t)
{
    start_time = t;
    swell_base = 1.0f;
    swell_amount = 0;
    swell_rate = 0;
    swell_time = float(t);
    jolt_rate = 0;
    jolt_time = float(t);
    jolt = {0, 0, 0};
    fade_rate = 0;
    fade_start = t;
}

void flare_sphere::start(double t)
{
    reset_cues(t);
    palette ramp;
    ramp.gradient(0, 0, 0, 130, 110, 80, 0, 256);
    // Clearing the lowest bit of each channel means a colour can be halved by one shift without a
    // bit falling into the channel below.
    for (std::size_t i = 0; i < glow_colour_table.size(); ++i)
        glow_colour_table[i] = ramp.entry[i] & 0x00FEFEFE;
    init_glow(2.0f);

    for (snowflake& f : snow_)
        respawn(f, t, true);
}

// The tests are independent, so one position can fire several cues: 0x2B00 starts both the slow
// wash and a jolt.
void flare_sphere::sync(music_position p, double T)
{
    if (p == 0x2B00) {
        fade_rate = 0.012;
        // Dating the start back makes the wash begin part way: 6 × 0.012 = 0.072 at the cue. The
        // later cue begins at 0.15 and is complete about 0.57 s afterwards.
        fade_start = T - 6.0;
    }
    if (p == 0x2B2F) {
        fade_rate = 1.5;
        fade_start = T - 0.1;
    }
    if (p % 256 == 0x20) {
        swell_amount = 0.9f;
        swell_rate = 4.0f;
        swell_time = float(T);
    }
    if (p == 0x2900 || p == 0x2A00) {
        jolt_rate = 4.0f;
        jolt_time = float(T);
        jolt = {0, -40, 0};
    }
    if (p == 0x2B00) {
        jolt_rate = 4.0f;
        jolt_time = float(T);
        jolt = {0, 40, 0};
    }
    if (p == 0x2A10 || p == 0x2B10) {
        swell_amount = -0.6f;
        swell_rate = 4.0f;
        swell_time = float(T);
    }
}

// From a cue onwards these amounts keep G between 0.4 and 1.9, inside the 0 to 3 that the ray pass
// accepts. After a beat it is 1.9, then 1.45 a quarter of a second later.
float flare_sphere::swell(double t) const
{
    return float(swell_base + swell_amount * std::pow(0.5, (t - swell_time) * swell_rate));
}

_3dvect flare_sphere::jolt_offset(double t) const
{
    return jolt * float(std::pow(0.5, (t - jolt_time) * jolt_rate));
}

double flare_sphere::wash_progress(double t) const
{
    if (fade_rate <= 0)
        return 0;
    return std::clamp((t - fade_start) * fade_rate, 0.0, 1.0);
}

image32* flare_sphere::render(double t)
{
    const double L = t - start_time;
    const float G = swell(t);
    swell_now_ = G;
    const _3dvect J = jolt_offset(t);

    image32 buffer(flare_buffer_width, flare_buffer_height, work_image->pixels, work_image->bytes_per_row);
    buffer.clear(0);

    // Both rotations share an axis, so their angles add into an uneven turn. The jolt comes last
    // and therefore moves the sphere along the view's axes, whatever the turn.
    const matrix M = rotation_y(float(std::sin(-0.132 * L))) * rotation_y(float(-0.821 * L)) *
                     translation(0, 0, float(182 + 3 * L)) * translation(J);
    const float radius = 100 + 30 * (G - swell_base);
    const float p1 = float(0.5231 * L), p2 = float(0.6312 * L), p3 = float(0.5631 * L);
    const float p4 = float(0.5012 * L), p5 = float(0.4231 * L), p6 = float(0.4312 * L);

    for (int s = 0; s < flare_rings; ++s) {
        const double theta = (s + 0.5) * pi * 0.05;
        const float R = float(100 * std::sin(theta)), Y = float(100 * std::cos(theta));
        const int n = flare_ring_points(s);
        for (int i = 0; i < n; ++i) {
            const float phi = float((i + 0.5 * s) * 2 * pi / n);
            const float px = R * std::cos(phi), py = Y, pz = R * std::sin(phi);
            // Each line feeds on the one before: y uses the displaced x, and z uses the displaced
            // x and y, so the order matters.
            const float x = px + 61 * std::cos(0.0131f * py + p1) * std::sin(0.0109f * pz + p2);
            const float y = py + 60 * std::sin(0.0081f * x + 0.0031f * py + p3) * std::cos(0.0021f * x + 0.0141f * pz + p4);
            const float z = pz + 63 * std::cos(0.0101f * x + p5) * std::sin(0.0121f * y + p6);
            _3dvect P{x, y, z};
            // Scaling back to the radius lets the wobble slide points over the sphere without
            // denting it. The test avoids dividing by zero at the centre.
            const float len = length(P);
            if (len > 0)
                P = P * (radius / len);
            const _3dvect Q = transform(P, M);
            // At the largest swell the radius is 127 and the centre at least 182 away, so Q.z
            // stays at 55 or more and the divisions hold.
            const float sx = 179.2f + 79 * Q.x / Q.z, sy = 64 - 79 * Q.y / Q.z;
            // Brightness falls with the cube of depth: z = 182 gives index 55, and anything nearer
            // than about 110 is held at 255.
            const double k = std::clamp(336000000.0 / (double(Q.z) * Q.z * Q.z), 0.0, 255.0);
            ring_points_[std::size_t(s)][std::size_t(i)] = {sx, sy, glow_log_table[std::size_t(k)]};
            const float scale = 7200 * G / (Q.z * Q.z);
            blit_scaled_add(buffer, *flare_, sx, sy, scale, scale);
        }
    }

    // The rays work in place, so all flares must be drawn first. The enlargement then overwrites
    // the whole frame, which is why the frame is not cleared.
    current_light_rays(buffer, G, weights_);
    image32& frame = *frame_image;
    current_enlarge(buffer, frame);
    blit_add_palette(frame, *picture_, 0, 0);

    // The curves are drawn after the enlargement, so they stay sharp and unsmeared. Doubling the
    // stored points here also gives ring() its frame coordinates.
    for (int s = 0; s < flare_rings; ++s) {
        auto& points = ring_points_[std::size_t(s)];
        const std::size_t n = std::size_t(flare_ring_points(s));
        for (std::size_t i = 0; i < n; ++i) {
            points[i].x *= 2;
            points[i].y *= 2;
        }
        draw_glow_curve_closed(frame, std::span<const glow_point>(points.data(), n));
    }

    for (snowflake& f : snow_) {
        const int y = int(f.y0 + (t - f.spawn_time) * f.speed);
        if (y > frame_height) {
            // Skipping the draw loses nothing, as a respawned flake starts above the frame.
            respawn(f, t, false);
            continue;
        }
        flakes_[std::size_t(f.sprite)]->draw(frame, f.x, y, 1.0f);
    }

    if (fade_rate > 0) {
        fill_wash_row(L, wash_progress(t), wash_row_);
        // Once onto every second row, then onto all: even rows get it twice.
        const image32 half(frame_width, frame_height / 2, wash_row_.data(), 0);
        image32 even_rows(frame_width, frame_height / 2, frame.pixels, 2 * frame.bytes_per_row);
        blit_add(even_rows, half, 0, 0);
        const image32 full(frame_width, frame_height, wash_row_.data(), 0);
        blit_add(frame, full, 0, 0);
    }
    return &frame;
}

demo_part& flare_sphere_part()
{
    static flare_sphere part;
    return part;
}

}  // namespace tarlo
