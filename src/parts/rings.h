// Ring scene over a picture: a keyframed scene whose objects darken what lies
// behind them to half, except one tube drawn additively in an orange ramp
// that glows where its faces look at the viewer.
//
// Keyframes count at 25 per second of part time.
#pragma once

#include <memory>

#include "core/demo_part.h"

namespace tarlo {

class gradient32_material;
class image8;
class object;
class scene;

inline constexpr double ring_frames_per_second = 25.0;

class ring_scene final : public demo_part {
public:
    ring_scene();
    ~ring_scene() override;

    void load() override;
    void unload() override;
    void start(double t) override;
    image32* render(double t) override;

    double start_time = 0;

    // Valid between load and unload; for inspection.
    tarlo::scene* scene() const { return scene_.get(); }
    object* tube() const { return tube_; }

private:
    std::unique_ptr<image8> background_;
    // The scene's faces point at the materials: keep them declared first so
    // they outlive it.
    std::unique_ptr<gradient32_material> glow_material_;
    std::unique_ptr<gradient32_material> dark_material_;
    std::unique_ptr<tarlo::scene> scene_;
    object* tube_ = nullptr;
};

// The show's object of this part (static; in the show list).
demo_part& ring_scene_part();

}  // namespace tarlo
