// Wire-frame tube scene with credit captions: glowing orange wire-frames of
// "lysobj.3ds" over a blue picture. Seven objects spin about their own
// vertical axes while the scene's camera animation runs; music positions
// switch the camera twice, show three credit captions in turn and switch
// stripe and circle overlays.
//
// `credits_state` is the music-driven state, kept apart from the assets so
// that tests can drive it without loading anything. Keyframes count at 35
// per second of part time; spin angles use seconds.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "core/demo_part.h"

namespace tarlo {

class gradient32_material;
class image8;
class camera;
class object;
class rle_sprite;
class scene;

inline constexpr double credits_frames_per_second = 35.0;
inline constexpr int credits_spinner_count = 7;
inline constexpr std::array<const char*, 3> credits_camera_names{"camera01", "camera02", "camera03"};

struct credits_spinner {
    const char* name;
    double spin_phase;  // radians
    double spin_speed;  // radians per second
};
inline constexpr std::array<credits_spinner, credits_spinner_count> credits_spinners{{
    {"Cylinder01", 12.3, 0.441},
    {"Tube07", 43.2, -0.645},
    {"Tube16", 74.5, 0.346},
    {"Tube17", 34.5, -0.576},
    {"Tube18", 98.5, -0.234},
    {"Tube19", 23.4, 0.765},
    {"Tube20", 34.4, -0.315},
}};

// Spin of spinner i at part time s: speed * s + phase, in double precision.
double credits_spin_angle(int i, double s);

// All flags 0 and no caption until `start` and `sync` say otherwise.
struct credits_state {
    std::uint8_t camera2_on = 0, camera3_on = 0;
    std::uint8_t stripes_on = 0, stripes_alt_on = 0;
    std::uint8_t circle_left = 0, circle_middle = 0, circle_right = 0;
    std::int32_t caption = -1;  // -1: none, else 0..2

    // Stripes on, the second camera, the alternative stripes and the circles
    // off. The third camera and the caption are left as they are.
    void start();
    void sync(std::uint32_t position);
    // 2 ("camera03") once the third camera is on, else 1 ("camera02") once
    // the second is, else 0 ("camera01").
    int camera_index() const;
};

class tube_credits final : public demo_part {
public:
    tube_credits();
    ~tube_credits() override;

    void load() override;
    void unload() override;
    void start(double t) override;
    image32* render(double t) override;
    void sync(music_position position, double t) override;

    double start_time = 0;
    credits_state state;

    // Valid between load and unload; for inspection.
    tarlo::scene* scene() const { return scene_.get(); }
    const rle_sprite* circle() const { return circle_.get(); }

private:
    std::unique_ptr<image8> background_;
    // The scene's faces point at the materials: declared first, they outlive it.
    std::unique_ptr<gradient32_material> wire_material_;
    std::unique_ptr<gradient32_material> window_material_;
    std::unique_ptr<gradient32_material> arrow_material_;
    std::unique_ptr<gradient32_material> tube_material_;
    std::unique_ptr<rle_sprite> stripes_, stripes_alt_, circle_;
    std::array<std::unique_ptr<rle_sprite>, 3> captions_;
    std::unique_ptr<tarlo::scene> scene_;
    std::array<object*, credits_spinner_count> spinners_{};
    std::array<camera*, 3> cameras_{};
};

// The show's object of this part (static; in the show list).
demo_part& tube_credits_part();

}  // namespace tarlo
