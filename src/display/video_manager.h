// The video manager: choosing a display mode and presenting frames on it.
//
// `choose_mode` walks a list of sizes (outer loop, first size offered wins)
// and, within a size, the fixed candidate layouts (both tables are the
// back-end contract's, platform/screen_manager.h): first those whose hicolor
// flag matches the preference, then the others, each in table order. The
// `screen` it returns centres each presented image in the mode, converts it
// into the mode's layout straight into the locked buffer and flips; the
// converter is looked up at the first frame and again only when a frame of
// another layout comes.
//
// Ownership: the manager owns its back-end; the caller owns the screens it
// gets, each of which owns its display mode. `video_create` makes the one
// manager of the program, `video_destroy` (for atpreexit) closes and deletes
// it. Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "display/image_converter.h"
#include "platform/screen_manager.h"
#include "resources/image.h"

namespace tarlo {

class screen {
public:
    screen() = default;
    screen(const screen&) = delete;
    screen& operator=(const screen&) = delete;

    // Shows the image centred: at ((mode width - width) / 2,
    // (mode height - height) / 2), truncating toward zero.
    virtual void present(const image& picture) = 0;
    // Writes the image with its top-left corner at (x, y) and shows the
    // buffer. Parts outside the mode are cut off. A buffer that cannot be
    // locked drops the frame. An image without a converter into the mode's
    // layout is fatal "unsupported pixel format!".
    virtual void blit(const image& picture, int x, int y) = 0;
    // Fills every buffer of the mode with black.
    virtual void clear() = 0;
    virtual ~screen() = default;
};

// The one implementation of `screen`: a display mode and the cached converter.
class mode_screen final : public screen {
public:
    explicit mode_screen(std::unique_ptr<display_mode> mode);

    void present(const image& picture) override;
    void blit(const image& picture, int x, int y) override;
    void clear() override;

    display_mode& mode() const { return *mode_; }

private:
    std::unique_ptr<display_mode> mode_;
    pixel_format target_format_;
    const pixel_layout* cached_source_ = nullptr;
    const pixel_layout* cached_target_ = nullptr;
    const image_converter* converter_ = nullptr;
};

class video_manager {
public:
    explicit video_manager(std::unique_ptr<tarlo::screen_manager> back_end);
    video_manager(const video_manager&) = delete;
    video_manager& operator=(const video_manager&) = delete;

    // Stores the 16-bit preference (0 or 1); returns 0.
    virtual int set_hicolor(int flag);
    // The back-end's set_buffers.
    virtual int set_buffers(int count);
    // The back-end's set_scale_filter.
    void set_scale_filter(scale_filter filter) { screen_manager_->set_scale_filter(filter); }
    // choose_mode with this one size.
    virtual std::unique_ptr<screen> open_size(mode_size size);
    // The first size of the list the display offers in any candidate layout,
    // in the preferred layout order; null when none. Nothing is shown yet.
    virtual std::unique_ptr<screen> choose_mode(std::span<const mode_size> sizes);
    // Shows the screen's mode (a screen this manager chose) with its buffers.
    virtual void activate(screen& chosen);
    // Gives the display back.
    virtual void close();
    virtual ~video_manager() = default;

    tarlo::screen_manager& screen_manager() const { return *screen_manager_; }
    int prefer_hicolor() const { return prefer_hicolor_; }

private:
    std::unique_ptr<tarlo::screen_manager> screen_manager_;
    std::int32_t prefer_hicolor_ = 0;
};

// Builds the SDL display back-end for the program's window (a resizable
// window of a whole multiple of the mode's size when `windowed`, else
// full-screen; the mode enlarged to fill either, shape kept) and
// the manager on it; fatal "error constructing screen manager!" when the
// back-end cannot be made. Any earlier manager of video_create is destroyed.
video_manager* video_create(bool windowed);
// The same over a back-end of the caller's (headless runs and tests); fatal
// "error constructing screen manager!" when it is null.
video_manager* video_create(std::unique_ptr<tarlo::screen_manager> back_end);
// Closes and deletes the manager video_create made, then its back-end; does
// nothing when there is none. Meant for atpreexit.
void video_destroy();
// Makes the next frame of video_create's back-end clear every buffer first;
// nothing while there is none.
void video_request_redraw();

}  // namespace tarlo
