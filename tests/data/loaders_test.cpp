// Every staged member, read from plain files with the show's own loaders.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <unistd.h>

#include "datagen.h"
#include "members.h"
#include "render/material.h"
#include "resources/bitmap_font.h"
#include "resources/filesystem.h"
#include "resources/load_jpeg.h"
#include "resources/load_png.h"
#include "parts/load_sprite.h"
#include "support/fatal_trap.h"

namespace tarlo::datagen {
namespace {

// Generates the members into a temporary directory, makes its staging directory the working
// directory and loads the files by bare name. The fixture also rebuilds the member list in memory,
// which supplies the names and kinds; the pixels come from the staged files. For each member a
// switch on the kind picks the loader and the checks on its result, and catch_fatal turns a fatal
// error inside a loader into a string that fails the test.
constexpr std::uint32_t empty_pixel = 0xFF000000u;

class staged_members : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/tarlo_members_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root_ = pattern;
        ASSERT_TRUE(generate_all(root_, TARLO_FONT_DIR));
        // The working directory belongs to the whole process, so the old one is kept for TearDown.
        previous_ = std::filesystem::current_path();
        std::filesystem::current_path(root_ / "staging");  // plain files, named as the parts name them
        current_filesystem = &disk_filesystem;
        members_ = make_fonts(TARLO_FONT_DIR);
        std::vector<member> pictures = make_pictures(TARLO_FONT_DIR);
        members_.insert(members_.end(), pictures.begin(), pictures.end());
    }
    void TearDown() override
    {
        // Leave staging before the tree is deleted, or the process would be left in a directory
        // that no longer exists.
        std::filesystem::current_path(previous_);
        std::filesystem::remove_all(root_);
    }
    std::filesystem::path root_, previous_;
    std::vector<member> members_;
};

std::uint32_t pixel_at(const image32& im, int x, int y)
{
    std::uint32_t v;
    // Copying the four bytes reads the pixel without assuming that the row is aligned for a 32-bit
    // access.
    std::memcpy(&v, im.row(y) + 4 * x, 4);
    return v;
}

TEST_F(staged_members, EveryPictureLoadsWithItsLoader)
{
    ASSERT_FALSE(members_.empty());
    for (const member& m : members_) {
        SCOPED_TRACE(m.name);
        const char* name = m.name.c_str();
        // An ASSERT inside the lambda returns from the lambda alone, so the loop still goes on to
        // the remaining members.
        std::optional<std::string> failure = testing::catch_fatal([&] {
            switch (m.kind) {
            case member_kind::palette_picture: {
                auto im = load_png8(name);
                EXPECT_GT(im->width, 0);
                // The palette is the picture's own: not all one colour.
                bool varied = false;
                // One entry that differs from entry 0 is enough; a palette left unfilled would
                // have 256 equal entries.
                for (int i = 1; i < 256; ++i) varied |= im->palette.entry[i] != im->palette.entry[0];
                EXPECT_TRUE(varied);
                break;
            }
            case member_kind::alpha_picture: {
                auto im = load_png32(name);
                for (int y = 0; y < im->height; ++y)
                    for (int x = 0; x < im->width; ++x) ASSERT_EQ(pixel_at(*im, x, y) >> 24, 0u) << "opaque expected";
                break;
            }
            case member_kind::sprite:
            case member_kind::font71:
            case member_kind::font56: {
                auto im = load_png32(name);
                int empties = 0;
                for (int y = 0; y < im->height; ++y)
                    for (int x = 0; x < im->width; ++x) {
                        std::uint32_t p = pixel_at(*im, x, y);
                        if (p == empty_pixel) {
                            ++empties;
                            continue;
                        }
                        // Pre-multiplied: no channel above the opacity 255 - T.
                        std::uint32_t opacity = 255 - (p >> 24);
                        ASSERT_LE((p >> 16) & 0xFF, opacity) << x << "," << y;
                        ASSERT_LE((p >> 8) & 0xFF, opacity) << x << "," << y;
                        ASSERT_LE(p & 0xFF, opacity) << x << "," << y;
                        ASSERT_NE(opacity, 0u) << "transparent pixel that is not exactly empty at " << x << "," << y;
                    }
                if (m.name != "checkers.png") {
                    EXPECT_GT(empties, 0);
                }
                if (m.kind == member_kind::sprite) {
                    auto sprite = load_sprite(name);
                    EXPECT_EQ(sprite->width, im->width);
                } else {
                    const char* set = m.kind == member_kind::font71 ? info_charset : scroller_charset;
                    bitmap_font font(*im, set);
                    for (int i = 0; i < static_cast<int>(std::strlen(set)); ++i) {
                        EXPECT_GT(font.glyph(i).width, 0);
                        // Letters with no empty column between them are cut as one wide glyph,
                        // which this bound catches.
                        EXPECT_LT(font.glyph(i).width, 60) << "glyphs merged at " << set[i];
                    }
                }
                break;
            }
            case member_kind::photo: {
                auto im = load_jpeg(name);
                EXPECT_EQ(im->width, 512);
                EXPECT_EQ(im->height, 256);
                break;
            }
            case member_kind::texture: {
                image32* tex = load_texture_image(name);
                image32_material material(tex);
                // 1024 bytes are 256 pixels of four bytes each.
                EXPECT_EQ(tex->bytes_per_row, 1024);
                delete tex;
                break;
            }
            case member_kind::scene:
                break;
            }
        });
        EXPECT_EQ(failure, std::nullopt);
    }
}

}  // namespace
}  // namespace tarlo::datagen
