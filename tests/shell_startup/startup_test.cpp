// The start-up sequence run for real in a child process, on the headless
// display, the offline sound form and the generated data, with probe parts in
// the show list that record what the shell asks of them.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "capture.h"
#include "platform/display_headless.h"
#include "platform/window.h"
#include "resources/bitmap_font.h"
#include "resources/image.h"
#include "core/fatal.h"
#include "parts/frame_objects.h"
#include "shell/process_entry.h"
#include "shell/startup.h"
#include "core/timeline.h"
#include "shell/message_pump.h"

namespace tarlo {
namespace {

using ::testing::ExitedWithCode;

// The start-up tests launch a child that runs the show to its exit, then match its exit code and
// its standard error text. The child fills one shared record, reached through a global pointer by
// the parts, the display observer and the pump hook, all installed before the show is entered.
// Until the sound starts, presented frames are counted and compared; afterwards the pump hook
// moves the offline sound forward and finally asks the show to close. An exit handler prints the
// counters for the parent's patterns.
struct probe_state {
    capture::offline_sound sound;
    platform::headless_screen_manager* display = nullptr;
    int presents_before_music = 0;
    int countdown_matches = 0;
    int turns_after_start = 0;
    int quit_after_turns = 1;
    int loads_in_preload = 0;
    int loads_in_step = 0;
    int starts = 0;
    bool reported = false;
};
probe_state* probe = nullptr;

// Sorts loads by whether the sound had started, which tells preloading apart from loading on
// demand.
class probe_part final : public demo_part {
public:
    void load() override
    {
        demo_part::load();
        ++(probe->sound.started ? probe->loads_in_step : probe->loads_in_preload);
    }
    void start(double) override { ++probe->starts; }
    image32* render(double) override
    {
        frame_image->clear(0x00204060);
        return frame_image;
    }
};
// Must hold at least show_list_length entries, since run_show points every list entry at one of
// these.
probe_part probe_parts[14];

void report()
{
    // The tests match these names in this order, so a renamed or moved field breaks their
    // patterns.
    std::fprintf(stderr, "music=%d presents=%d countdown=%d buffers=%d preload_loads=%d step_loads=%d starts=%d\n",
                 probe->sound.started ? 1 : 0, probe->presents_before_music, probe->countdown_matches,
                 probe->display ? probe->display->created_buffers() : -1, probe->loads_in_preload,
                 probe->loads_in_step, probe->starts);
}

// Countdown frames must show exactly "[value]" in the info font on black.
void on_present(const platform::presented_buffer& buffer)
{
    if (probe->sound.started)
        return;
    // The count before the increment selects the expected value: the first frame uses index 0,
    // which is "[100]" for fourteen parts.
    const int i = probe->presents_before_music++;
    image32 expected(frame_width, frame_height);
    expected.clear(0);
    char text[16];
    std::snprintf(text, sizeof text, "[%i]", countdown_value(i, show_list_length));
    info_font->draw(expected, text, 10, 10);
    const int x0 = (buffer.width - frame_width) / 2, y0 = (buffer.height - frame_height) / 2;
    for (int y = 0; y < frame_height; ++y) {
        // The pitch is applied before the cast and x0 after it, so x0 counts whole 32-bit pixels.
        const auto* row = reinterpret_cast<const std::uint32_t*>(buffer.pixels + std::ptrdiff_t(y + y0) * buffer.pitch) + x0;
        for (int x = 0; x < frame_width; ++x)
            if ((row[x] & 0xFFFFFF) != (expected.row32(y)[x] & 0xFFFFFF))
                return;
    }
    ++probe->countdown_matches;
}

void on_pump()
{
    // The hook runs repeatedly, so the flag keeps the report to a single line.
    if (!probe->reported) {
        // Registered now, after the display's shutdown: runs before it.
        probe->reported = true;
        atpreexit(report);
    }
    if (!probe->sound.started)
        return;
    // One turn is 1764 frames, or 40 ms at 44100 Hz; with quit_after_turns at 4 the close request
    // comes after 160 ms of sound.
    probe->sound.advance(44100 / 25);
    if (++probe->turns_after_start >= probe->quit_after_turns)
        platform::inject_event({platform::event_kind::close_request});
}

// Runs the show with `words` in this (child) process and ends it.
[[noreturn]] void run_show(std::vector<std::string> words, std::vector<platform::headless_mode> modes,
                           bool escape_first = false, int quit_after_turns = 1)
{
    static probe_state state;
    probe = &state;
    state.quit_after_turns = quit_after_turns;
    for (int i = 0; i < show_list_length; ++i)
        show_list[i]->part = &probe_parts[i];
    // Leaves with a code no test expects, so a failed directory change cannot pass as a result.
    if (::chdir(TARLO_DATA_DIR) != 0)
        std::_Exit(90);
    set_show_platform({
        .display =
            [modes] {
                auto display = std::make_unique<platform::headless_screen_manager>(modes);
                display->set_observer(on_present);
                // The show takes ownership of the display; this plain pointer stays behind so the
                // report can read the buffer count.
                probe->display = display.get();
                return std::unique_ptr<screen_manager>(std::move(display));
            },
        .sound = &state.sound,
        .seed = 1,
    });
    set_pump_hook(on_pump);
    if (escape_first)
        platform::inject_event({platform::event_kind::key_down, vk_escape});
    std::vector<char*> argv = {const_cast<char*>("tarlo")};
    for (std::string& w : words)
        argv.push_back(w.data());
    // The closing null is left out of argc: with "-lowmem" the vector has three entries and argc
    // is 2.
    argv.push_back(nullptr);
    process_entry(static_cast<int>(argv.size()) - 1, argv.data(), show_main, platform::window_backend::headless);
}

const std::vector<platform::headless_mode> only_512x384 = {{512, 384, xrgb32_layout}};
const std::vector<platform::headless_mode> only_640x480 = {{640, 480, xrgb32_layout}};

class Startup : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!std::filesystem::exists(std::string(TARLO_DATA_DIR) + "/tarlo.dat"))
            GTEST_SKIP() << "generated data missing in " << TARLO_DATA_DIR;
        // In this style the child starts the test program afresh and runs up to the death test,
        // instead of continuing from a bare fork.
        GTEST_FLAG_SET(death_test_style, "threadsafe");
    }
};

