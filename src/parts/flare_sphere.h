// Flare sphere with light rays and snow: a sphere of 384 glowing flares
// turns and wobbles; the flares are drawn small into a half-resolution
// buffer, smeared outward from the sphere's centre into light rays,
// enlarged to the full frame, lit by a picture added on top and traced by
// glowing closed curves along the sphere's rings. Snowflakes fall over the
// left of the frame and towards the end an orange-white wash fades it all
// out. The music swells the sphere on row 0x20, shrinks it on two positions
// and jolts it up or down on three others.
//
// Times are show seconds; positions are music positions. The cue state is
// public so that it can be driven without loading anything. The half-size
// buffer is the top-left 256 x 128 pixels of `work_image`.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>

#include "parts/flare_kernels.h"
#include "parts/glow_curve.h"
#include "scene/math3d.h"
#include "core/demo_part.h"

namespace tarlo {

class image8;
class image32;
class rle_sprite;

inline constexpr int flare_rings = 20;

// Points on ring s (0 … 19): about 4 units apart, 4 … 20 of them.
int flare_ring_points(int ring);

// The wash row at part time L for progress k (0 … 1): red v, green 0.9 v,
// blue 0.6 v per column.
void fill_wash_row(double part_time, double k, std::span<std::uint32_t, 512> row);

class flare_sphere final : public demo_part {
public:
    flare_sphere();
    ~flare_sphere() override;

    void load() override;
    void unload() override;
    void start(double t) override;
    image32* render(double t) override;
    void sync(music_position position, double t) override;

    // The cue state's part of `start` (which also sets up the glow colours
    // and seeds the snow from the loaded flakes).
    void reset_cues(double t);

    double start_time = 0;
    double fade_start = 0, fade_rate = 0;  // per second; 0 = no wash
    float swell_base = 1, swell_time = 0, swell_amount = 0, swell_rate = 0;
    float jolt_time = 0, jolt_rate = 0;
    _3dvect jolt;

    // Swell factor G = base + amount × 0.5^((t − time) × rate).
    float swell(double t) const;
    // Jolt offset, halving every 1 / rate seconds.
    _3dvect jolt_offset(double t) const;
    // Wash progress k at t, 0 … 1 (0 while there is no wash).
    double wash_progress(double t) const;
    // The swell the last frame used (1 before the first one).
    float current_swell() const { return swell_now_; }
    // The flares of the last frame, ring by ring, in frame coordinates.
    std::span<const glow_point> ring(int s) const
    {
        return {ring_points_[std::size_t(s)].data(), std::size_t(flare_ring_points(s))};
    }

    struct snowflake {
        double spawn_time;
        int x, y0;
        float speed;  // pixels per second
        int sprite;
    };
    const std::array<snowflake, 70>& snow() const { return snow_; }

private:
    void respawn(snowflake& f, double t, bool first);

    std::unique_ptr<image8> picture_;
    std::unique_ptr<image32> flare_;
    std::array<std::unique_ptr<rle_sprite>, 4> flakes_;
    ray_weights weights_{};
    float swell_now_ = 1;
    std::array<snowflake, 70> snow_{};
    std::array<std::array<glow_point, 20>, flare_rings> ring_points_{};
    std::array<std::uint32_t, 512> wash_row_{};  // read by views whose rows all alias it
};

// The show's object of this part (static; in the show list).
demo_part& flare_sphere_part();

}  // namespace tarlo
