// Start-up preload: the time from `main` to the music start, without a
// display.
//
// Each iteration forks a fresh process (nothing loaded yet) that runs the
// real start-up sequence on the in-memory display and the offline sound form
// with a fixed seed, in build/data. When the sequence asks the sound library
// to play the module, the child sends the elapsed wall time since just
// before the process entry and its peak resident memory, then exits; that
// time is the iteration's (manual timing). Counters: seconds (median over
// the iterations) and peak_rss_mb (largest of the children).
// Run with --benchmark_format=json; the exit code is 1 when a start-up failed.
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <vector>

#include "display/image_converter.h"
#include "platform/display_headless.h"
#include "platform/sound_library.h"
#include "platform/window.h"
#include "shell/process_entry.h"
#include "shell/startup.h"

namespace {

using clock_type = std::chrono::steady_clock;

struct child_report {
    double seconds;
    double peak_rss_mb;
};

int report_fd = -1;
bool failed = false;
clock_type::time_point child_began;

double peak_rss_mb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;  // kilobytes on Linux
}

// The offline form that ends the child the moment the music would start.
class music_start_reporter final : public tarlo::platform::sound_library {
public:
    music_start_reporter() : sound_library(tarlo::platform::sound_output::offline) {}
    bool music_play(std::uint32_t handle) override
    {
        const child_report report{std::chrono::duration<double>(clock_type::now() - child_began).count(),
                                  peak_rss_mb()};
        const bool sent = ::write(report_fd, &report, sizeof report) == ssize_t(sizeof report);
        std::_Exit(sent ? 0 : 3);
        return sound_library::music_play(handle);
    }
};

[[noreturn]] void run_child(int fd)
{
    report_fd = fd;
    if (::chdir(TARLO_DATA_DIR) != 0)
        std::_Exit(4);
    static music_start_reporter sound;
    tarlo::set_show_platform({
        .display =
            [] {
                return std::unique_ptr<tarlo::screen_manager>(
                    std::make_unique<tarlo::platform::headless_screen_manager>(
                        std::vector<tarlo::platform::headless_mode>{{512, 384, tarlo::xrgb32_layout}}));
            },
        .sound = &sound,
        .seed = 0x7A69,
    });
    char program[] = "tarlo";
    char* argv[] = {program, nullptr};
    child_began = clock_type::now();
    tarlo::run_process(1, argv, tarlo::show_main, tarlo::platform::window_backend::headless);
    // The show returned without starting the music.
    std::_Exit(5);
}

bool run_once(child_report& report)
{
    int fds[2];
    if (::pipe(fds) != 0)
        return false;
    const pid_t pid = ::fork();
    if (pid < 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        return false;
    }
    if (pid == 0) {
        ::close(fds[0]);
        run_child(fds[1]);
    }
    ::close(fds[1]);
    const bool got = ::read(fds[0], &report, sizeof report) == ssize_t(sizeof report);
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return got && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void startup_preload(benchmark::State& state)
{
    if (!std::filesystem::exists(std::filesystem::path(TARLO_DATA_DIR) / "tarlo.dat")) {
        state.SkipWithError("generated show data missing (build the data first)");
        return;
    }
    std::vector<double> seconds;
    double peak = 0;
    for (auto _ : state) {
        child_report report{};
        if (!run_once(report)) {
            failed = true;
            state.SkipWithError("the start-up did not reach the music start");
            return;
        }
        state.SetIterationTime(report.seconds);
        seconds.push_back(report.seconds);
        peak = std::max(peak, report.peak_rss_mb);
    }
    std::sort(seconds.begin(), seconds.end());
    state.counters["seconds"] = seconds[seconds.size() / 2];
    state.counters["peak_rss_mb"] = peak;
}

}  // namespace

BENCHMARK(startup_preload)->UseManualTime()->Iterations(7)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return failed ? 1 : 0;
}
