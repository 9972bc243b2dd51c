// The show's program in a browser page, and the page's capture mode.
//
// Live, the page's canvas is the display and its WebAudio output plays the
// sound library's offline form (web_sound.h). Capturing (the page's
// `tarloCapture`: fps, seed, last frame), the show runs exactly as the
// desktop capture tool runs it: one 512x384 32-bit mode, the music advanced
// by one frame step per loop turn, a fixed seed; every presented frame's
// show area goes to the page (`tarloFrame`) with its number, counted from
// the first frame after the music started, from 1.
#include <emscripten.h>

#include <cstdint>
#include <vector>

#include "platform/web/display_web.h"
#include "platform/web/web_sound.h"
#include "core/fatal.h"
#include "parts/frame_objects.h"
#include "shell/main_loop.h"
#include "shell/music.h"
#include "shell/process_entry.h"
#include "shell/startup.h"
#include "core/timeline.h"
#include "shell/message_pump.h"

EM_JS(int, tarlo_web_capture_fps, (), { return Module.tarloCapture ? Module.tarloCapture.fps | 0 : 0; });
EM_JS(std::uint32_t, tarlo_web_capture_seed, (), { return Module.tarloCapture ? Module.tarloCapture.seed >>> 0 : 0; });
EM_JS(int, tarlo_web_capture_last, (), { return Module.tarloCapture ? Module.tarloCapture.last | 0 : 0; });
EM_JS(void, tarlo_web_frame, (int number, const std::uint8_t* rgb, int width, int height), {
    if (typeof Module.tarloFrame === "function")
        Module.tarloFrame(number, HEAPU8.slice(rgb, rgb + width * height * 3), width, height);
});
EM_JS(void, tarlo_web_ended, (int code), {
    if (typeof Module.tarloEnded === "function")
        Module.tarloEnded(code);
});

namespace tarlo {

namespace {

constexpr std::uint32_t sample_rate = 44100;

platform::web_sound_library* sound = nullptr;

struct capture_state {
    int fps = 0;
    int last = 0;  // the last frame wanted
    std::uint64_t turn = 0;
    std::uint64_t delivered = 0;
    int frames = 0;
    std::vector<std::uint8_t> rgb;
} capture;

bool music_started() { return current_entry != nullptr; }

void on_capture_pump()
{
    if (!music_started() || capture.frames >= capture.last)
        return;
    ++capture.turn;
    const std::uint64_t target = capture.turn * sample_rate / std::uint64_t(capture.fps);
    sound->advance(static_cast<std::size_t>(target - capture.delivered));
    capture.delivered = target;
}

void on_capture_present(const platform::presented_buffer& buffer)
{
    if (!music_started() || capture.frames >= capture.last)
        return;
    // The frame sits centred in the mode, as the screen presents it.
    const int x0 = (buffer.width - frame_width) / 2, y0 = (buffer.height - frame_height) / 2;
    capture.rgb.resize(std::size_t(frame_width) * frame_height * 3);
    std::uint8_t* out = capture.rgb.data();
    for (int y = 0; y < frame_height; ++y) {
        const std::uint8_t* in = buffer.pixels + std::ptrdiff_t(y0 + y) * buffer.pitch + std::ptrdiff_t(x0) * 4;
        for (int x = 0; x < frame_width; ++x, in += 4, out += 3) {
            out[0] = in[2];
            out[1] = in[1];
            out[2] = in[0];
        }
    }
    tarlo_web_frame(++capture.frames, capture.rgb.data(), frame_width, frame_height);
    if (capture.frames >= capture.last)
        post_close_message();
}

}  // namespace

}  // namespace tarlo

// The page's status line: the music position as the overlay shows it, the
// show time in milliseconds and the show-list index of the running entry
// (-1 before the first and after the last).
extern "C" EMSCRIPTEN_KEEPALIVE int tarlo_web_position() { return int(tarlo::current_music_position()); }
extern "C" EMSCRIPTEN_KEEPALIVE int tarlo_web_show_ms() { return int(tarlo::show_time * 1000); }
extern "C" EMSCRIPTEN_KEEPALIVE int tarlo_web_entry()
{
    const tarlo::timeline_entry* running = tarlo::running_entry();
    for (int i = 0; i < tarlo::show_list_length; ++i)
        if (tarlo::show_list[i] == running)
            return i;
    return -1;
}

int main(int argc, char** argv)
{
    using namespace tarlo;
    static platform::web_sound_library library;
    sound = &library;
    capture.fps = tarlo_web_capture_fps();
    if (capture.fps > 0) {
        capture.last = tarlo_web_capture_last();
        set_show_platform({
            .display =
                [] {
                    auto display = std::make_unique<platform::headless_screen_manager>(
                        std::vector<platform::headless_mode>{{512, 384, xrgb32_layout}});
                    display->set_observer(on_capture_present);
                    return std::unique_ptr<screen_manager>(std::move(display));
                },
            .sound = &library,
            .seed = tarlo_web_capture_seed(),
        });
        set_pump_hook(on_capture_pump);
    } else {
        set_show_platform({
            .display = [] { return std::unique_ptr<screen_manager>(platform::make_canvas_screen_manager()); },
            .sound = &library,
            .seed = std::nullopt,
        });
    }
    // As process_entry, with the show's main called directly: the frame wait
    // inside the loop must see a call chain without indirect calls.
    const std::string line = join_arguments(argc, argv);
    std::string words_text = line;
    std::vector<char*> words = split_words(words_text);
    words.push_back(nullptr);
    argument_count = static_cast<int>(words.size()) - 1;
    argument_words = words.data();
    if (!platform::create_window(platform::window_backend::sdl))
        return 1;
    const int code = show_main(argument_count, argument_words);
    run_preexit();
    tarlo_web_ended(code);
    return code;
}
