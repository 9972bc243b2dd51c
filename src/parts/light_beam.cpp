/*
 * Draws one part of a show in which music cues set flags, speeds and start times, and each frame
 * is worked out from those and the clock. load builds the sprites, scene and span buffer that
 * render needs; start then rearms the cues. sync stores what a music position changes, and render
 * turns the stored times into strengths and places through small helpers. Drawing goes from back
 * to front, ending with the logo and caption.
 */
#include "parts/light_beam.h"

#include <algorithm>
#include <new>

#include "parts/common.h"
#include "render/render_engine.h"
#include "render/sbuffer.h"
#include "resources/image.h"
#include "resources/rle_sprite.h"
#include "scene/load_3ds.h"
#include "scene/object.h"
#include "scene/scene.h"
#include "core/fatal.h"
#include "parts/frame_objects.h"
#include "parts/load_sprite.h"

namespace tarlo {

light_beam::light_beam() = default;
light_beam::~light_beam() = default;

void light_beam::load()
{
    demo_part::load();
    scroller_ = load_sprite("tivs2b.png");
    logo_ = load_sprite("paldemir.png");
    caption_ = load_sprite("vostra.png");
    static constexpr const char* circle_names[] = {"cirkel1.png", "cirkel2.png", "cirkel3.png", "cirkel4.png"};
    for (std::size_t i = 0; i < circles_.size(); ++i)
        circles_[i] = load_sprite(circle_names[i]);

    scene_ = load_3ds("volum.3ds");
    tarlo::scene& s = *scene_;
    for (const char* name : {"yver", "yverarm01", "yverarm02", "yverarm03", "yverarm04", "yverarm05"})
        s.find_object(name)->set_two_sided(1);
    s.bind_material_infos();
    s.set_near(0.01f);
    s.set_far(7000.0f);
    s.set_view_window(1.8181818f, 0.9090909f);
    s.set_clip_flags(3);
    s.set_sorting_method(2);  // near polygons first: they enter the span buffer first
    s.flat_shades({1, 0, 0}, 0);
    s.set_active_camera("camera03");

    // Additive with the default filter: light-volume faces in a span buffer;
    // two-sided so the back faces that close the volume get through.
    beam_ = s.find_object("Loft05");
    beam_->set_blending_mode(blend_add);
    beam_->set_two_sided(1);

    span_buffer_.reset(new (std::nothrow) sbuffer(frame_width, frame_height, true));
    check_alloc(span_buffer_.get());
}

void light_beam::unload()
{
    demo_part::unload();
    beam_ = nullptr;
    scene_.reset();
    span_buffer_.reset();
    scroller_.reset();
    logo_.reset();
    caption_.reset();
    for (auto& c : circles_)
        c.reset();
}

void light_beam::start(double t)
{
    start_time = t;
    scroll_on = 0;
    circle_index = 0;
    circle_speed = 0.0;
    pos2210_count = 0;
    pos2300_count = 0;
    logo_speed = 0.0;
    circle_time = t;
    logo_time = t;
}

void light_beam::sync(music_position p, double time)
{
    if (p == 0x2110 || p == 0x2210) {
        flash_on = 1;
        flash_time = time;
    }
    // A repeat of 0x2110 while the picture is sliding flashes again but does not restart the
    // slide.
    if (p == 0x2110 && !scroll_on) {
        scroll_on = 1;
        scroll_time = time;
    }
    if (p == 0x2210)
        scroll_on = 0;
    // The highlight moves on even while the circles are hidden. This comes before the 0x2210 case,
    // whose low byte 0x10 is also a multiple of 4, so the reset to circle 0 there has the last
    // word.
    if ((p & 0xFF) % 4 == 0)
        circle_index = (circle_index + 1) % 4;
    if (p == 0x2210) {
        // The circles wait for the second pass through this position.
        if (pos2210_count == 1) {
            circle_speed = 0.4;
            circle_index = 0;
            circle_time = time;
        }
        ++pos2210_count;
    }
    if (p == 0x2300 || p == 0x2310 || p == 0x2320 || p == 0x2330) {
        flash_on = 1;
        flash_time = time;
    }
    if (p == 0x2300) {
        // ... and the logo for the third pass through this one.
        if (pos2300_count == 2) {
            logo_speed = 0.048;
            logo_time = time;
        }
        ++pos2300_count;
    }
}

// The speed is 0 until the cue, which keeps the strength at 0; then 0.4 per second gives full
// strength after 2.5 seconds.
float light_beam::circle_strength(double t) const
{
    return float(std::min(1.0, circle_speed * (t - circle_time)));
}

// At 0.048 per second q is 0.24 five seconds after the cue and reaches 1 after about 21.
float light_beam::logo_opacity(double t) const
{
    return float(std::clamp(logo_speed * (t - logo_time), 0.0, 1.0));
}

// Shares logo_time with the fade: 350 at the cue, 250 two seconds later, 100 from five seconds on.
int light_beam::caption_y(double t) const
{
    return int(std::max(100.0, 350 - 50 * (t - logo_time)));
}

image32* light_beam::render(double t)
{
    const double s = t - start_time;
    const float frame_number = float(light_beam_frames_per_second * s);
    image32& frame = *frame_image;
    tarlo::scene& sc = *scene_;

    const matrix view = active_view(sc, frame_number);
    // The scene-wide switch comes first so that the beam's own setting holds.
    sc.set_visible(true);
    beam_->set_visible(false);
    span_buffer_->set_clear_on_begin_frame(true);
    sc.render(span_buffer_.get(), view, frame_number);
    // The beam's spans are cut against the opaque spans already in the buffer.
    sc.set_visible(false);
    beam_->set_visible(true);
    // Clearing here would throw away the opaque spans just entered.
    span_buffer_->set_clear_on_begin_frame(false);
    sc.render(span_buffer_.get(), view, frame_number);

    palette lights;
    lights.gradient(0, 0, 0, 255, 156, 30, 0, 128);
    lights.gradient(255, 156, 30, 255, 240, 180, 128, 128);
    span_buffer_->set_light_table(lights.entry);
    span_buffer_->set_light_scale(4.0f);
    span_buffer_->render(frame, light_beam_background);
    span_buffer_->apply_lights(frame, sc.near_distance());

    if (scroll_on)
        scroller_->draw(frame, scroller_x(t), 0, 1.0f);

    // flash_on stays set after a flash; the bands end when the progress reaches 1, about 0.83
    // seconds after the cue.
    if (flash_on) {
        const float g = flash_progress(t);
        if (g < 1.0f) {
            fill_flash_strip(0.5 - double(g), s, strip_);
            add_flash_strip(frame, strip_);
        }
    }

    const float h = circle_strength(t);
    // The highlighted circle gets the full h and the other three a fifth of it: at h = 0.5 that is
    // 0.5 against 0.1.
    if (h > 0)
        for (int i = 0; i < 4; ++i)
            circles_[std::size_t(i)]->draw(frame, 0, 0, i == circle_index ? h * 1.0f : h * 0.2f);

    const float q = logo_opacity(t);
    // The caption appears together with the logo, but at full strength from its first frame.
    if (q != 0) {
        logo_->draw(frame, 256 - logo_->width / 2, 128 - logo_->height / 2, q);
        caption_->draw(frame, 40, caption_y(t), 1.0f);
    }
    return &frame;
}

demo_part& light_beam_part()
{
    static light_beam part;
    return part;
}

}  // namespace tarlo
