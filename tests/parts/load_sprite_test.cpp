/*
 * Checks that loading a sprite by file name gives the same size and encoded words as building one
 * from the decoded picture, and that a missing picture ends in a fatal error naming the file.
 */
#include "parts/load_sprite.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "resources/load_png.h"
#include "support/fatal_trap.h"

namespace tarlo {
namespace {

// Joins the encoded rows into one list so that two sprites compare in a single step. Row
// boundaries are lost in it, which is why width and height are compared separately.
std::vector<std::uint32_t> words_of(const rle_sprite& s)
{
    std::vector<std::uint32_t> all;
    for (int y = 0; y < s.height; ++y)
        all.insert(all.end(), s.row(y).begin(), s.row(y).end());
    return all;
}

TEST(LoadSprite, BuildsTheSpriteOfTheLoadedPicture)
{
    const std::string dir = TARLO_TESTDATA "/png";
    if (!std::filesystem::exists(dir))
        GTEST_SKIP() << "no test pictures in " << dir;
    // With alpha (transparent pixels become runs) and without.
    for (const char* file : {"basn6a08.png", "tbrn2c08.png", "basn2c08.png"}) {
        const std::string name = dir + "/" + file;
        // A picture that is not in the directory is passed over, so the test also runs with a
        // partial set.
        if (!std::filesystem::exists(name))
            continue;
        const auto sprite = load_sprite(name.c_str());
        const auto picture = load_png32(name.c_str());
        ASSERT_TRUE(sprite);
        EXPECT_EQ(sprite->width, picture->width) << file;
        EXPECT_EQ(sprite->height, picture->height) << file;
        EXPECT_EQ(words_of(*sprite), words_of(rle_sprite(*picture))) << file;
    }
}

TEST(LoadSprite, MissingPictureIsFatal)
{
    const auto message = tarlo::testing::catch_fatal([] { load_sprite("no such picture.png"); });
    ASSERT_TRUE(message.has_value());
    EXPECT_NE(message->find("no such picture.png"), std::string::npos) << *message;
}

}  // namespace
}  // namespace tarlo
