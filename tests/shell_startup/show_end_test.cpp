// The end of the music ends the show: a module far shorter than the show
// list, live (the real-time null output, headless) and through the capture.
// The show runs in a child process on a data folder holding the generated
// archive and the short module, with probe parts that report their stop.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "capture.h"
#include "platform/display_headless.h"
#include "platform/sound_library.h"
#include "platform/window.h"
#include "resources/image.h"
#include "parts/frame_objects.h"
#include "shell/process_entry.h"
#include "shell/startup.h"
#include "core/timeline.h"
#include "support/short_module.h"

namespace tarlo {
namespace {

namespace fs = std::filesystem;
using ::testing::ExitedWithCode;

class stop_probe final : public demo_part {
public:
    void stop() override { std::fprintf(stderr, "probe %d stopped\n", index); }
    image32* render(double) override
    {
        frame_image->clear(0x00102030);
        return frame_image;
    }
    int index = 0;
};
stop_probe probes[14];

void use_probes()
{
    for (int i = 0; i < show_list_length; ++i) {
        probes[i].index = i + 1;
        show_list[i]->part = &probes[i];
    }
}

class ShowEnd : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!fs::exists(fs::path(TARLO_DATA_DIR) / "tarlo.dat"))
            GTEST_SKIP() << "generated data missing in " << TARLO_DATA_DIR;
        // Forked, not run again: the child works in the folder made here.
        GTEST_FLAG_SET(death_test_style, "fast");
        folder = fs::temp_directory_path() / ("tarlo_show_end_" + std::to_string(::getpid()));
        fs::remove_all(folder);
        fs::create_directories(folder);
        fs::create_symlink(fs::path(TARLO_DATA_DIR) / "tarlo.dat", folder / "tarlo.dat");
        seconds = tarlo::testing::write_short_module((folder / "7davora2.xm").string());
    }
    void TearDown() override { fs::remove_all(folder); }
    fs::path folder;
    double seconds = 0;
};

// Live: the show ends by itself with 0 soon after the module, the first
// entry (the one running) stopped and no later one started.
[[noreturn]] void run_live_show(const fs::path& folder)
{
    ::alarm(20);  // a show that never ends fails instead of hanging the suite
    use_probes();
    if (::chdir(folder.c_str()) != 0)
        std::_Exit(90);
    static platform::sound_library sound(platform::sound_output::null);
    set_show_platform({
        .display =
            [] {
                return std::unique_ptr<screen_manager>(std::make_unique<platform::headless_screen_manager>(
                    std::vector<platform::headless_mode>{{512, 384, xrgb32_layout}}));
            },
        .sound = &sound,
        .seed = 1,
    });
    char program[] = "tarlo";
    char* argv[] = {program, nullptr};
    process_entry(1, argv, show_main, platform::window_backend::headless);
}

TEST_F(ShowEnd, LiveShowEndsWithTheMusic)
{
    EXPECT_EXIT(run_live_show(folder), ExitedWithCode(0), "^probe 1 stopped\n$");
}

// Capture: the sound file holds the module and no more, the stop of the
// first entry is reported at the module's end, and the exit code is 0.
[[noreturn]] void run_capture(const fs::path& folder)
{
    ::alarm(60);
    use_probes();
    if (!std::freopen((folder / "capture.out").c_str(), "w", stdout))
        std::_Exit(91);
    capture::options opts;
    opts.data_dir = folder.string();
    opts.audio_path = (folder / "sound.wav").string();
    opts.to = 30;  // far past the module: it must end first
    opts.progress = false;
    opts.seed = 1;
    const int code = capture::run(opts);
    std::fflush(stdout);
    std::_Exit(code);
}

TEST_F(ShowEnd, CaptureEndsWithTheMusic)
{
    EXPECT_EXIT(run_capture(folder), ExitedWithCode(0), "probe 1 stopped");
    std::ifstream out(folder / "capture.out");
    std::stringstream text;
    text << out.rdbuf();
    double stop_time = -1;
    int entry = 0;
    const std::string s = text.str();
    const std::size_t at = s.find("stop ");
    ASSERT_NE(at, std::string::npos) << s;
    ASSERT_EQ(std::sscanf(s.c_str() + at, "stop %d %lf", &entry, &stop_time), 2) << s;
    EXPECT_EQ(entry, 1);
    EXPECT_NEAR(stop_time, seconds, 0.05) << s;
    EXPECT_EQ(s.find("start 2"), std::string::npos) << s;
    // 44-byte header, 4 bytes per stereo frame, at most one frame step past
    // the module's end.
    const auto wav_seconds = double(fs::file_size(folder / "sound.wav") - 44) / (4 * 44100.0);
    EXPECT_GE(wav_seconds, seconds - 0.02);
    EXPECT_LE(wav_seconds, seconds + 0.05);
}

}  // namespace
}  // namespace tarlo
