#include "capture.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include "media_files.h"
#include "platform/display_headless.h"
#include "platform/sound_library.h"
#include "platform/window.h"
#include "shell/fatal.h"
#include "shell/frame_objects.h"
#include "shell/music.h"
#include "shell/process_entry.h"
#include "shell/startup.h"
#include "shell/timeline.h"
#include "shell/window.h"

extern char** environ;

namespace tarlo::capture {

namespace fs = std::filesystem;

namespace {

constexpr std::uint32_t sample_rate = 44100;

struct session {
    options opts;
    offline_sound sound;
    std::uint64_t turn = 0;
    std::uint64_t delivered = 0;  // stereo frames rendered since the music started
    std::vector<std::int16_t> samples;
    wav_writer wav;
    std::uint64_t frames_written = 0;
    bool failed = false;
    bool to_reached = false;
    std::vector<std::uint8_t> entry_state;  // per entry: 0 waiting, 1 running, 2 done
    std::chrono::steady_clock::time_point last_progress{};
    std::uint64_t frames_at_progress = 0;
    std::string temp_dir;
    music_position last_stop_position = 0;
};

session* current = nullptr;

double seconds(std::uint64_t stereo_frames)
{
    return static_cast<double>(stereo_frames) / sample_rate;
}

void fail(const std::string& message)
{
    std::fprintf(stderr, "tarlo-capture: %s\n", message.c_str());
    current->failed = true;
}

void report_entries()
{
    session& s = *current;
    for (int i = 0; i < show_list_length; ++i) {
        const timeline_entry& e = *show_list[i];
        const std::uint8_t now = e.done ? 2 : e.active ? 1 : 0;
        std::uint8_t& before = s.entry_state[std::size_t(i)];
        if (before < 1 && now >= 1)
            std::printf("start %d %.3f\n", i + 1, e.start_time);
        if (before < 2 && now == 2) {
            std::printf("stop %d %.3f\n", i + 1, seconds(s.delivered));
            s.last_stop_position = current_music_position();
        }
        before = now;
    }
    std::fflush(stdout);
}

void show_progress()
{
    session& s = *current;
    const auto now = std::chrono::steady_clock::now();
    if (now - s.last_progress < std::chrono::seconds(1))
        return;
    const double wall = std::chrono::duration<double>(now - s.last_progress).count();
    const double fps = s.last_progress.time_since_epoch().count() == 0
                           ? 0.0
                           : static_cast<double>(s.turn - s.frames_at_progress) / wall;
    int entry = 0;
    if (current_entry && *current_entry)
        entry = static_cast<int>(current_entry - show_list) + 1;
    std::fprintf(stderr, "\rtime %8.3f s  part %2d  %7.1f frames/s ", seconds(s.delivered), entry, fps);
    s.last_progress = now;
    s.frames_at_progress = s.turn;
}

// One loop turn: advance the music by exactly one frame step.
void on_pump()
{
    session& s = *current;
    if (!s.sound.started)
        return;
    report_entries();
    if (s.to_reached)
        return;
    ++s.turn;
    const std::uint64_t target = s.turn * sample_rate / std::uint64_t(s.opts.fps);
    const std::size_t count = static_cast<std::size_t>(target - s.delivered);
    s.samples.resize(count * 2);
    s.sound.advance(count, s.samples);
    if (s.wav.is_open()) {
        // Keep the samples whose time lies in [from, to).
        std::size_t first = 0, last = count;
        while (first < count && seconds(s.delivered + first) < s.opts.from)
            ++first;
        while (last > first && seconds(s.delivered + last - 1) >= s.opts.to)
            --last;
        if (last > first &&
            !s.wav.write(std::span<const std::int16_t>(s.samples).subspan(first * 2, (last - first) * 2)))
            fail("could not write " + s.opts.audio_path);
    }
    s.delivered = target;
    if (s.opts.progress)
        show_progress();
    if (seconds(s.delivered) >= s.opts.to || s.failed) {
        s.to_reached = true;
        platform::inject_event({platform::event_kind::close_request});
    }
}

void on_present(const platform::presented_buffer& buffer)
{
    session& s = *current;
    if (!s.sound.started || s.opts.frames_dir.empty())
        return;
    const double t = seconds(s.delivered);
    if (t < s.opts.from || t >= s.opts.to || s.failed)
        return;
    // The frame sits centred in the mode, as the screen presents it.
    const int x = (buffer.width - frame_width) / 2;
    const int y = (buffer.height - frame_height) / 2;
    const std::uint8_t* origin = buffer.pixels + std::ptrdiff_t(y) * buffer.pitch + std::ptrdiff_t(x) * 4;
    char name[32];
    std::snprintf(name, sizeof name, "frame%06llu.png", static_cast<unsigned long long>(++s.frames_written));
    std::string error;
    if (!write_png_xrgb((fs::path(s.opts.frames_dir) / name).string(), origin, frame_width, frame_height,
                        buffer.pitch, error))
        fail(error);
}

bool find_program(const char* name)
{
    const char* path = std::getenv("PATH");
    if (!path)
        return false;
    std::string dirs = path;
    std::size_t start = 0;
    while (start <= dirs.size()) {
        std::size_t end = dirs.find(':', start);
        if (end == std::string::npos)
            end = dirs.size();
        const fs::path candidate = fs::path(dirs.substr(start, end - start)) / name;
        if (::access(candidate.c_str(), X_OK) == 0)
            return true;
        start = end + 1;
    }
    return false;
}

bool make_video()
{
    session& s = *current;
    const std::string rate = std::to_string(s.opts.fps);
    const std::string pattern = (fs::path(s.opts.frames_dir) / "frame%06d.png").string();
    // Arguments go straight to the program, never through a shell.
    std::vector<std::string> args = {"ffmpeg", "-loglevel", "error", "-y", "-framerate", rate,
                                     "-i", pattern, "-i", s.opts.audio_path, "-c:v", "libx264",
                                     "-pix_fmt", "yuv420p", "-c:a", "aac", "-shortest", s.opts.video_path};
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, "ffmpeg", nullptr, nullptr, argv.data(), environ) != 0) {
        fail("could not run ffmpeg");
        return false;
    }
    int status = 0;
    if (waitpid(pid, &status, 0) < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        fail("ffmpeg could not make " + s.opts.video_path);
        return false;
    }
    return true;
}

