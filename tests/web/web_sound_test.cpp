#include "platform/web/web_sound.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <span>
#include <string>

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

}  // namespace
