/*
 * Builds each title frame as a stack of layers: the grey picture, one computed row of light bands
 * repeated down the frame, the logo, then the box on top. The timing functions take the part time
 * that render derives from start_time, so start comes before render. The pictures exist between
 * load and unload, and render uses them without testing.
 */
#include "parts/title.h"

#include <algorithm>

#include "parts/common.h"
#include "resources/blend.h"
#include "resources/image.h"
#include "resources/load_png.h"
#include "resources/rle_sprite.h"
#include "parts/frame_objects.h"
#include "parts/load_sprite.h"

namespace tarlo {

double title_band_level(double s)
{
    // The upper limit is reached near s = 201; title_band_row subtracts 0.3, which this passes at
    // about s = 20.1.
    return std::clamp(s * 0.01491, 0.0, 3.0);
}

double title_logo_strength(double s)
{
    return std::clamp((s - 2.0) * 0.03822, 0.0, 1.0);
}

void title_band_row(double s, std::span<std::uint32_t> row)
{
    const band_waves waves{{0.125, 0.071, 0.363, 0.33, 0.705},
                           {-1.1231 * s, 1.0131 * s, -1.3431 * s, 1.5631 * s, -0.5731 * s}};
    fill_band_row(waves, title_band_level(s) - 0.3, 0.1, row,
                  [](int v) { return std::uint32_t(v) << 24; });
}

opening_title::opening_title() = default;
opening_title::~opening_title() = default;

void opening_title::load()
{
    demo_part::load();
    background_ = load_png8("graybg.png");
    title_box_ = load_sprite("trlbox.png");
    logo_ = load_sprite("logo2.png");
}

void opening_title::unload()
{
    demo_part::unload();
    background_.reset();
    title_box_.reset();
    logo_.reset();
}

void opening_title::start(double t)
{
    start_time = t;
}

image32* opening_title::render(double t)
{
    const double s = t - start_time;
    image32& frame = *frame_image;
    frame.blit(*background_, 0, 0);

    title_band_row(s, band_row_);
    // With pitch 0 each row reads the same memory, so band_row_ must be filled first.
    const image32 bands(frame_width, frame_height, band_row_.data(), 0);
    blit_over(frame, bands, 0, 0);

    const float logo_opacity = float(0.3 * title_logo_strength(s));
    logo_->draw(frame, (frame_width - logo_->width) / 2, (frame_height - logo_->height) / 2, logo_opacity);
    title_box_->draw(frame, 0, 0, 1.0f);
    return &frame;
}

demo_part& opening_title_part()
{
    static opening_title part;
    return part;
}

}  // namespace tarlo