// Runs last of the pre-exit functions, however the show ends.
void finish()
{
    session& s = *current;
    report_entries();
    if (s.opts.progress)
        std::fprintf(stderr, "\n");
    std::string error;
    if (!s.wav.close(error))
        fail(error);
    if (!s.opts.video_path.empty() && !s.failed)
        make_video();
    if (!s.temp_dir.empty()) {
        std::error_code ignored;
        fs::remove_all(s.temp_dir, ignored);
    }
    std::printf("frames %llu\n", static_cast<unsigned long long>(s.frames_written));
    std::printf("last stop at %04x\n", s.last_stop_position);
    std::fflush(stdout);
    if (s.failed)
        std::_Exit(1);
}

}  // namespace

std::optional<options> parse_options(int argc, char** argv, std::string& error)
{
    options o;
    auto number = [&](const char* text, double& out) {
        char* end = nullptr;
        out = std::strtod(text, &end);
        return end != text && *end == '\0' && std::isfinite(out);
    };
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (i + 1 >= argc && arg != "--quiet") {
            error = "missing value after " + arg;
            return std::nullopt;
        }
        double value = 0;
        if (arg == "--quiet") {
            o.progress = false;
        } else if (arg == "--data") {
            o.data_dir = argv[++i];
        } else if (arg == "--frames") {
            o.frames_dir = argv[++i];
        } else if (arg == "--audio") {
            o.audio_path = argv[++i];
        } else if (arg == "--video") {
            o.video_path = argv[++i];
        } else if (arg == "--fps" && number(argv[i + 1], value) && value >= 1 && value <= 1000 &&
                   value == std::floor(value)) {
            o.fps = static_cast<int>(value);
            ++i;
        } else if (arg == "--from" && number(argv[i + 1], value) && value >= 0) {
            o.from = value;
            ++i;
        } else if (arg == "--to" && number(argv[i + 1], value) && value >= 0) {
            o.to = value;
            ++i;
        } else if (arg == "--seed" && number(argv[i + 1], value) && value >= 0 && value <= 4294967295.0 &&
                   value == std::floor(value)) {
            o.seed = static_cast<std::uint32_t>(value);
            ++i;
        } else {
            error = "bad argument: " + arg + (i + 1 < argc ? " " + std::string(argv[i + 1]) : "");
            return std::nullopt;
        }
    }
    if (o.to <= o.from) {
        error = "--to must be later than --from";
        return std::nullopt;
    }
    return o;
}

