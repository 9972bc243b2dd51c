/*
 * Turns each presented 32-bit buffer into RGBA bytes and hands them to the page's drawing
 * function. The headless screen manager calls an observer with each buffer; the observer converts
 * it into a scratch vector kept between flips, draws it, then passes the original buffer on to
 * `also`.
 */
#include "platform/web/display_web.h"

#include <emscripten.h>

#include <cstdint>
#include <vector>

#include "platform/display_sdl.h"

// The page gets a view into the WebAssembly heap, not a copy, so it must use the pixels before
// returning: the next flip overwrites them.
EM_JS(void, tarlo_web_draw, (const std::uint8_t* rgba, int width, int height), {
    if (typeof Module.tarloDraw === "function")
        Module.tarloDraw(HEAPU8.subarray(rgba, rgba + width * height * 4), width, height);
});

namespace tarlo::platform {

namespace {

// The canvas wants bytes R, G, B, A; the 32-bit layout's pixels are
// 0x00RRGGBB words, little-endian in memory.
void draw(const presented_buffer& buffer, std::vector<std::uint8_t>& rgba)
{
    rgba.resize(std::size_t(buffer.width) * std::size_t(buffer.height) * 4);
    std::uint8_t* out = rgba.data();
    for (int y = 0; y < buffer.height; ++y) {
        // Rows are found by `pitch`, in bytes, which may exceed width * 4; the output is packed
        // without gaps.
        const std::uint8_t* in = buffer.pixels + std::ptrdiff_t(y) * buffer.pitch;
        for (int x = 0; x < buffer.width; ++x, in += 4, out += 4) {
            // 0x00FF8000 lies in memory as 00 80 FF 00 and leaves as FF 80 00 FF: the unused
            // fourth byte becomes opaque alpha.
            out[0] = in[2];
            out[1] = in[1];
            out[2] = in[0];
            out[3] = 255;
        }
    }
    tarlo_web_draw(rgba.data(), buffer.width, buffer.height);
}

}  // namespace

std::unique_ptr<headless_screen_manager> make_canvas_screen_manager(
    std::function<void(const presented_buffer&)> also)
{
    std::vector<headless_mode> modes;
    for (const mode_size& size : fullscreen_size_list)
        modes.push_back({size.width, size.height, xrgb32_layout});
    auto manager = std::make_unique<headless_screen_manager>(std::move(modes));
    manager->set_observer([rgba = std::vector<std::uint8_t>(), also = std::move(also)](
                              const presented_buffer& buffer) mutable {
        draw(buffer, rgba);
        if (also)
            also(buffer);
    });
    return manager;
}

// The shell's default display is the page's canvas here.
std::unique_ptr<screen_manager> make_sdl_screen_manager(bool)
{
    return make_canvas_screen_manager();
}

}  // namespace tarlo::platform
