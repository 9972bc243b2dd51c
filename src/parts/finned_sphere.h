// Finned sphere and greetings scroll: a geodesic sphere glows in warm light
// over a photograph, with a textured fin standing out from every edge (a
// second mesh built once at load time) that ripples in two travelling waves.
// The camera circles and backs away; a sprite column scrolls down near the
// right edge, a sprite steps between places on music rows, a greetings text
// rises from 0x2700, and at 0x2900 the text goes and the scene swings out.
//
// The scene time is the part's own seconds. Times are show seconds;
// positions are music positions. The cue state is public so that it can be
// driven without loading anything.
#pragma once

#include <memory>
#include <vector>

#include "parts/common.h"
#include "scene/math3d.h"
#include "core/demo_part.h"

namespace tarlo {

class bitmap_font;
class gradient32_material;
class image32;
class image32_material;
class object;
class rle_sprite;
class scene;

// The greetings text: 369 characters in 11 lines, none longer than 37.
extern const char finned_greetings[];

struct fin_counts {
    int fins, faces, vertices;
};

// Builds in `fins` one quad (two triangles) per edge that two faces of
// `sphere` share, built from the face with the lower index: from the edge
// out to 1.5 times its distance from the origin, each long side textured
// with its end's u and v. Open edges get none. `sphere` must be prepared
// (its neighbours known); `fins` must be empty and is left unprepared.
fin_counts build_fins(object& sphere, object& fins);

// Fin vertex rippled at scene time g (55 per second of part time):
// the rest position scaled by 1 + 0.01 (|p| − 100)(S1 + 0.3 S2), so points
// 100 from the origin stay put.
_3dvect fin_ripple(const rest_position& rest, float g);

// Swing progress e: 0 until the swing, then 1 − cos(c π/2) with
// c = clamp(0.62 × elapsed), 1 from 1/0.62 s on.
float swing_progress(bool swing_on, double elapsed);

// Camera matrix at part time d with swing progress e (the extra shift only
// while swinging).
matrix finned_camera(double part_time, float e, bool swing_on);

class finned_sphere final : public demo_part {
public:
    finned_sphere();
    ~finned_sphere() override;

    void load() override;
    void unload() override;
    void start(double t) override;
    image32* render(double t) override;
    void sync(music_position position, double t) override;

    double start_time = 0;
    std::uint8_t swing_on = 0;
    double swing_start = 0;
    std::uint8_t scroll_on = 0;
    float scroll_origin[2] = {0, 0};
    float scroll_velocity[2] = {0, 0};
    double scroll_start = 0;
    float sprite_position[2] = {0, 0};

    // Top-left of the text at show time t.
    int scroll_x(double t) const { return int(scroll_origin[0] + (t - scroll_start) * scroll_velocity[0]); }
    int scroll_y(double t) const { return int(scroll_origin[1] + (t - scroll_start) * scroll_velocity[1]); }

    // Valid between load and unload; for inspection.
    tarlo::scene* scene() const { return scene_.get(); }
    object* sphere() const { return sphere_; }
    object* fins() const { return fins_; }

private:
    std::unique_ptr<image32> background_;
    std::unique_ptr<rle_sprite> stepping_sprite_, column_sprite_;
    std::unique_ptr<bitmap_font> font_;
    // The scene's faces point at the materials and the material at the
    // texture: declared first, they outlive it.
    std::unique_ptr<image32> fin_texture_;
    std::unique_ptr<image32_material> fin_material_;
    std::unique_ptr<gradient32_material> sphere_material_;
    std::unique_ptr<tarlo::scene> scene_;
    object* sphere_ = nullptr;
    object* fins_ = nullptr;
    std::vector<rest_position> fin_rest_;
};

// The show's object of this part (static; in the show list).
demo_part& finned_sphere_part();

}  // namespace tarlo
