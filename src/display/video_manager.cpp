/*
 * Opens a display mode through a back-end and converts pictures straight into its buffer.
 * choose_mode asks the back-end for one size and layout after another and wraps the first mode it
 * gets in a mode_screen. Each frame then runs from present to blit, which brackets its writing
 * with begin and end. One manager for the whole program sits in a file-level pointer that
 * video_create replaces and video_destroy empties.
 */
#include "display/video_manager.h"

#include <algorithm>
#include <new>
#include <utility>

#include "platform/display_sdl.h"
#include "core/fatal.h"

namespace tarlo {

// target_format_ reads the layout through mode_, not through the parameter, which is already moved
// from. This relies on mode_ being declared before target_format_ in the class.
mode_screen::mode_screen(std::unique_ptr<display_mode> mode)
    : mode_(std::move(mode)), target_format_{mode_->layout().bits_per_pixel, 0, &mode_->layout()}
{
}

void mode_screen::present(const image& picture)
{
    // A 320x200 picture in a 640x480 mode lands at (160, 140); one larger than the mode gets
    // negative coordinates, which blit crops.
    blit(picture, (mode_->width() - picture.width) / 2, (mode_->height() - picture.height) / 2);
}

void mode_screen::blit(const image& picture, int x, int y)
{
    display_mode& m = *mode_;
    if (m.begin() != 0)
        return;  // the buffer is lost or busy: drop this frame, try the next

    if (!layouts_equal(picture.format->layout, cached_source_) || !layouts_equal(&m.layout(), cached_target_)) {
        cached_source_ = picture.format->layout;
        cached_target_ = &m.layout();
        converter_ = find_converter(cached_source_, cached_target_);
        if (converter_ == nullptr)
            fatal("unsupported pixel format!");
    }

    // Only the part of the picture inside the mode is written; the shell's
    // frames always fit, so this is the whole picture there.
    const int left = std::max(x, 0), top = std::max(y, 0);
    // A picture 400 wide at x = -40 in a mode 320 wide gives left = 0 and right = min(360, 320) =
    // 320.
    const int right = std::min(x + picture.width, m.width()), bottom = std::min(y + picture.height, m.height());
    if (left < right && top < bottom) {
        const int target_bytes = m.layout().bits_per_pixel / 8;
        std::uint8_t* at = m.address() + std::ptrdiff_t(left) * target_bytes + std::ptrdiff_t(top) * m.pitch();
        image_view target(right - left, bottom - top, &target_format_, at, m.pitch());
        if (right - left == picture.width && bottom - top == picture.height) {
            converter_->convert(picture, target);
        } else {
            const int source_bytes = picture.format->bits_per_pixel / 8;
            // Skips the cut-off pixels: with x = -40 and left = 0, reading starts 40 pixels into
            // the row. The view keeps the picture's own row length, so each step still reaches the
            // next full row.
            std::uint8_t* from = picture.row(top - y) + std::ptrdiff_t(left - x) * source_bytes;
            image_view visible(right - left, bottom - top, picture.format, from, picture.bytes_per_row);
            converter_->convert(visible, target);
        }
    }
    // Also reached when nothing of the picture was visible, because a successful begin must be
    // paired with end.
    m.end();
}

void mode_screen::clear() { mode_->clear(); }

video_manager::video_manager(std::unique_ptr<tarlo::screen_manager> back_end) : screen_manager_(std::move(back_end)) {}

int video_manager::set_hicolor(int flag)
{
    prefer_hicolor_ = flag;
    return 0;
}

int video_manager::set_buffers(int count) { return screen_manager_->set_buffers(count); }

std::unique_ptr<screen> video_manager::open_size(mode_size size) { return choose_mode(std::span(&size, 1)); }

std::unique_ptr<screen> video_manager::choose_mode(std::span<const mode_size> sizes)
{
    for (const mode_size& size : sizes) {
        // Both passes finish before the next size is tried, so an unpreferred layout at the first
        // size beats a preferred one at the second.
        for (bool preferred : {true, false}) {
            for (const mode_candidate& c : mode_candidates) {
                if ((c.hicolor == prefer_hicolor_) != preferred)
                    continue;
                if (auto mode = screen_manager_->open(size.width, size.height, *c.layout))
                    return std::make_unique<mode_screen>(std::move(mode));
            }
        }
    }
    return nullptr;
}

// The cast is unchecked: `chosen` must be a mode_screen, the only kind choose_mode creates.
void video_manager::activate(screen& chosen) { screen_manager_->activate(static_cast<mode_screen&>(chosen).mode()); }

void video_manager::close() { screen_manager_->close(); }

namespace {

std::unique_ptr<video_manager> the_video_manager;

}  // namespace

video_manager* video_create(std::unique_ptr<tarlo::screen_manager> back_end)
{
    if (!back_end)
        fatal("error constructing screen manager!");
    // Closes the earlier manager first; the reset below would delete it without calling close.
    video_destroy();
    the_video_manager.reset(new (std::nothrow) video_manager(std::move(back_end)));
    if (!the_video_manager)
        fatal("error constructing video manager!");
    return the_video_manager.get();
}

video_manager* video_create(bool windowed) { return video_create(platform::make_sdl_screen_manager(windowed)); }

void video_request_redraw()
{
    if (the_video_manager)
        the_video_manager->screen_manager().request_redraw();
}

void video_destroy()
{
    if (!the_video_manager)
        return;
    // close needs the back-end, which reset deletes along with the manager.
    the_video_manager->close();
    the_video_manager.reset();
}

}  // namespace tarlo