TEST(Countdown, FourteenPartsFromHundredToEight)
{
    std::vector<int> values;
    for (int i = 0; i < 14; ++i)
        values.push_back(countdown_value(i, 14));
    // The values equal 100 minus i * 100 / 14 rounded down: i = 13 gives 100 - 92 = 8.
    EXPECT_EQ(values, (std::vector<int>{100, 93, 86, 79, 72, 65, 58, 50, 43, 36, 29, 22, 15, 8}));
}

TEST_F(Startup, PreloadsEveryPartBehindTheCountdownThenPlays)
{
    EXPECT_EXIT(run_show({}, only_512x384, false, 4), ExitedWithCode(0),
                "music=1 presents=14 countdown=14 buffers=3 preload_loads=14 step_loads=0 starts=1");
}

// All fourteen countdown frames still appear although nothing is loaded behind them.
TEST_F(Startup, LowmemLoadsEachPartWhenItStarts)
{
    // Long enough for the first entry to start; only it is loaded, in the step.
    EXPECT_EXIT(run_show({"-lowmem"}, only_512x384, false, 4), ExitedWithCode(0),
                "music=1 presents=14 countdown=14 buffers=3 preload_loads=0 step_loads=1 starts=1");
}

// The key is queued before the show is entered, so one countdown frame is presented and no part
// gets loaded.
TEST_F(Startup, EscapeDuringPreloadEndsBeforeTheMusic)
{
    EXPECT_EXIT(run_show({}, only_512x384, true), ExitedWithCode(0), "music=0 presents=1 .* preload_loads=0");
}

TEST_F(Startup, LastBufferSwitchWinsInFixedOrder)
{
    // Single wins although "-triple" comes later on the command line. The space after the number
    // keeps "buffers=1" from matching a longer one.
    EXPECT_EXIT(run_show({"-single", "-triple"}, only_512x384), ExitedWithCode(0), "buffers=1 ");
    EXPECT_EXIT(run_show({"double"}, only_512x384), ExitedWithCode(0), "buffers=2 ");
}

// The same 512x384 display that serves the other tests is refused here, while 640x480 gets as far
// as the music.
TEST_F(Startup, WindowListNeverTries512x384)
{
    EXPECT_EXIT(run_show({"window"}, only_512x384), ExitedWithCode(255), "no suitable video modes available\\.");
    EXPECT_EXIT(run_show({"window"}, only_640x480), ExitedWithCode(0), "music=1");
}

[[noreturn]] void run_show_without_data()
{
    // The process id in the name keeps test programs running at the same time out of each other's
    // folder.
    const auto empty = std::filesystem::temp_directory_path() / ("tarlo-empty-" + std::to_string(::getpid()));
    std::filesystem::create_directories(empty);
    if (::chdir(empty.c_str()) != 0)
        std::_Exit(90);
    char name[] = "tarlo";
    char* argv[] = {name, nullptr};
    process_entry(1, argv, show_main, platform::window_backend::headless);
}

TEST_F(Startup, MissingArchiveIsFatal)
{
    EXPECT_EXIT(run_show_without_data(), ExitedWithCode(255), "Library file tarlo\\.dat not found");
}

}  // namespace
}  // namespace tarlo
