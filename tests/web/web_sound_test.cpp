#include "platform/web/web_sound.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

namespace {

using tarlo::platform::web_sound_library;

bool silent(const std::int16_t* samples, std::size_t frames)
{
    const std::span<const std::int16_t> s(samples, frames * 2);
    return std::all_of(s.begin(), s.end(), [](std::int16_t v) { return v == 0; });
}

const std::string module_path = std::string(TARLO_DATA_DIR) + "/7davora2.xm";

// What the page's audio output gets: silence before and after the music,
// never an old buffer again; without a page clock the rendered samples are
// the clock.
TEST(WebSound, RendersTheMusicOnlyWhilePlayingAndCountsItsSamples)
{
    if (!std::filesystem::exists(module_path))
        GTEST_SKIP() << "the show's generated data is missing: " << module_path;
    web_sound_library sound;
    EXPECT_TRUE(silent(sound.render(512), 512)) << "before init";
    ASSERT_TRUE(sound.init(-1, 44100, 0));
    const std::uint32_t handle = sound.music_load(module_path.c_str());
    ASSERT_NE(handle, 0u);
    ASSERT_TRUE(sound.start());
    ASSERT_TRUE(sound.music_play(handle));
    bool heard = false;
    for (int i = 0; i < 200 && !heard; ++i)
        heard = !silent(sound.render(441), 441);
    EXPECT_TRUE(heard) << "the module plays";
    sound.free();
    EXPECT_TRUE(silent(sound.render(441), 441)) << "after free";

    web_sound_library counted;
    ASSERT_TRUE(counted.init(-1, 44100, 0));
    const std::uint32_t before = counted.time_ms();
    counted.render(44100);
    EXPECT_EQ(counted.time_ms() - before, 1000u);
}

std::vector<std::uint32_t>* fired = nullptr;
tarlo::platform::sound_library* firing = nullptr;
std::uint32_t firing_handle = 0;
void record_row(std::uint32_t, std::uint32_t, std::uint32_t)
{
    fired->push_back(firing->channel_get_position(firing_handle));
}

std::vector<std::uint32_t> positions_fired(web_sound_library& sound, std::size_t frames)
{
    std::vector<std::uint32_t> positions;
    fired = &positions;
    firing = &sound;
    for (std::size_t done = 0; done < frames; done += 735)
        sound.render(735);
    fired = nullptr;
    return positions;
}

// The page can start no thread: the row map is found when first asked for,
// a module replaced or freed before that is never searched, and a seek plays
// on where the map says.
TEST(WebSound, FindsTheRowMapAndSeeksWithoutAThread)
{
    if (!std::filesystem::exists(module_path))
        GTEST_SKIP() << "the show's generated data is missing: " << module_path;
    web_sound_library sound;
    ASSERT_TRUE(sound.init(-1, 44100, 0));
    ASSERT_NE(sound.music_load(module_path.c_str()), 0u);
    const std::uint32_t handle = sound.music_load(module_path.c_str());
    ASSERT_NE(handle, 0u);
    ASSERT_TRUE(sound.start());
    ASSERT_TRUE(sound.music_play(handle));
    ASSERT_NE(sound.channel_set_sync(handle, 0, 0xFFFFFFFF, &record_row), 0u);
    firing_handle = handle;
    const std::vector<tarlo::platform::row_start> map = sound.row_map();
    ASSERT_GT(map.size(), 64u);
    EXPECT_EQ(map.front(), (tarlo::platform::row_start{0, 0, 0}));
    for (const std::size_t to : {map.size() / 2, std::size_t(7)}) {
        SCOPED_TRACE(to);
        ASSERT_TRUE(sound.seek(to));
        const std::vector<std::uint32_t> after = positions_fired(sound, 44100);
        ASSERT_GT(after.size(), 4u);
        for (std::size_t i = 0; i < after.size() && to + i < map.size(); ++i)
            ASSERT_EQ(after[i], map[to + i].order | map[to + i].row << 16) << "row " << i << " after the seek";
    }
    ASSERT_NE(sound.music_load(module_path.c_str()), 0u);
    sound.free();
}

// Only the offline form runs without threads: a device (or its silent
// fallback) is refused at init, not left to abort the page at start.
TEST(WebSound, ThreadedOutputsAreRefusedAtInit)
{
    for (const auto output : {tarlo::platform::sound_output::device, tarlo::platform::sound_output::null}) {
        tarlo::platform::sound_library sound(output);
        EXPECT_FALSE(sound.init(-1, 44100, 0));
        EXPECT_EQ(sound.error_code(), static_cast<int>(tarlo::platform::sound_error::driver));
        EXPECT_FALSE(sound.start());
    }
}

}  // namespace
