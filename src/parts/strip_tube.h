// Wire tube scene with scrolling strips: a keyframed scene whose tube glows
// as wire edges, under an overlay picture, a middle picture whose brightness
// follows the music, two scrolling strips and short band flashes.
//
// `strip_tube_beat` is the part's music-driven state, kept apart from the
// assets so it can be driven without loading anything. Times are show
// seconds; positions are music positions.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>

#include "resources/image.h"
#include "core/demo_part.h"

namespace tarlo {

struct strip_tube_beat {
    double start_time = 0;
    bool bright = false;
    bool flash = false;  // survives start: no flash before the first one
    double flash_time = 0;

    void start(double t);
    void sync(std::uint32_t position, double t);

    // Factor applied to the middle picture's palette.
    float picture_scale() const { return bright ? 0.67f : 0.4f; }
    // Progress k of the running flash (0 at its start), or nothing when no
    // flash shows at t; a flash lasts 1 / 1.2 s.
    std::optional<double> flash_progress(double t) const;
};

// Opacity of the strips at part time L: fades in to 0.6 over 1 / 0.041 s.
double strip_opacity(double part_time);
// Grey level of every frame row during a flash at progress k, part time L.
void strip_tube_flash_column(double part_time, double progress, std::span<std::uint32_t> column);

inline constexpr double tube_frames_per_second = 35.0;

class gradient32_material;
class rle_sprite;
class scene;

// The two strips at part time L, clipped to the 431 columns from column 40
// of a frame at least 471 wide: tiles of `strip` in a row at y = 22 scrolling
// left at 36 pixels per second and a row ending at y = 234 scrolling right.
void draw_tube_strips(image32& frame, const rle_sprite& strip, double part_time);

class tube_strips final : public demo_part {
public:
    tube_strips();
    ~tube_strips() override;

    void load() override;
    void unload() override;
    void start(double t) override;
    image32* render(double t) override;
    void sync(music_position position, double t) override;

    const strip_tube_beat& state() const { return state_; }
    // The middle picture as last drawn (its palette scaled); valid after load.
    const image8* picture() const { return picture_.get(); }
    const palette& picture_palette() const { return picture_palette_; }

    // Restores the middle picture's palette from the copy taken at load and
    // scales it for the current brightness, so frames never compound.
    void prepare_picture();

private:
    strip_tube_beat state_;
    std::unique_ptr<gradient32_material> glow_material_;  // outlives the scene's faces
    std::unique_ptr<rle_sprite> overlay_, strip_;
    std::unique_ptr<image8> picture_;
    palette picture_palette_;
    std::unique_ptr<tarlo::scene> scene_;
    std::array<std::uint32_t, 256> flash_column_{};
};

// The show's object of this part (static; in the show list).
demo_part& tube_strips_part();

}  // namespace tarlo
