/*
 * Lets the caller draw into a ring of ordinary memory buffers and presents each finished one
 * through an SDL renderer. A mode is a thin handle: open checks that the renderer can take its
 * layout, activate allocates the ring and places the window, and then begin, address and end run
 * once per frame. On end the buffer is converted to XRGB if it has another layout, scaled to the
 * output size into one streaming texture, and shown. The manager owns the renderer, texture and
 * buffers, while modes forward to it until one side is destroyed.
 */
#include "platform/display_sdl.h"

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <vector>

#include "core/scaler.h"
#include "platform/sdl_window.h"
#include "core/fatal.h"

namespace tarlo::platform {

namespace {

struct layout_format {
    const pixel_layout* layout;
    std::uint32_t format;
};

// Our RGB24 is B, G, R in memory, which SDL calls BGR24; XRGB1555 is RGB555.
const layout_format layout_formats[] = {
    {&xrgb32_layout, SDL_PIXELFORMAT_RGB888},   {&xbgr32_layout, SDL_PIXELFORMAT_BGR888},
    {&rgbx32_layout, SDL_PIXELFORMAT_RGBX8888}, {&bgrx32_layout, SDL_PIXELFORMAT_BGRX8888},
    {&rgb24_layout, SDL_PIXELFORMAT_BGR24},     {&rgb565_layout, SDL_PIXELFORMAT_RGB565},
    {&xrgb1555_layout, SDL_PIXELFORMAT_RGB555},
};

class sdl_mode;

class sdl_screen_manager final : public screen_manager {
public:
    sdl_screen_manager(SDL_Window* window, bool windowed) : window_(window), windowed_(windowed)
    {
        // Both registrations hand out a raw pointer to this manager, so the destructor has to
        // withdraw them.
        SDL_AddEventWatch(&watch_resets, this);
        set_fullscreen_toggle(&toggle, this);
    }
    ~sdl_screen_manager() override;

    std::unique_ptr<display_mode> open(int width, int height, pixel_layout layout) override;
    void activate(display_mode& mode) override;
    void close() override;
    void set_scale_filter(scale_filter filter) override { filter_ = filter; }

    // Per frame, for the active mode.
    int begin(sdl_mode& m);
    std::uint8_t* address() const { return locked_; }
    std::int32_t pitch() const { return pitch_; }
    void end(sdl_mode& m);
    bool clear(sdl_mode& m);
    // Modes keep a link to their manager; whichever goes first cuts it.
    void adopt(sdl_mode& m) { modes_.push_back(&m); }
    void forget(sdl_mode& m);

private:
    // May run on any thread that pushes events: only notes what happened.
    static int SDLCALL watch_resets(void* self, SDL_Event* event)
    {
        auto* manager = static_cast<sdl_screen_manager*>(self);
        if (event->type == SDL_RENDER_DEVICE_RESET)
            manager->device_reset_ = true;
        // A device reset sets both flags, since the texture is lost and the picture has to be
        // redrawn as well. Handling waits for begin, which runs on the drawing side.
        if (event->type == SDL_RENDER_TARGETS_RESET || event->type == SDL_RENDER_DEVICE_RESET)
            manager->targets_reset_ = true;
        // SDL ignores the result of an event watch, so this does not filter anything.
        return 1;
    }
    static void toggle(void* self) { static_cast<sdl_screen_manager*>(self)->toggle_fullscreen(); }

    bool ensure_renderer();
    bool can_stream(const pixel_layout& layout, int width, int height);
    void place_window();
    void toggle_fullscreen();
    void release_chain();
    void destroy_texture();
    // Scales the picture (null: black) to the renderer's output and shows it.
    void show_picture(const std::uint32_t* pixels, int width, int height, std::ptrdiff_t pitch);
    void show_buffer(const sdl_mode& m, const std::uint8_t* pixels);

    SDL_Window* window_;
    bool windowed_;
    bool closed_ = false;
    scale_filter filter_ = scale_filter::sharp;
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* texture_ = nullptr;  // the renderer's output size, XRGB
    int texture_w_ = 0, texture_h_ = 0;
    picture_scaler scaler_;
    std::vector<std::vector<std::uint8_t>> buffers_;
    std::vector<std::uint32_t> converted_;  // the buffer as XRGB, for the other layouts
    std::int32_t pitch_ = 0;
    std::vector<sdl_mode*> modes_;
    sdl_mode* active_ = nullptr;
    int next_ = 0;
    std::uint8_t* locked_ = nullptr;
    std::atomic<bool> device_reset_{false};
    std::atomic<bool> targets_reset_{false};
};

class sdl_mode final : public display_mode {
public:
    sdl_mode(sdl_screen_manager& owner, int width, int height, const pixel_layout& layout, int requested)
        : display_mode(width, height, layout), owner_(&owner), requested_(requested)
    {
        owner.adopt(*this);
    }
    ~sdl_mode() override
    {
        if (owner_)
            owner_->forget(*this);
    }

