// Spiked objects and final fade: a four-times enlarged picture scrolls down
// behind translucent checker columns; flat-shaded orange objects turn while
// ten invisible rays sweep around them and pull spikes out of every surface
// that faces a ray; a logo fades in; from one music position on the whole
// frame fades to black through drifting vertical bands.
//
// Animation counts frames of 1/25 s of part time (f below). Times are show
// seconds; positions are music positions.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>

#include "parts/common.h"
#include "scene/math3d.h"
#include "core/demo_part.h"

namespace tarlo {

class gradient32_material;
class image32;
class rle_sprite;
class scene;

inline constexpr double spiked_frames_per_second = 25.0;
inline constexpr music_position spiked_fade_position = 0x2E00;

// The ten spike rays at frame g: unit directions the rays point along.
std::array<_3dvect, 10> spike_rays(float g);
// Offset of a vertex with normal n pulled by the rays: the sum over the rays
// of d × 100 × (0.5 (n·d) + 0.5)^32.
_3dvect spike_offset(_3dvect normal, std::span<const _3dvect, 10> rays);
// Camera matrix at frame f.
matrix spiked_camera(double f);
// Opacity of the logo at frame f: none for two seconds, full 10/3 s later.
float spiked_logo_opacity(double f);

// The fade's band levels for one frame: q = clamp(1 − (t − start) × rate),
// levels trunc(255 (2q − 0.5 + 0.1 w_j)) of the columns j at frame f.
void spiked_fade_levels(double q, double f, std::span<std::uint8_t, 512> levels);

class spiked_objects final : public demo_part {
public:
    spiked_objects();
    ~spiked_objects() override;

    void load() override;
    void unload() override;
    void start(double t) override;
    image32* render(double t) override;
    void sync(music_position position, double t) override;

    double start_time = 0;
    double fade_start = 0;
    double fade_rate = 0;  // per second; 0 = no fade

    // How much of the frame the fade lets through, 1 … 0 (1 before the fade).
    double fade_q(double t) const;

    // Valid between load and unload; for inspection.
    tarlo::scene* scene() const { return scene_.get(); }

private:
    std::unique_ptr<image32> background_;
    std::unique_ptr<rle_sprite> logo_, checkers_;
    // The scene's faces point at the materials: declared first, they outlive it.
    std::unique_ptr<gradient32_material> glow_material_, black_material_;
    std::unique_ptr<tarlo::scene> scene_;
    rest_positions rests_;
    std::array<std::uint8_t, 512> levels_{};
    std::array<std::uint32_t, 512> band_row_{};  // read by a view whose rows all alias it
};

// The show's object of this part (static; in the show list).
demo_part& spiked_objects_part();

}  // namespace tarlo
