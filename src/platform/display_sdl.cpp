#include "platform/display_sdl.h"

#include <SDL.h>

#include <atomic>
#include <cstring>
#include <vector>

#include "platform/sdl_window.h"
#include "shell/fatal.h"
#include "shell/window.h"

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
        SDL_AddEventWatch(&watch_resets, this);
    }
    ~sdl_screen_manager() override;

    std::unique_ptr<display_mode> open(int width, int height, pixel_layout layout) override;
    void activate(display_mode& mode) override;
    void close() override;

    // Per frame, for the active mode.
    int begin(sdl_mode& m);
    std::uint8_t* address() const { return static_cast<std::uint8_t*>(locked_pixels_); }
    std::int32_t pitch() const { return locked_pitch_; }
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
        if (event->type == SDL_RENDER_TARGETS_RESET || event->type == SDL_RENDER_DEVICE_RESET)
            manager->targets_reset_ = true;
        return 1;
    }

    bool create_textures(const sdl_mode& m, int n);
    void destroy_textures();
    void release_chain();
    void show_buffer(SDL_Texture* texture);

    SDL_Window* window_;
    bool windowed_;
    bool closed_ = false;
    SDL_Renderer* renderer_ = nullptr;
    std::vector<SDL_Texture*> textures_;
    std::vector<sdl_mode*> modes_;
    sdl_mode* active_ = nullptr;
    int next_ = 0;
    SDL_Texture* locked_ = nullptr;
    void* locked_pixels_ = nullptr;
    std::int32_t locked_pitch_ = 0;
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
    close();
    SDL_DelEventWatch(&watch_resets, this);
    for (sdl_mode* m : modes_)
        m->detach();
}

void sdl_screen_manager::forget(sdl_mode& m)
{
    if (active_ == &m)
        release_chain();
    std::erase(modes_, &m);
}

std::unique_ptr<display_mode> sdl_screen_manager::open(int width, int height, pixel_layout layout)
{
    if (closed_ || sdl_pixel_format(layout) == 0)
        return nullptr;
    int display = SDL_GetWindowDisplayIndex(window_);
    if (display < 0)
        display = 0;
    const int count = SDL_GetNumDisplayModes(display);
    bool found = false;
    for (int i = 0; i < count && !found; ++i) {
        SDL_DisplayMode m;
        if (SDL_GetDisplayMode(display, i, &m) == 0)
            found = m.w == width && m.h == height && sdl_format_matches(m.format, layout);
    }
    if (!found)
        return nullptr;
    return std::make_unique<sdl_mode>(*this, width, height, layout, buffers());
}

bool sdl_screen_manager::create_textures(const sdl_mode& m, int n)
{
    for (int i = 0; i < n; ++i) {
        SDL_Texture* t = SDL_CreateTexture(renderer_, m.format(), SDL_TEXTUREACCESS_STREAMING, m.width(), m.height());
        if (t == nullptr) {
            destroy_textures();
            return false;
        }
        textures_.push_back(t);
    }
    return true;
}

void sdl_screen_manager::destroy_textures()
{
    for (SDL_Texture* t : textures_)
        SDL_DestroyTexture(t);
    textures_.clear();
    locked_ = nullptr;
}

void sdl_screen_manager::release_chain()
{
    destroy_textures();
    if (renderer_)
        SDL_DestroyRenderer(renderer_);
    renderer_ = nullptr;
    active_ = nullptr;
}