    // A mode whose manager is gone drops every frame.
    int begin() override { return owner_ ? owner_->begin(*this) : 1; }
    std::uint8_t* address() override { return owner_ ? owner_->address() : nullptr; }
    std::int32_t pitch() override { return owner_ ? owner_->pitch() : 0; }
    void end() override
    {
        if (owner_)
            owner_->end(*this);
    }
    bool clear() override { return owner_ && owner_->clear(*this); }

    int requested() const { return requested_; }
    std::uint32_t format() const { return sdl_pixel_format(layout()); }
    void detach() { owner_ = nullptr; }

private:
    sdl_screen_manager* owner_;
    int requested_;
};

sdl_screen_manager::~sdl_screen_manager()
{
    // Closing first releases the renderer while the window link is still in use. Detaching the
    // modes last leaves those that outlive the manager with a null owner, so their own destructors
    // do not call forget.
    close();
    set_fullscreen_toggle(nullptr, nullptr);
    SDL_DelEventWatch(&watch_resets, this);
    for (sdl_mode* m : modes_)
        m->detach();
}

void sdl_screen_manager::forget(sdl_mode& m)
{
    // Losing the active mode also frees its buffers and resets active_ and locked_, so nothing
    // refers to the dying object.
    if (active_ == &m)
        release_chain();
    std::erase(modes_, &m);
}

// Made while the window is still hidden: a renderer may have to recreate the
// window, and a window replaced after it is shown loses the keys pressed in
// between.
bool sdl_screen_manager::ensure_renderer()
{
    // An existing renderer is kept. Otherwise an accelerated one synchronised to the display is
    // tried first, with software rendering as the fallback; if both fail the caller gets false.
    if (renderer_ == nullptr)
        renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
    if (renderer_ == nullptr)
        renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
    return renderer_ != nullptr;
}

// A layout the renderer takes in its own textures, at a size it can stream.
// Every picture reaches the screen scaled as XRGB, so that is the texture tried.
bool sdl_screen_manager::can_stream(const pixel_layout& layout, int width, int height)
{
    SDL_RendererInfo info;
    if (SDL_GetRendererInfo(renderer_, &info) != 0)
        return false;
    bool streamed = false;
    // One matching format is enough, and the loop stops there. The renderer must already exist,
    // which open ensures by calling ensure_renderer first.
    for (Uint32 i = 0; i < info.num_texture_formats && !streamed; ++i)
        streamed = sdl_format_matches(info.texture_formats[i], layout);
    if (!streamed)
        return false;
    SDL_Texture* t = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING, width, height);
    if (t == nullptr)
        return false;
    SDL_DestroyTexture(t);
    return true;
}

// The monitor's own mode is never changed, so any size the renderer can
// stream is one the display can show, scaled.
std::unique_ptr<display_mode> sdl_screen_manager::open(int width, int height, pixel_layout layout)
{
    // The tests run left to right and stop at the first failure, so a closed manager or an unknown
    // layout never creates a renderer.
    if (closed_ || width <= 0 || height <= 0 || sdl_pixel_format(layout) == 0 || !ensure_renderer() ||
        !can_stream(layout, width, height))
        return nullptr;
    return std::make_unique<sdl_mode>(*this, width, height, layout, buffers());
}

void sdl_screen_manager::place_window()
{
    // SDL returns a negative index on error; the first display is used then.
    int display = SDL_GetWindowDisplayIndex(window_);
    if (display < 0)
        display = 0;
    SDL_Rect bounds{0, 0, 0, 0};
    if (windowed_) {
        // Full-screen is left before sizing, so that the size and position below apply to an
        // ordinary window.
        SDL_SetWindowFullscreen(window_, 0);
        // The usable area leaves out space reserved by the desktop, such as a task bar. If it
        // cannot be had, the whole display area is used.
        if (SDL_GetDisplayUsableBounds(display, &bounds) != 0 || bounds.w <= 0)
            SDL_GetDisplayBounds(display, &bounds);
        // active_ is read without a test: activate sets it before calling here, and
        // toggle_fullscreen returns early when it is null.
        const int w = active_->width(), h = active_->height();
        const int k = window_whole_factor(w, h, bounds.w, bounds.h);
        SDL_SetWindowResizable(window_, SDL_TRUE);
        SDL_SetWindowSize(window_, w * k, h * k);
        // Centres the enlarged window. A 512 by 256 mode with k = 3 is 1536 by 768; in an area of
        // 1920 by 1080 its offsets are 192 and 156.
        SDL_SetWindowPosition(window_, bounds.x + (bounds.w - w * k) / 2, bounds.y + (bounds.h - h * k) / 2);
        SDL_ShowWindow(window_);
        SDL_ShowCursor(SDL_ENABLE);
    } else {
        // Without a window manager nobody else would give the window the
        // display's place and size.
        SDL_GetDisplayBounds(display, &bounds);
        SDL_SetWindowResizable(window_, SDL_FALSE);
        SDL_SetWindowPosition(window_, bounds.x, bounds.y);
        // The bounds stay zero if the query failed, and the window then keeps its present size.
        if (bounds.w > 0 && bounds.h > 0)
            SDL_SetWindowSize(window_, bounds.w, bounds.h);
        SDL_ShowWindow(window_);
        SDL_SetWindowFullscreen(window_, SDL_WINDOW_FULLSCREEN_DESKTOP);
        SDL_ShowCursor(SDL_DISABLE);
    }
    SDL_RaiseWindow(window_);
}

void sdl_screen_manager::toggle_fullscreen()
{
    if (closed_ || active_ == nullptr)
        return;
    windowed_ = !windowed_;
    place_window();
    // The next begin sees this request and blacks out the buffers and the screen at the new size.
    request_redraw();
}

void sdl_screen_manager::destroy_texture()
{
    if (texture_)
        SDL_DestroyTexture(texture_);
    texture_ = nullptr;
    // Zero sizes go with the null pointer, so show_picture creates a new texture at its next call.
    texture_w_ = texture_h_ = 0;
}

void sdl_screen_manager::release_chain()
{
    buffers_.clear();
    // An empty converted_ is also the sign show_buffer uses for a layout that needs no conversion,
    // so it must not survive into the next mode.
    converted_.clear();
    locked_ = nullptr;
    active_ = nullptr;
}

void sdl_screen_manager::activate(display_mode& chosen)
{
    auto& m = static_cast<sdl_mode&>(chosen);
    release_chain();
    bool ok = !closed_ && ensure_renderer();
    if (ok) {
        const int bytes = m.layout().bits_per_pixel / 8;
        // Rounds the row up to a multiple of four bytes: a width of 5 at 3 bytes is 15, plus 3 is
        // 18, and masking the low two bits gives 16. Four-byte layouts are unaffected.
        pitch_ = (m.width() * bytes + 3) & ~3;
        const std::size_t size = std::size_t(pitch_) * std::size_t(m.height());
        ok = create_buffer_chain(m.requested(), [&](int n) {
                 buffers_.assign(std::size_t(n), std::vector<std::uint8_t>(size, 0));
                 return true;
             }) > 0;
        // The extra picture exists just for layouts that differ from XRGB; XRGB buffers go
        // straight to the scaler.
        if (!layouts_equal(&m.layout(), &xrgb32_layout))
            converted_.assign(std::size_t(m.width()) * std::size_t(m.height()), 0);
    }
    if (!ok) {
        release_chain();
        fatal("failed to initialize mode!");
    }
    // Must be set before place_window, which reads the mode's size, and before clear, which
    // refuses any mode but the active one.
    active_ = &m;
    next_ = 0;
    SDL_DisableScreenSaver();
    place_window();
    device_reset_ = false;
    targets_reset_ = false;
    clear(m);
}

void sdl_screen_manager::close()
{
    if (closed_)
        return;
    closed_ = true;
    release_chain();
    // The texture belongs to the renderer and has to go first, because destroying a renderer also
    // frees its textures and would leave texture_ dangling.
    destroy_texture();
    if (renderer_)
        SDL_DestroyRenderer(renderer_);
    renderer_ = nullptr;
    // The monitor's mode was never changed, so there is nothing to restore
    // by leaving full-screen first (which waits on the window manager).
    if (window_)
        SDL_HideWindow(window_);
    SDL_EnableScreenSaver();
}

int sdl_screen_manager::begin(sdl_mode& m)
{
    // A result of 1 tells the caller to drop the frame. This happens for a mode that was replaced
    // by another activate, or after close.
    if (active_ != &m || buffers_.empty())
        return 1;
    // exchange reads and clears the flag in one step, so a reset noted by another thread at the
    // same moment is kept for the next frame.
    if (device_reset_.exchange(false))
        destroy_texture();  // it went with the device; the next frame makes it again
    if (targets_reset_.exchange(false))
        request_redraw();
    // The request is marked done when clear succeeds. This comes before the buffer is handed out,
    // so the wipe cannot erase new drawing.
    if (redraw_requested() && clear(m))
        redraw_done();
    // A set locked_ marks a frame in progress; end does nothing without it.
    locked_ = buffers_[std::size_t(next_)].data();
    return 0;
}

void sdl_screen_manager::show_picture(const std::uint32_t* pixels, int width, int height, std::ptrdiff_t pitch)
{
    int w = 0, h = 0;
    // A failed query or an empty output skips the picture. The buffer ring still advances in end,
    // so one lost frame does not stop the show.
    if (SDL_GetRendererOutputSize(renderer_, &w, &h) != 0 || w <= 0 || h <= 0)
        return;
    // The output size follows the window, the display and its pixel density.
    if (texture_ == nullptr || w != texture_w_ || h != texture_h_) {
        destroy_texture();
        texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING, w, h);
        if (texture_ == nullptr)
            return;
        texture_w_ = w;
        texture_h_ = h;
    }
    void* target = nullptr;
    int target_pitch = 0;
    // Locked texture memory does not promise to hold the previous picture, so the whole output is
    // written each time. SDL chooses the row pitch, which can be larger than w * 4, and it is
    // passed on to the scaler.
    if (SDL_LockTexture(texture_, nullptr, &target, &target_pitch) != 0)
        return;
    scaler_.scale(pixels, width, height, pitch, static_cast<std::uint32_t*>(target), w, h, target_pitch, filter_);
    SDL_UnlockTexture(texture_);
    SDL_RenderCopy(renderer_, texture_, nullptr, nullptr);
    SDL_RenderPresent(renderer_);
}

