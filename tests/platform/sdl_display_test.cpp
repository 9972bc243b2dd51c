// The SDL display back-end on a real X server. The test re-runs itself under
// `xvfb-run` with a 1024x768 24-bit screen; the child does the actual work.
#include "platform/display_sdl.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/wait.h>
#include <vector>

#include "display/video_manager.h"
#include "platform/sdl_window.h"
#include "platform/window.h"
#include "shell/message_pump.h"

namespace tarlo {
namespace {

bool in_xvfb_child() { return std::getenv("TARLO_XVFB_CHILD") != nullptr; }

// Runs this test in a child under xvfb-run; returns its output and exit code.
std::pair<std::string, int> run_under_xvfb(const std::string& filter)
{
    char self[4096] = {};
    if (::readlink("/proc/self/exe", self, sizeof self - 1) <= 0)
        return {"cannot find the test program", -1};
    // The X, GL and D-Bus client libraries keep allocations until the process
    // ends, which a leak-checking build would report as the child's failure.
    const std::string command =
        "xvfb-run -a -s \"-screen 0 1024x768x24\" env TARLO_XVFB_CHILD=1 SDL_VIDEODRIVER=x11 ASAN_OPTIONS=detect_leaks=0 '" +
        std::string(self) + "' --gtest_filter=" + filter + " 2>&1";
    std::FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe)
        return {"popen failed", -1};
    std::string out;
    std::array<char, 512> chunk;
    while (std::size_t n = std::fread(chunk.data(), 1, chunk.size(), pipe))
        out.append(chunk.data(), n);
    const int status = ::pclose(pipe);
    return {out, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

TEST(sdl_display, formats_of_the_layouts)
{
    const pixel_layout* layouts[] = {&xrgb32_layout, &xbgr32_layout, &rgbx32_layout,  &bgrx32_layout,
                                     &rgb24_layout,  &rgb565_layout, &xrgb1555_layout};
    for (const pixel_layout* l : layouts) {
        const std::uint32_t f = platform::sdl_pixel_format(*l);
        ASSERT_NE(f, 0u);
        for (const pixel_layout* other : layouts)
            EXPECT_EQ(platform::sdl_format_matches(f, *other), other == l)
                << int(l->bits_per_pixel) << "/" << int(l->red_shift) << " vs " << int(other->bits_per_pixel) << "/"
                << int(other->red_shift);
    }
    const pixel_layout odd{32, 8, 16, 8, 8, 8, 1};
    EXPECT_EQ(platform::sdl_pixel_format(odd), 0u);
}

// SDL's own conversion is an outside reference for every converter variant.
TEST(sdl_display, converters_agree_with_sdl)
{
    const int w = 67, h = 5;  // odd sizes reach every block tail
    std::vector<std::uint32_t> frame(std::size_t(w * h));
    std::uint32_t seed = 12345;
    for (auto& p : frame)
        p = seed = seed * 1664525u + 1013904223u;
    image32 source(w, h, frame.data());
    for (bool simd : {false, true}) {
        for (const image_converter& c : converter_table(simd)) {
            const int bytes = c.target->bits_per_pixel / 8;
            std::vector<std::uint8_t> ours(std::size_t(w * h * bytes)), theirs(ours.size());
            const pixel_format format{c.target->bits_per_pixel, 0, c.target};
            image_view target(w, h, &format, ours.data(), w * bytes);
            c.convert(source, target);
            ASSERT_TRUE(platform::sdl_convert_pixels(w, h, xrgb32_layout, frame.data(), w * 4, *c.target, theirs.data(),
                                                     w * bytes));
            if (c.target == &xrgb32_layout || c.target == &bgrx32_layout) {
                // SDL does not carry the top byte, which these two keep.
                for (std::size_t i = 0; i < ours.size(); i += 4)
                    ours[c.target == &xrgb32_layout ? i + 3 : i] = theirs[c.target == &xrgb32_layout ? i + 3 : i];
            }
            EXPECT_EQ(ours, theirs) << (simd ? "simd" : "plain") << " to " << bytes * 8 << " bits, red shift "
                                    << int(c.target->red_shift);
        }
    }
}

TEST(sdl_display, finds_activates_and_presents_under_xvfb)
{
    if (!in_xvfb_child()) {
        if (std::system("command -v xvfb-run >/dev/null 2>&1") != 0)
            GTEST_SKIP() << "xvfb-run is not installed";
        const auto [out, code] = run_under_xvfb("sdl_display.finds_activates_and_presents_under_xvfb");
        EXPECT_EQ(code, 0) << out;
        EXPECT_NE(out.find("[  PASSED  ] 1 test"), std::string::npos) << out;
        return;
    }

    ASSERT_TRUE(platform::create_window(platform::window_backend::sdl));
    auto back_end = platform::make_sdl_screen_manager(false);
    ASSERT_NE(back_end, nullptr);
    video_manager video(std::move(back_end));
    auto chosen = video.choose_mode(fullscreen_size_list);
    ASSERT_NE(chosen, nullptr) << "no mode found";
    display_mode& mode = static_cast<mode_screen&>(*chosen).mode();
    // The monitor's mode stays; the smallest size is shown enlarged.
    EXPECT_EQ(mode.width(), 512);
    EXPECT_EQ(mode.height(), 384);
    EXPECT_TRUE(layouts_equal(&mode.layout(), &xrgb32_layout));
    video.activate(*chosen);
    // No window manager here: the window itself must cover the display.
    SDL_Window* window = platform::sdl_window();
    int x = -1, y = -1, w = 0, h = 0;
    SDL_GetWindowPosition(window, &x, &y);
    SDL_GetWindowSize(window, &w, &h);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
    EXPECT_EQ(w, 1024);
    EXPECT_EQ(h, 768);
    for (int frame = 0; frame < 10; ++frame) {
        ASSERT_EQ(mode.begin(), 0) << "frame " << frame;
        ASSERT_NE(mode.address(), nullptr);
        ASSERT_GE(mode.pitch(), 512 * 4);
        for (int y = 0; y < 384; ++y)
            std::memset(mode.address() + std::ptrdiff_t(y) * mode.pitch(), frame * 20, 512 * 4);
        mode.end();
    }
    // A repaint of the window makes the next frame clear every buffer first.
    video.screen_manager().request_redraw();
    ASSERT_EQ(mode.begin(), 0);
    EXPECT_FALSE(video.screen_manager().redraw_requested());
    EXPECT_EQ(mode.address()[0], 0);  // written grey by the frames above, now black
    mode.end();
    image32 picture(512, 256);
    picture.clear(0x00FF8040);
    chosen->present(picture);
    chosen->clear();
    video.close();
    video.close();
    EXPECT_NE(mode.begin(), 0);  // nothing to draw on once the display is given back

    // The same in an ordinary window.
    video_manager windowed(platform::make_sdl_screen_manager(true));
    auto in_window = windowed.choose_mode(window_size_list);
    ASSERT_NE(in_window, nullptr);
    windowed.activate(*in_window);
    in_window->present(picture);
    display_mode& window_mode = static_cast<mode_screen&>(*in_window).mode();
    EXPECT_EQ(window_mode.width(), 640);
    SDL_GetWindowSize(window, &w, &h);
    EXPECT_EQ(w, 640);  // twice would not leave room on 1024x768
    EXPECT_EQ(h, 480);

    // A renderer without 16-bit textures still gives the 16-bit preference a mode.
    windowed.set_hicolor(1);
    EXPECT_NE(windowed.choose_mode(window_size_list), nullptr);
    ASSERT_EQ(window_mode.begin(), 0);
    window_mode.end();
    windowed.close();
    platform::destroy_window();
}

}  // namespace
}  // namespace tarlo