void sdl_screen_manager::activate(display_mode& chosen)
{
    auto& m = static_cast<sdl_mode&>(chosen);
    release_chain();
    bool ok = !closed_;
    if (ok && windowed_) {
        SDL_SetWindowFullscreen(window_, 0);
        SDL_SetWindowSize(window_, m.width(), m.height());
        SDL_SetWindowResizable(window_, SDL_TRUE);
        SDL_SetWindowPosition(window_, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
        SDL_ShowWindow(window_);
    } else if (ok) {
        SDL_ShowWindow(window_);
        ok = SDL_SetWindowFullscreen(window_, SDL_WINDOW_FULLSCREEN_DESKTOP) == 0;
    }
    if (ok) {
        SDL_RaiseWindow(window_);
        renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
        if (renderer_ == nullptr)
            renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
        ok = renderer_ != nullptr && SDL_RenderSetLogicalSize(renderer_, m.width(), m.height()) == 0;
    }
    if (ok)
        ok = create_buffer_chain(m.requested(), [&](int n) { return create_textures(m, n); }) > 0;
    if (!ok) {
        release_chain();
        fatal("failed to initialize mode!");
    }
    active_ = &m;
    next_ = 0;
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
    if (window_) {
        SDL_SetWindowFullscreen(window_, 0);
        SDL_HideWindow(window_);
    }
}

int sdl_screen_manager::begin(sdl_mode& m)
{
    if (active_ != &m)
        return 1;
    if (device_reset_.exchange(false)) {
        // The textures went with the device: make the chain again.
        const int n = int(textures_.size());
        destroy_textures();
        if (!create_textures(m, n)) {
            device_reset_ = true;
            return 1;
        }
    }
    if (targets_reset_.exchange(false))
        redraw_needed = 1;
    if (redraw_needed && clear(m))
        redraw_needed = 0;
    SDL_Texture* t = textures_[std::size_t(next_)];
    void* pixels = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(t, nullptr, &pixels, &pitch) != 0)
        return 1;
    locked_ = t;
    locked_pixels_ = pixels;
    locked_pitch_ = pitch;
    return 0;
}

void sdl_screen_manager::show_buffer(SDL_Texture* texture)
{
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);  // the borders around the logical size
    if (texture)
        SDL_RenderCopy(renderer_, texture, nullptr, nullptr);
    SDL_RenderPresent(renderer_);
}

void sdl_screen_manager::end(sdl_mode& m)
{
    if (active_ != &m || locked_ == nullptr)
        return;
    SDL_UnlockTexture(locked_);
    show_buffer(locked_);
    locked_ = nullptr;
    next_ = (next_ + 1) % int(textures_.size());
}

bool sdl_screen_manager::clear(sdl_mode& m)
{
    if (active_ != &m)
        return false;
    bool ok = true;
    for (SDL_Texture* t : textures_) {
        void* pixels = nullptr;
        int pitch = 0;
        if (SDL_LockTexture(t, nullptr, &pixels, &pitch) != 0) {
            ok = false;
            continue;
        }
        std::memset(pixels, 0, std::size_t(pitch) * std::size_t(m.height()));
        SDL_UnlockTexture(t);
    }
    show_buffer(nullptr);
    return ok;
}

}  // namespace

std::uint32_t sdl_pixel_format(const pixel_layout& layout)
{
    for (const layout_format& f : layout_formats)
        if (layouts_equal(f.layout, &layout))
            return f.format;
    return 0;
}

bool sdl_format_matches(std::uint32_t sdl_format, const pixel_layout& layout)
{
    int bits = 0;
    Uint32 r = 0, g = 0, b = 0, a = 0;
    if (SDL_PixelFormatEnumToMasks(sdl_format, &bits, &r, &g, &b, &a) != SDL_TRUE)
        return false;
    return int(SDL_BYTESPERPIXEL(sdl_format)) * 8 == layout.bits_per_pixel &&
           r == channel_mask(layout.red_size, layout.red_shift) &&
           g == channel_mask(layout.green_size, layout.green_shift) &&
           b == channel_mask(layout.blue_size, layout.blue_shift);
}

bool sdl_convert_pixels(int width, int height, const pixel_layout& source_layout, const void* source,
                        int source_pitch, const pixel_layout& target_layout, void* target, int target_pitch)
{
    const std::uint32_t from = sdl_pixel_format(source_layout), to = sdl_pixel_format(target_layout);
    return from != 0 && to != 0 &&
           SDL_ConvertPixels(width, height, from, source, source_pitch, to, target, target_pitch) == 0;
}

std::unique_ptr<screen_manager> make_sdl_screen_manager(bool windowed)
{
    SDL_Window* window = sdl_window();
    if (window == nullptr)
        return nullptr;
    return std::make_unique<sdl_screen_manager>(window, windowed);
}

}  // namespace tarlo::platform
