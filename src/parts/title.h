// Opening title over moving light bands: a grey picture under drifting
// vertical bands that brighten over about twenty seconds, a logo fading in to
// 30 % in the middle and the title box in the top-left corner.
//
// The time-dependent pieces are free functions of the part time s (seconds
// since the part started) so they can be checked without the pictures.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>

#include "core/demo_part.h"

namespace tarlo {

// Band level f = 0.01491·s, clamped to [0, 3].
double title_band_level(double s);
// Logo strength g = 0.03822·(s − 2), clamped to [0, 1]; the logo is drawn at
// opacity 0.3·g.
double title_logo_strength(double s);
// The band row at part time s: pixel j = v × 2^24, a black pixel whose
// transparency v lets the picture show through by v / 256.
void title_band_row(double s, std::span<std::uint32_t> row);

class image8;
class rle_sprite;

// The part object. Assets are loaded by `load` and kept until `unload`.
class opening_title final : public demo_part {
public:
    opening_title();
    ~opening_title() override;

    void load() override;
    void unload() override;
    void start(double t) override;
    image32* render(double t) override;

    double start_time = 0;

private:
    std::unique_ptr<image8> background_;
    std::unique_ptr<rle_sprite> title_box_;
    std::unique_ptr<rle_sprite> logo_;
    std::array<std::uint32_t, 512> band_row_{};  // read by a view whose rows all alias it
};

// The show's object of this part (static; in the show list).
demo_part& opening_title_part();

}  // namespace tarlo
