#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/sound_library.h"
#include "shell/music.h"
#include "core/timeline.h"
#include "support/fatal_trap.h"
#include "support/short_module.h"

namespace tarlo {
namespace {

namespace fs = std::filesystem;

// An offline library that can pretend to be another version or fail a call.
class fake_library : public platform::sound_library {
public:
    fake_library() : sound_library(platform::sound_output::offline) {}
    std::uint32_t version = 0x00060000;
    bool fail_init = false, fail_start = false;
    std::uint32_t get_version() override { return version; }
    bool init(int device, std::uint32_t frequency, std::uint32_t flags) override
    {
        return !fail_init && sound_library::init(device, frequency, flags);
    }
    bool start() override { return !fail_start && sound_library::start(); }
};

class Music : public ::testing::Test {
protected:
    void TearDown() override
    {
        music_free();
        music_use_library(nullptr);
    }
    fake_library library;
};

TEST_F(Music, AnyVersionButExactlyZeroPointSixIsRefused)
{
    for (std::uint32_t version : {0x00050000u, 0x00060001u, 0x00070000u, 0x00000006u, 0u}) {
        library.version = version;
        music_use_library(&library);
        EXPECT_EQ(testing::catch_fatal([] { music_init(); }), "BASS version 0.6 was not loaded!\n")
            << std::hex << version;
    }
    library.version = 0x00060000;
    EXPECT_EQ(testing::catch_fatal([] { music_init(); }), std::nullopt);
}

TEST_F(Music, FailedInitIsFatal)
{
    library.fail_init = true;
    music_use_library(&library);
    EXPECT_EQ(testing::catch_fatal([] { music_init(); }), "Can't initialize sound device!");
}

TEST_F(Music, MissingModuleGivesTheLibraryCode)
{
    music_use_library(&library);
    music_init();
    const auto message = testing::catch_fatal([] { music_load("no-such-module.xm"); });
    EXPECT_EQ(message, "Error loading module file! (code " +
                           std::to_string(static_cast<int>(platform::sound_error::file_open)) + ")");
}

TEST_F(Music, StartAndPlayFailuresNameTheirStep)
{
    music_use_library(&library);
    music_init();
    library.fail_start = true;
    EXPECT_EQ(testing::catch_fatal([] { music_start(); }).value_or("").rfind("Error starting music output! (code ", 0),
              0u);
    library.fail_start = false;
    // No module loaded: the handle is refused.
    EXPECT_EQ(testing::catch_fatal([] { music_start(); }),
              "Error playing module! (code " + std::to_string(static_cast<int>(platform::sound_error::handle)) + ")");
}

TEST(MusicPosition, OrderAndRowAreCutToEightBits)
{
    struct position_case {
        std::uint32_t library_value;
        music_position expected;
    };
    const position_case cases[] = {
        {0x0002'0012, 0x1202},  // order 0x12, row 0x02
        {0x003F'0000, 0x003F},
        {0x0000'0031, 0x3100},
        {0x0000'0132, 0x3200},  // order 0x132 wraps into 0x32
        {0x0140'0001, 0x0140},  // row 0x140 wraps into 0x40
        {0xFFFF'FFFF, 0xFFFF},
    };
    for (const position_case& c : cases)
        EXPECT_EQ(music_position_from_library(c.library_value), c.expected) << std::hex << c.library_value;
}

// The whole path on the offline library: row syncs reach the show's queue
// with the row's position and the clock since music_init.
TEST_F(Music, OfflineRowsReachTheSyncQueueWithTheShowClock)
{
    const fs::path module = fs::path(TARLO_TESTDATA) / "xm" / "pattern_jump_ft2_break.xm";
    if (!fs::exists(module))
        GTEST_SKIP() << "shared test data not found: " << module;
    music_use_library(&library);
    library.advance(4410);  // before init: ignored, the clock starts at init
    music_init();
    EXPECT_EQ(clock_ms(), 0u);
    music_load(module.c_str());
    show_sync_queue.reset();
    music_start();
    music_set_sync(&sync_callback);
    library.advance(44100 * 2);
    EXPECT_EQ(clock_ms(), 2000u);
    sync_event e;
    ASSERT_TRUE(show_sync_queue.take(e));
    EXPECT_EQ(e.position, 0x0000u);
    EXPECT_EQ(e.time_ms, 0u);
    music_position last = e.position;
    std::uint32_t last_time = e.time_ms;
    int events = 1;
    while (show_sync_queue.take(e)) {
        EXPECT_NE(e.position, last);
        EXPECT_GT(e.time_ms, last_time);
        EXPECT_LE(e.time_ms, 2000u);
        last = e.position;
        last_time = e.time_ms;
        ++events;
    }
    EXPECT_GT(events, 1);
    EXPECT_EQ(current_music_position(), last);
    // Offline the fade ends at once; nothing hangs.
    music_fade_stop();
}

// Stopping the show fades the music: on music that plays on, the fade takes
// its half second and the wait sleeps; on music played to its end there is
// nothing to fade and stopping is immediate.
TEST(MusicFade, WaitsWithoutSpinningAndNotAtAllAfterTheEnd)
{
    struct fade_case {
        const char* what;
        int speed;        // ticks per row of the 64-row module
        bool play_to_end;
        double min_wall, max_wall;
    };
    const fade_case cases[] = {
        {"music playing", 31, false, 0.4, 1.5},
        {"music ended", 1, true, 0.0, 0.05},
    };
    for (const fade_case& c : cases) {
        const fs::path module = fs::temp_directory_path() / ("tarlo_fade_" + std::to_string(::getpid()) + ".xm");
        tarlo::testing::write_short_module(module.string(), 64, c.speed, 250);
        platform::sound_library library(platform::sound_output::null);
        music_use_library(&library);
        music_init();
        music_load(module.c_str());
        fs::remove(module);
        music_start();
        const auto start = std::chrono::steady_clock::now();
        if (c.play_to_end) {
            while (!music_ended() && std::chrono::steady_clock::now() - start < std::chrono::seconds(5))
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            ASSERT_TRUE(music_ended()) << c.what;
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            EXPECT_FALSE(music_ended()) << c.what;
        }
        const std::clock_t cpu_before = std::clock();
        const auto begin = std::chrono::steady_clock::now();
        music_fade_stop();
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
        const double cpu = double(std::clock() - cpu_before) / CLOCKS_PER_SEC;
        EXPECT_GE(wall, c.min_wall) << c.what;
        EXPECT_LE(wall, c.max_wall) << c.what;
        EXPECT_LT(cpu, 0.5 * wall + 0.01) << c.what << ": the wait kept a processor busy";
        music_free();
        music_use_library(nullptr);
    }
}

// Rows an offline library fires while advancing in capture-sized steps.
struct fired_row {
    std::uint64_t frame;
    std::uint32_t position;
    bool operator==(const fired_row&) const = default;
};
std::vector<fired_row>* fired = nullptr;
platform::sound_library* firing = nullptr;
void record_row(std::uint32_t, std::uint32_t, std::uint32_t)
{
    // Offline the clock stands at the row's first frame while its event runs.
    fired->push_back({std::uint64_t(firing->time_ms()), firing->channel_get_position(1)});
}

std::vector<fired_row> advance_and_collect(platform::sound_library& l, std::size_t steps, std::size_t step)
{
    std::vector<fired_row> rows;
    fired = &rows;
    firing = &l;
    for (std::size_t i = 0; i < steps; ++i)
        l.advance(step);
    fired = nullptr;
    return rows;
}

fired_row as_fired(const platform::row_start& r, std::uint32_t rate)
{
    return {r.frame * 1000 / rate, r.order | r.row << 16};
}

// The row map is what an uninterrupted play fires, and after a seek to any
// row of it the rows come at the frames and positions the map gives, with
// speed and tempo as the song had them there; a pause holds clock and rows.
TEST(SoundSeek, RowsAfterASeekComeWhereTheMapSays)
{
    const fs::path data = fs::path(TARLO_DATA_DIR) / "7davora2.xm";
    const fs::path shared = fs::path(TARLO_TESTDATA) / "xm";
    const fs::path modules[] = {data, shared / "theday.xm", shared / "milky.xm", shared / "roadblas.xm",
                                shared / "dontyou.xm"};
    int tried = 0;
    for (const fs::path& module : modules) {
        if (!fs::exists(module))
            continue;
        ++tried;
        SCOPED_TRACE(module.string());
        platform::sound_library l(platform::sound_output::offline);
        ASSERT_TRUE(l.init(-1, 44100, 0));
        ASSERT_EQ(l.music_load(module.c_str()), 1u);
        ASSERT_TRUE(l.start());
        ASSERT_TRUE(l.music_play(1));
        l.channel_set_sync(1, 0, 0xFFFFFFFF, &record_row);
        const std::vector<platform::row_start>& map = l.row_map();
        ASSERT_GT(map.size(), 64u);
        // 40 s of song in 1/60 s steps, as a capture advances.
        const std::vector<fired_row> played = advance_and_collect(l, 40 * 60, 735);
        ASSERT_GT(played.size(), 20u);
        for (std::size_t i = 0; i < played.size(); ++i)
            ASSERT_EQ(played[i], as_fired(map[i], 44100)) << "row " << i;

        for (const std::size_t to : {map.size() / 2, std::size_t(7), map.size() - 40, std::size_t(0)}) {
            SCOPED_TRACE(to);
            ASSERT_TRUE(l.seek(to));
            const std::vector<fired_row> after = advance_and_collect(l, 60, 735);
            ASSERT_GT(after.size(), 4u);
            for (std::size_t i = 0; i < after.size() && to + i < map.size(); ++i)
                ASSERT_EQ(after[i], as_fired(map[to + i], 44100)) << "row " << i << " after the seek";
        }
        EXPECT_FALSE(l.seek(map.size()));

        l.pause(true);
        const std::uint32_t held = l.time_ms(), position = l.channel_get_position(1);
        EXPECT_TRUE(advance_and_collect(l, 120, 735).empty());
        EXPECT_EQ(l.time_ms(), held);
        EXPECT_EQ(l.channel_get_position(1), position);
        l.pause(false);
        EXPECT_FALSE(advance_and_collect(l, 120, 735).empty());
        EXPECT_EQ(l.time_ms(), held + 2000);
    }
    if (tried == 0)
        GTEST_SKIP() << "no module found (generated data or shared test data)";
}

}  // namespace
}  // namespace tarlo
