// Pulsing spheres with figures: a photograph, a second picture sinking out
// of the frame added on top, two geodesic spheres that turn slowly and
// breathe (a travelling product of four sine waves pushes their surface
// out), flat-shaded and added as a dim glow; a patterned strip scrolls up the
// right edge, a figure stands top left and a walker shows bottom left while
// the music is between two rows.
//
// The pure pieces are free so tests can check them without assets. Times
// are part seconds (show time minus start time).
#pragma once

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

// Walker flag: 0x1D20 toggles it, 0x1D30 clears it, other positions do not
// touch it.
void spheres_walker_sync(std::uint8_t& walker_on, std::uint32_t position);

// Top row of the sinking picture of height h: it rests on the frame's
// bottom edge at s = 0 and moves down 25 pixels per second.
int spheres_sinking_y(double s, int h);

// Turn of both spheres at part time s: about y by 0.02381 s, then about x by
// -0.281 s.
matrix spheres_rotation(double s);

// Factor by which a rest position moves at breathing time w (= 1.67 s):
// 0.6 + 0.6 max(0, q) with q the product of four travelling sines.
float spheres_breath(const rest_position& p, float w);

// First row of the scrolling strip of tile height h at part time s.
int spheres_strip_first_row(double s, int h);

class pulsing_spheres final : public demo_part {
public:
    pulsing_spheres();
    ~pulsing_spheres() override;

    void load() override;
    void unload() override;
    void start(double t) override;
    image32* render(double t) override;
    void sync(music_position position, double t) override;

    double start_time = 0;
    std::uint8_t walker_on = 0;

    // Valid between load and unload; for inspection.
    tarlo::scene* scene() const { return scene_.get(); }
    const rle_sprite* walker() const { return walker_.get(); }
    const rle_sprite* strip() const { return strip_.get(); }

private:
    std::unique_ptr<image32> photo_;
    std::unique_ptr<image8> sinking_;
    std::unique_ptr<rle_sprite> strip_, figure_, walker_;
    // The scene's faces point at the materials: declared first, they outlive it.
    std::unique_ptr<gradient32_material> sphere_material_;
    std::unique_ptr<gradient32_material> big_sphere_material_;
    std::unique_ptr<gradient32_material> black_material_;
    std::unique_ptr<tarlo::scene> scene_;
    object* small_sphere_ = nullptr;
    object* big_sphere_ = nullptr;
    std::vector<rest_position> small_rest_, big_rest_;
};

// The show's object of this part (static; in the show list).
demo_part& pulsing_spheres_part();

}  // namespace tarlo
