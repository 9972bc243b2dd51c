// Flared wire-frame scene over a picture: a keyframed scene drawn as flat
// faces with glowing additive wire edges, lit from a light tied to the
// camera, with a flare picture added at every vertex of one object, sized
// by its distance. Over it: a translucent strip scrolling along the top, a
// caption sliding right, light-band flashes and a fading ring on music cues,
// and a checkerboard of dots rising from the third pass through 0x2400.
//
// Keyframes count at 45 per second of part time. Times are show seconds;
// positions are music positions. The cue state is public so that it can be
// driven without loading anything.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "parts/common_flash.h"
#include "scene/mesh.h"
#include "scene/scene.h"
#include "core/demo_part.h"

namespace tarlo {

class gradient32_material;
class image32;
class rle_sprite;
class flare_renderable;

inline constexpr double flared_wire_frames_per_second = 45.0;

// A flare at one vertex, handed to the scene's sort operation like a face:
// the face fields it starts with are the ones the sort operation uses.
struct flare_record : face {
    flare_renderable* owner = nullptr;
    const image32* flare = nullptr;
    float x = 0, y = 0;  // screen position, pixels
    float scale = 0;     // size / camera depth
};

// Adds a flare picture at every vertex of an object, scaled by `size` over
// the vertex's camera depth; vertices 10 units deep or nearer get none. It
// runs the object's transform and projection again during the scene's
// render (after the objects), without the frustum-side step, so every
// vertex keeps its screen position. The target must be an image32 output.
// Neither the object nor the picture is owned.
class flare_renderable final : public renderable {
public:
    flare_renderable(object* mesh, const image32* flare, float size);

    void render(output* out, double t) override;

    // One record per vertex of the object, in its vertex order.
    const std::vector<flare_record>& records() const { return records_; }
    image32* target() const { return target_; }

private:
    object* object_;
    float size_;
    image32* target_ = nullptr;
    std::vector<flare_record> records_;
};

class flared_wire final : public demo_part {
public:
    flared_wire();
    ~flared_wire() override;

    void load() override;
    void unload() override;
    void start(double t) override;
    image32* render(double t) override;
    void sync(music_position position, double t) override;

    double start_time = 0;
    float flash_strength = 0, flash_time = 0;
    float ring_rate = 0, ring_time = 0;
    double dot_speed = 0, dot_time = 0;
    double pos2400_count = 0;

    // Base of the flash bands, 1.3 g with g = 1 − strength × elapsed in 0 … 1.
    double flash_base(double t) const;
    // Opacity of the ring, 0.7 c while c = 1 − rate × elapsed > 0, else (and
    // before any ring cue) 0.
    float ring_opacity(double t) const;
    // Opacity of the top strip at part time s: 0.2 … 0.8.
    static float strip_opacity(double part_time);
    // Left edge of the caption at part time s.
    static int caption_x(double part_time);
    // Top row of the dot grid.
    int dots_y(double t) const { return int(200 - dot_speed * (t - dot_time)); }

    // Valid between load and unload; for inspection.
    tarlo::scene* scene() const { return scene_.get(); }
    const flare_renderable* flares() const { return flares_.get(); }

private:
    std::unique_ptr<image32> picture_, flare_;
    std::unique_ptr<rle_sprite> strip_, caption_, dot_, ring_;
    std::unique_ptr<gradient32_material> wire_material_;  // outlives the scene's faces
    std::unique_ptr<tarlo::scene> scene_;
    std::unique_ptr<flare_renderable> flares_;  // the scene keeps a pointer: outlived by it
    flash_strip bands_{};
};

// The light direction of the flat shades for view matrix V: the viewing
// direction turned by 0.7 about x and 0.322 about z.
_3dvect flared_wire_light(const matrix& view);

// The show's object of this part (static; in the show list).
demo_part& flared_wire_part();

}  // namespace tarlo