int run(const options& opts)
{
    static session s;
    current = &s;
    s.opts = opts;
    s.entry_state.assign(std::size_t(show_list_length), 0);

    if (!s.opts.video_path.empty() && !find_program("ffmpeg")) {
        std::fprintf(stderr, "tarlo-capture: --video needs ffmpeg, which is not installed "
                             "(apt-get install ffmpeg); frames and sound can still be captured.\n");
        return 1;
    }
    // Paths are the caller's; the show itself runs in its data folder.
    std::error_code ec;
    auto absolute = [&](std::string& p) {
        if (!p.empty())
            p = fs::absolute(p, ec).string();
    };
    absolute(s.opts.frames_dir);
    absolute(s.opts.audio_path);
    absolute(s.opts.video_path);
    if (!s.opts.video_path.empty() && (s.opts.frames_dir.empty() || s.opts.audio_path.empty())) {
        char pattern[] = "/tmp/tarlo-capture-XXXXXX";
        if (!mkdtemp(pattern)) {
            std::fprintf(stderr, "tarlo-capture: cannot make a temporary folder\n");
            return 1;
        }
        s.temp_dir = pattern;
        if (s.opts.frames_dir.empty())
            s.opts.frames_dir = s.temp_dir + "/frames";
        if (s.opts.audio_path.empty())
            s.opts.audio_path = s.temp_dir + "/sound.wav";
    }
    if (!s.opts.frames_dir.empty()) {
        fs::create_directories(s.opts.frames_dir, ec);
        if (ec) {
            std::fprintf(stderr, "tarlo-capture: %s: %s\n", s.opts.frames_dir.c_str(), ec.message().c_str());
            return 1;
        }
    }
    std::string error;
    if (!s.opts.audio_path.empty() && !s.wav.open(s.opts.audio_path, sample_rate, error)) {
        std::fprintf(stderr, "tarlo-capture: %s\n", error.c_str());
        return 1;
    }
    if (::chdir(s.opts.data_dir.c_str()) != 0) {
        std::fprintf(stderr, "tarlo-capture: %s: %s\n", s.opts.data_dir.c_str(), std::strerror(errno));
        return 1;
    }

    set_show_platform({
        .display =
            [] {
                // One display mode: the smallest of the show's sizes, 32-bit.
                auto display = std::make_unique<platform::headless_screen_manager>(
                    std::vector<platform::headless_mode>{{512, 384, xrgb32_layout}});
                display->set_observer(on_present);
                return std::unique_ptr<screen_manager>(std::move(display));
            },
        .sound = &s.sound,
        .seed = s.opts.seed,
    });
    set_pump_hook(on_pump);
    atpreexit(finish);

    char program[] = "tarlo-capture";
    char* argv[] = {program, nullptr};
    const int code = run_process(1, argv, show_main, platform::window_backend::headless);
    return s.failed ? 1 : code;
}

}  // namespace tarlo::capture
