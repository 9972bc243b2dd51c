// Morphing sphere with camera jumps: a flat-shaded geodesic sphere glows
// over a paletted picture while waves push parts of its surface out toward a
// larger sphere. Every 16 music rows the camera is kicked in a new direction
// and drifts away along it, slowing down as the square root of the time
// since the kick; at the sixth kick the sphere is exchanged for a second
// model with a white-hot ramp. A strip of overlapping sprites scrolls up the
// left edge.
//
// `morph_kicks` is the music-driven camera state, kept apart from the assets
// so tests can drive it without loading anything. Times are show seconds
// unless named part time.
#pragma once

#include <array>
#include <memory>
#include <vector>

#include "parts/common.h"
#include "core/demo_part.h"

namespace tarlo {

class gradient32_material;
class image8;
class object;
class rle_sprite;
class scene;

struct morph_kick {
    float speed;
    _3dvect direction;
    bool second_model;  // from this kick on the second model shows
};
// Kicks 0..10; later kicks keep the last speed and direction.
inline constexpr std::array<morph_kick, 11> morph_kick_table{{
    {5, {0, 0, 40}, false},
    {5, {-50, 0, 40}, false},
    {8, {0, 40, 0}, false},
    {8, {0, -40, 0}, false},
    {5, {0, 40, 0}, false},
    {8, {-50, 0, 80}, true},
    {8, {50, 0, 60}, false},
    {5, {0, 0, -40}, false},
    {8, {40, 0, 60}, false},
    {5, {0, 0, -40}, false},
    {5, {-90, 0, 80}, false},
}};

struct morph_kicks {
    float kick_time = 0;  // show seconds
    float kick_speed = 0;
    _3dvect kick_direction;
    int kick_index = 0;
    bool second_model = false;

    // At rest at the start time. The model choice is left as it is.
    void start(double t);
    // Only rows that are multiples of 16 kick.
    void sync(std::uint32_t position, double t);
    // Drift offset at show time t: sqrt((t - kick_time) speed) × direction;
    // zero for times before the kick.
    _3dvect drift(double t) const;
};

// Camera matrix at show time t and part time s: a slow turn, the sphere
// pushed 150 units out, then the drift.
matrix morph_camera(const morph_kicks& kicks, double t, double s);

// Light direction for the camera matrix C: C turned a little further about
// x and y, then its viewing direction, so the lit side is slightly off the
// line of sight.
_3dvect morph_light(const matrix& camera);

// Rest position moved by the wave at w = 30 s: k = 0.45 sin(1.4 (0.01012 x
// + 0.02343 y) + 0.06 w) + 0.25, blending between the rest position (k = 0)
// and the same direction at distance 110 (k = 1).
_3dvect morph_wave(const rest_position& p, float w);

// First row of the strip of tile height h (copies every h - 12 rows) at
// part time s.
int morph_strip_first_row(double s, int h);

class morphing_sphere final : public demo_part {
public:
    morphing_sphere();
    ~morphing_sphere() override;

    void load() override;
    void unload() override;
    void start(double t) override;
    image32* render(double t) override;
    void sync(music_position position, double t) override;

    double start_time = 0;
    morph_kicks kicks;

    // The scene in use (the second one after the sixth kick); valid between
    // load and unload.
    tarlo::scene* current_scene() const;
    tarlo::scene* scene_a() const { return scene_a_.get(); }
    tarlo::scene* scene_b() const { return scene_b_.get(); }

private:
    std::unique_ptr<image8> background_;
    std::unique_ptr<rle_sprite> strip_;
    // The scenes' faces point at the materials: declared first, they outlive them.
    std::unique_ptr<gradient32_material> glow_a_, black_a_, glow_b_, black_b_;
    std::unique_ptr<tarlo::scene> scene_a_, scene_b_;
    object* sphere_a_ = nullptr;
    object* sphere_b_ = nullptr;
    std::vector<rest_position> rest_a_, rest_b_;
};

// The show's object of this part (static; in the show list).
demo_part& morphing_sphere_part();

}  // namespace tarlo
