/*
 * Draws one text line twice over a background picture, with both positions computed from part time
 * alone, so no frame depends on the one before. load must come before render, which uses the
 * picture and font unchecked, and start sets the zero of part time.
 */
#include "parts/greetings_scroller.h"

#include <new>

#include "resources/bitmap_font.h"
#include "resources/image.h"
#include "resources/load_png.h"
#include "core/fatal.h"
#include "parts/frame_objects.h"

namespace tarlo {

const char greetings_line[] =
    "Hi to Tilt Rift, Little Fir Isle, Still Tide, Lit Fire Trio, Iris Rail, Elf Trail, "
    "Riff Rail Hall, Frill Isle, Silt Fields, Trifle Tier, Flit List, Idle Tilt, Fretful Lilies, "
    "Stile Filter, Slate Lift, Sift Silo, Tile Relief, Rill Tiles, Fir Stilts, Lost Lifts, "
    "and all the rest of the little crews out there. Take care, sleep well!!!!";

namespace {
// Has neither digits nor a space: the greetings use no digits, and load sets the width of the
// space separately.
constexpr const char scroller_charset[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz!/,.";
}

scroller_pens greetings_pens(double part_time)
{
    // At 10 seconds the pens are at -1288 and -6200; the lower one reaches the left edge after
    // about 44.4 seconds.
    return {int(512 - 180 * part_time), int(180 * part_time - 8000)};
}

greetings_scroller::greetings_scroller() = default;
greetings_scroller::~greetings_scroller() = default;

void greetings_scroller::load()
{
    demo_part::load();
    background_ = load_png8("y-files.png");
    const auto picture = load_png32("mirtova.png");
    font_.reset(new (std::nothrow) bitmap_font(*picture, scroller_charset));
    check_alloc(font_.get());
    font_->set_space_width(14);
    font_->set_spacing(2);
}

void greetings_scroller::unload()
{
    demo_part::unload();
    background_.reset();
    font_.reset();
}

void greetings_scroller::start(double t)
{
    start_time = t;
}

image32* greetings_scroller::render(double t)
{
    image32& frame = *frame_image;
    // Drawn first, as it would otherwise cover the text.
    frame.blit(*background_, 0, 0);
    const scroller_pens pens = greetings_pens(t - start_time);
    font_->draw(frame, greetings_line, pens.upper_x, greetings_upper_y);
    font_->draw(frame, greetings_line, pens.lower_x, greetings_lower_y);
    return &frame;
}

demo_part& greetings_scroller_part()
{
    static greetings_scroller part;
    return part;
}

}  // namespace tarlo
