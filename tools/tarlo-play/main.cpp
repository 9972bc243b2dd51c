// tarlo-play FILE.xm [--offline] [--seconds N]
//
// Plays a module through the show's music layer and prints one line per row
// event, "MS ORDER ROW" in decimal: the show clock in milliseconds, the order
// and the row, as the show's timeline receives them. Without a sound device
// the null output plays in real time; --offline renders as fast as possible.
// Ends at the song's end, after N seconds, or on Ctrl-C or SIGTERM (exit
// 130 or 143, as the shell reports a program killed by the signal).
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "standard_options.h"
#include "stop_signals.h"
#include "platform/sound_library.h"
#include "platform/window.h"
#include "core/fatal.h"
#include "shell/music.h"
#include "core/timeline.h"
#include "shell/message_pump.h"

namespace {

constexpr const char* usage_text = "usage: tarlo-play FILE.xm [--offline] [--seconds N]\n"
                                   "       tarlo-play --help | --version\n";

int usage()
{
    std::fputs(usage_text, stderr);
    return 2;
}


void print_events()
{
    tarlo::sync_event e;
    while (tarlo::show_sync_queue.take(e))
        std::printf("%u %u %u\n", e.time_ms, e.position >> 8, e.position & 0xFF);
}

}  // namespace

int main(int argc, char** argv)
{
    const char* file = nullptr;
    bool offline = false;
    double seconds = -1;
    if (const auto code = tarlo::tools::answer_standard_options(argc, argv, "tarlo-play", usage_text))
        return *code;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--offline") == 0) {
            offline = true;
        } else if (std::strcmp(argv[i], "--seconds") == 0 && i + 1 < argc) {
            char* end = nullptr;
            errno = 0;
            seconds = std::strtod(argv[++i], &end);
            if (errno != 0 || end == argv[i] || *end != '\0' || !(seconds >= 0))
                return usage();
        } else if (argv[i][0] == '-' || file) {
            return usage();
        } else {
            file = argv[i];
        }
    }
    if (!file)
        return usage();

    using tarlo::platform::sound_output;
    tarlo::platform::sound_library library(offline ? sound_output::offline : sound_output::device);
    tarlo::music_use_library(&library);
    // Only for Ctrl-C and termination: no window is shown.
    tarlo::platform::create_window(tarlo::platform::window_backend::headless);
    tarlo::tools::watch_stop_signals();

    tarlo::music_init();
    tarlo::atpreexit(&tarlo::music_free);
    tarlo::music_load(file);
    tarlo::music_start();
    tarlo::atpreexit([] {
        tarlo::platform::sound_library* l = tarlo::music_library();
        l->channel_stop(1);
        l->stop();
    });
    tarlo::music_set_sync(&tarlo::sync_callback);

    const std::uint32_t limit_ms =
        seconds < 0 ? 0xFFFFFFFFu : static_cast<std::uint32_t>(std::min(seconds * 1000.0, 4.0e9));
    while (!library.finished() && tarlo::clock_ms() < limit_ms) {
        if (offline) {
            // One 10 ms step, or what is left of the time limit.
            const std::uint32_t left_ms = limit_ms - tarlo::clock_ms();
            const std::size_t frames = left_ms >= 10 ? library.rate() / 100
                                                     : std::max<std::size_t>(1, left_ms * library.rate() / 1000);
            library.advance(frames);
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        print_events();
        if (tarlo::pump_messages())
            break;
    }
    print_events();
    std::fflush(stdout);
    tarlo::run_preexit();
    const int sig = tarlo::tools::stop_signal.load();
    return sig != 0 ? 128 + sig : 0;
}
