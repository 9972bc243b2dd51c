// Greetings scroller: a full-frame paletted picture with one long line of
// greetings crossing it twice, the upper copy from right to left, the lower
// one from left to right, both at 180 pixels per second of part time.
//
// The show list does not schedule this part; it is a complete part object
// all the same (its accessor is below).
#pragma once

#include <memory>

#include "core/demo_part.h"

namespace tarlo {

class bitmap_font;
class image8;

// The greetings line (334 characters, one line).
extern const char greetings_line[];

// Pen positions of the two copies at part time s (seconds): the upper one
// enters at the right edge, the lower one starts 8000 pixels left of it.
struct scroller_pens {
    int upper_x, lower_x;
};
scroller_pens greetings_pens(double part_time);
inline constexpr int greetings_upper_y = 10;
inline constexpr int greetings_lower_y = 200;

class greetings_scroller final : public demo_part {
public:
    greetings_scroller();
    ~greetings_scroller() override;

    void load() override;
    void unload() override;
    void start(double t) override;
    image32* render(double t) override;

    double start_time = 0;
    // Valid between load and unload; for inspection.
    const bitmap_font* font() const { return font_.get(); }

private:
    std::unique_ptr<image8> background_;
    std::unique_ptr<bitmap_font> font_;
};

// The part object (static; constructed like the others, never scheduled).
demo_part& greetings_scroller_part();

}  // namespace tarlo
