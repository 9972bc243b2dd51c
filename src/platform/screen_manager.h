// The display back-end interface: modes, their buffer chains and the flip.
//
// A `screen_manager` checks which modes the display offers (`open`, which
// changes nothing on screen), shows one of them (`activate`, which creates a
// chain of up to three buffers and clears them) and gives the display back
// (`close`, once). A `display_mode` is one opened mode: per frame `begin`
// makes the next buffer writable (0 on success; any other value means the
// frame must be dropped and `end` not called), `address` and `pitch` describe
// it until `end`, which shows it (the flip). `clear` fills every buffer with
// black and reports whether that worked. `request_redraw` (a repaint of the
// window, lost buffers) makes the next `begin` clear all buffers first. Main
// thread only.
//
// Back-ends: platform/display_sdl.h (the real display),
// platform/display_headless.h (memory only, for tests and capture) and
// platform/web/display_web.h (a browser page). The video manager
// (display/video_manager.h) chooses their modes from the size lists and
// candidate layouts below, which the memory back-ends offer, and presents
// frames on them.
#pragma once

#include <cstdint>
#include <memory>

#include "core/scaler.h"
#include "platform/pixel_layout.h"

namespace tarlo {

struct mode_size {
    std::int32_t width;
    std::int32_t height;
};

// The shell's size lists, in the order the video manager tries them.
inline constexpr mode_size fullscreen_size_list[] = {{512, 384}, {640, 480}, {800, 600}, {1024, 768}};
inline constexpr mode_size window_size_list[] = {{640, 480}, {800, 600}, {1024, 768}};

struct mode_candidate {
    const pixel_layout* layout;
    std::int32_t hicolor;  // 1 for the 16-bit layouts
};

// The layouts the video manager asks for within a size, in table order.
inline constexpr mode_candidate mode_candidates[] = {
    {&rgb24_layout, 0},  {&xrgb32_layout, 0}, {&xbgr32_layout, 0},   {&rgbx32_layout, 0},
    {&bgrx32_layout, 0}, {&rgb565_layout, 1}, {&xrgb1555_layout, 1},
};

class display_mode {
public:
    display_mode(int width, int height, const pixel_layout& layout) : width_(width), height_(height), layout_(layout) {}
    display_mode(const display_mode&) = delete;
    display_mode& operator=(const display_mode&) = delete;

    virtual int begin() = 0;
    virtual std::uint8_t* address() = 0;
    virtual std::int32_t pitch() = 0;
    virtual void end() = 0;
    virtual bool clear() = 0;
    virtual ~display_mode() = default;

    int width() const { return width_; }
    int height() const { return height_; }
    const pixel_layout& layout() const { return layout_; }

private:
    int width_;
    int height_;
    pixel_layout layout_;
};

class screen_manager {
public:
    static constexpr int default_buffers = 3;
    static constexpr int max_buffers = 3;

    screen_manager() = default;
    screen_manager(const screen_manager&) = delete;
    screen_manager& operator=(const screen_manager&) = delete;

    // Stores the number of buffers later modes ask for and returns 0; for
    // n < 1 keeps the old number and returns 3. More than three are asked
    // for as three.
    virtual int set_buffers(int n);
    // A mode of this size and layout when the display offers one, else null.
    virtual std::unique_ptr<display_mode> open(int width, int height, pixel_layout layout) = 0;
    // Shows the mode (opened by this manager) and creates its buffers; fatal
    // "failed to initialize mode!" when not even one buffer can be made. Then
    // clears every buffer.
    virtual void activate(display_mode& mode) = 0;
    // Gives the display back; later calls do nothing.
    virtual void close() = 0;
    // How a display that enlarges the modes scales them; others ignore it.
    virtual void set_scale_filter(scale_filter filter) {}
    virtual ~screen_manager() = default;

    int buffers() const { return buffers_; }

    void request_redraw() { redraw_requested_ = true; }
    bool redraw_requested() const { return redraw_requested_; }

protected:
    // A request stays until a clear worked.
    void redraw_done() { redraw_requested_ = false; }

    int buffers_ = default_buffers;

private:
    bool redraw_requested_ = false;
};

// The chain size rule every back-end shares: tries `requested` buffers
// (at most three), then one fewer each time `try_create` fails, down to one.
// `try_create(n)` must leave nothing behind when it fails. Returns the number
// created, 0 when even one failed.
template <class F>
int create_buffer_chain(int requested, F&& try_create)
{
    int n = requested < screen_manager::max_buffers ? requested : screen_manager::max_buffers;
    for (; n >= 1; --n)
        if (try_create(n))
            return n;
    return 0;
}

}  // namespace tarlo
