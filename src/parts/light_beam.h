// Light-beam scene with circles and logo: a textured scene rendered through
// a span buffer over dark blue, one object drawn as a glowing light volume;
// over it the music brings a sliding picture, light-band flashes, four
// circles of which one is highlighted in turn on the beat, and at the end a
// centred logo with a rising caption.
//
// Keyframes count at 35 per second of part time. Times are show seconds;
// positions are music positions. The cue state is public so that it can be
// driven without loading anything.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "parts/common_flash.h"
#include "core/demo_part.h"

namespace tarlo {

class object;
class rle_sprite;
class sbuffer;
class scene;

inline constexpr double light_beam_frames_per_second = 35.0;
inline constexpr std::uint32_t light_beam_background = 0x00071020;

class light_beam final : public demo_part {
public:
    light_beam();
    ~light_beam() override;

    void load() override;
    void unload() override;
    void start(double t) override;
    image32* render(double t) override;
    void sync(music_position position, double t) override;

    double start_time = 0;
    std::uint8_t scroll_on = 0;
    double scroll_time = 0;
    std::uint8_t flash_on = 0;
    double flash_time = 0;
    std::int32_t circle_index = 0;
    double circle_speed = 0, circle_time = 0;
    std::int32_t pos2210_count = 0;
    double logo_speed = 0, logo_time = 0;
    std::int32_t pos2300_count = 0;

    // Flash progress g = 1.2 (t − flash_time); the bands show while g < 1.
    float flash_progress(double t) const { return float(1.2 * (t - flash_time)); }
    // Circle strength h = min(1, speed × elapsed); circles show while h > 0.
    float circle_strength(double t) const;
    // Logo opacity q, 0 … 1.
    float logo_opacity(double t) const;
    // Top of the caption: rises from 350 at 50 pixels per second to 100.
    int caption_y(double t) const;
    // Left edge of the sliding picture.
    int scroller_x(double t) const { return int(35 * (t - scroll_time) - 512); }

    // Valid between load and unload; for inspection.
    tarlo::scene* scene() const { return scene_.get(); }
    object* beam() const { return beam_; }

private:
    std::unique_ptr<rle_sprite> scroller_, logo_, caption_;
    std::array<std::unique_ptr<rle_sprite>, 4> circles_;
    std::unique_ptr<tarlo::scene> scene_;
    object* beam_ = nullptr;
    std::unique_ptr<sbuffer> span_buffer_;
    flash_strip strip_{};
};

// The show's object of this part (static; in the show list).
demo_part& light_beam_part();

}  // namespace tarlo