void sdl_screen_manager::show_buffer(const sdl_mode& m, const std::uint8_t* pixels)
{
    // Without a conversion buffer the pixels are already XRGB and are read in place with the
    // ring's own pitch.
    if (converted_.empty()) {
        show_picture(reinterpret_cast<const std::uint32_t*>(pixels), m.width(), m.height(), pitch_);
        return;
    }
    if (SDL_ConvertPixels(m.width(), m.height(), m.format(), pixels, pitch_, SDL_PIXELFORMAT_RGB888,
                          converted_.data(), m.width() * 4) != 0)
        return;
    // The converted picture is packed without row padding, so its pitch is the width times four
    // and not pitch_.
    show_picture(converted_.data(), m.width(), m.height(), std::ptrdiff_t(m.width()) * 4);
}

void sdl_screen_manager::end(sdl_mode& m)
{
    // Ignores an end with no successful begin before it, and an end from a mode that is no longer
    // active.
    if (active_ != &m || locked_ == nullptr)
        return;
    show_buffer(m, locked_);
    locked_ = nullptr;
    // Wraps around the ring: three buffers are used as 0, 1, 2, 0. The modulus is not zero, as
    // begin refuses an empty ring.
    next_ = (next_ + 1) % int(buffers_.size());
}

bool sdl_screen_manager::clear(sdl_mode& m)
{
    if (active_ != &m)
        return false;
    for (auto& b : buffers_)
        std::fill(b.begin(), b.end(), std::uint8_t(0));
    // Null pixels present black at once, so the old picture does not stay up until the next end.
    show_picture(nullptr, 0, 0, 0);
    return true;
}

}  // namespace

std::uint32_t sdl_pixel_format(const pixel_layout& layout)
{
    for (const layout_format& f : layout_formats)
        if (layouts_equal(f.layout, &layout))
            return f.format;
    // Zero equals SDL_PIXELFORMAT_UNKNOWN, and callers treat it as an unsupported layout.
    return 0;
}

bool sdl_format_matches(std::uint32_t sdl_format, const pixel_layout& layout)
{
    int bits = 0;
    Uint32 r = 0, g = 0, b = 0, a = 0;
    if (SDL_PixelFormatEnumToMasks(sdl_format, &bits, &r, &g, &b, &a) != SDL_TRUE)
        return false;
    // Compares storage size and not colour depth: RGB555 has 15 colour bits but takes 2 bytes,
    // giving 16. The alpha mask is left out, so ARGB8888 matches the same layout as RGB888, whose
    // top byte is unused.
    return int(SDL_BYTESPERPIXEL(sdl_format)) * 8 == layout.bits_per_pixel &&
           r == channel_mask(layout.red_size, layout.red_shift) &&
           g == channel_mask(layout.green_size, layout.green_shift) &&
           b == channel_mask(layout.blue_size, layout.blue_shift);
}

bool sdl_convert_pixels(int width, int height, const pixel_layout& source_layout, const void* source,
                        int source_pitch, const pixel_layout& target_layout, void* target, int target_pitch)
{
    const std::uint32_t from = sdl_pixel_format(source_layout), to = sdl_pixel_format(target_layout);
    // Both layouts must be known before SDL is called; an unknown one gives false and leaves the
    // target untouched.
    return from != 0 && to != 0 &&
           SDL_ConvertPixels(width, height, from, source, source_pitch, to, target, target_pitch) == 0;
}

std::unique_ptr<screen_manager> make_sdl_screen_manager(bool windowed)
{
    SDL_Window* window = sdl_window();
    // Without a window there is nothing to present to, so the caller receives null and must test
    // for it.
    if (window == nullptr)
        return nullptr;
    return std::make_unique<sdl_screen_manager>(window, windowed);
}

}  // namespace tarlo::platform
