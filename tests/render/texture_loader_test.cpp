/*
 * Writes small one-colour PNG and JPEG files into a fresh temporary folder per test, then loads
 * them through load_texture_image to check which file is found, what is refused and how the pixels
 * are laid out. The fixture's load() turns each attempt into one string, either the primary colour
 * seen or the fatal message, so a test can tell which of several files was read from its colour
 * alone. The last test takes the longer way, through the engine's create_material.
 */
#include <gtest/gtest.h>
#include <jpeglib.h>
#include <png.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "render/material.h"
#include "render/render_engine.h"
#include "resources/image.h"
#include "support/fatal_trap.h"

namespace tarlo {
namespace {

using testing::catch_fatal;

// Pictures of one flat colour, written with the codec libraries themselves.
void write_png(const std::string& path, int w, int h, uint8_t r, uint8_t g, uint8_t b)
{
    std::FILE* f = std::fopen(path.c_str(), "wb");
    // A failed ASSERT returns from the function it stands in, which is why these writers have to
    // return void.
    ASSERT_NE(f, nullptr);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_init_io(png, f);
    png_set_IHDR(png, info, png_uint_32(w), png_uint_32(h), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // The picture is one flat colour, so a single row is built and written h times.
    std::vector<uint8_t> row(size_t(w) * 3);
    for (int x = 0; x < w; ++x) {
        row[size_t(x) * 3] = r;
        row[size_t(x) * 3 + 1] = g;
        row[size_t(x) * 3 + 2] = b;
    }
    for (int y = 0; y < h; ++y) png_write_row(png, row.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
}

void write_jpeg(const std::string& path, int w, int h, uint8_t r, uint8_t g, uint8_t b)
{
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    jpeg_compress_struct c;
    jpeg_error_mgr err;
    // libjpeg reports errors through this manager, so it has to be in place before
    // jpeg_create_compress.
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    jpeg_stdio_dest(&c, f);
    c.image_width = JDIMENSION(w);
    c.image_height = JDIMENSION(h);
    c.input_components = 3;
    c.in_color_space = JCS_RGB;
    // The defaults depend on in_color_space, so that has to be set first; the quality then
    // overrides part of them.
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, 100, TRUE);
    jpeg_start_compress(&c, TRUE);
    std::vector<uint8_t> row(size_t(w) * 3);
    for (int x = 0; x < w; ++x) {
        row[size_t(x) * 3] = r;
        row[size_t(x) * 3 + 1] = g;
        row[size_t(x) * 3 + 2] = b;
    }
    // jpeg_write_scanlines advances next_scanline itself, which is what ends the loop.
    while (c.next_scanline < c.image_height) {
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&c, rows, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    std::fclose(f);
}

class TextureLoader : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp writes the chosen name over the X characters, so this must be a writable array
        // and not a pointer to a literal.
        char pattern[] = "/tmp/tarlo_textures_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    std::string path(const char* name) const { return dir + "/" + name; }

    // Which primary the loaded texture shows ("red", "green", "blue"; JPEG
    // colours are only close), or the fatal message.
    std::string load(const char* name) const
    {
        std::string result = "no primary";
        auto message = catch_fatal([&] {
            std::unique_ptr<image32> t(load_texture_image(path(name).c_str()));
            uint32_t c = t->row32(0)[0];
            // Ordered by byte position: k = 0 is the lowest byte of the pixel, which holds blue.
            const char* names[] = {"blue", "green", "red"};
            for (int k = 0; k < 3; ++k) {
                bool only_k = true;
                for (int j = 0; j < 3; ++j) {
                    uint32_t level = c >> (8 * j) & 0xFF;
                    // One channel must be above 200 and the other two below 50. That leaves room
                    // for JPEG rounding, while a dark grey such as (9, 9, 9) stays "no primary".
                    only_k = only_k && (j == k ? level > 200 : level < 50);
                }
                if (only_k) result = names[k];
            }
        });
        return message ? *message : result;
    }

    std::string dir;
};

TEST_F(TextureLoader, SearchOrderByExtension)
{
    write_jpeg(path("wall.jpg"), 16, 16, 0, 0, 255);
    EXPECT_EQ(load("wall"), "blue") << "only wall.jpg: the JPEG";
    // Added after the first load on purpose: the same name "wall" must now turn from blue to red.
    write_png(path("wall.png"), 16, 16, 255, 0, 0);
    EXPECT_EQ(load("wall"), "red") << "PNG before JPEG";
    EXPECT_EQ(load("wall.jpg"), "blue") << "an existing .jpg by its own name";

    write_png(path("upper.PNG"), 8, 8, 0, 255, 0);
    EXPECT_EQ(load("upper.PNG"), "green") << "extension case ignored";

    // Its colour (1, 2, 3) is no primary, so loading this file by mistake would not pass for
    // "blue".
    write_png(path("pic.bmp"), 8, 8, 1, 2, 3);  // PNG data under a name we do not load by
    write_jpeg(path("pic.jpeg"), 8, 8, 0, 0, 255);
    EXPECT_EQ(load("pic.bmp"), "blue") << ".bmp skipped, then .png, .jpg, .jpeg";
}

TEST_F(TextureLoader, FailuresAndSizeMessages)
{
    // 256 wide and 512 high passes the loader's width check and is left for the material to
    // refuse.
    write_png(path("tall.png"), 256, 512, 9, 9, 9);
    write_png(path("wide.png"), 512, 512, 9, 9, 9);
    write_png(path("odd.png"), 100, 100, 9, 9, 9);
    const struct {
        const char* name;
        const char* message;
    } cases[] = {
        {"missing", nullptr},
        {"wide.png", "image must be 256x256 or smaller"},
    };
    for (const auto& c : cases) {
        // A null message stands for the general failure, whose text includes the full path and so
        // can't be a constant in the table.
        std::string expected = c.message ? c.message : "unable to load image " + path(c.name);
        EXPECT_EQ(load(c.name), expected) << c.name;
    }
    // The loader checks only the width; the material refuses the rest.
    for (const auto& refused : {std::pair{"tall.png", "image must be square"},
                                std::pair{"odd.png", "image height/width must a power of two"}}) {
        // Named copies: lambdas cannot capture structured bindings before clang 16.
        const char* const name = refused.first;
        const char* const message = refused.second;
        auto fatal_message = catch_fatal([&] {
            std::unique_ptr<image32> t(load_texture_image(path(name).c_str()));
            // Built inside the trapped call because the refusal comes from this constructor, after
            // the load has succeeded.
            image32_material m(t.get());
        });
        EXPECT_EQ(fatal_message, message) << name;
    }
}

TEST_F(TextureLoader, TexturesHaveTheFixedPitchAndASpareRow)
{
    write_png(path("tile.png"), 32, 32, 10, 20, 30);
    std::unique_ptr<image32> t(load_texture_image(path("tile.png").c_str()));
    EXPECT_EQ(t->width, 32);
    EXPECT_EQ(t->height, 32);
    EXPECT_EQ(t->bytes_per_row, 1024);
    // The last column of each row is read, so a wrong pitch would show. 10, 20, 30 are 0x0A, 0x14,
    // 0x1E.
    for (int y = 0; y < 32; ++y) EXPECT_EQ(t->row32(y)[31], 0x000A141Eu);
    EXPECT_EQ(t->row32(32)[255], 0u);  // the spare row exists and is cleared
    image32_material m(t.get());
    // The mask is the width less one, 32 - 1.
    EXPECT_EQ(m.mask, 31);
}

TEST_F(TextureLoader, ManagerNamesTheMaterialAfterTheInfo)
{
    write_png(path("brick.png"), 4, 4, 1, 2, 3);
    material_info info("Brick Wall");
    // The path has no extension, so the load also goes through the search for .png.
    info.append_attribute(0).set_file_name(path("brick").c_str());
    material* m = get_render_engine()->create_material(&info);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->kind, &image32_material_kind);
    EXPECT_STREQ(m->name, "Brick Wall");
    // The cast relies on the kind compared above.
    auto* textured = static_cast<image32_material*>(m);
    EXPECT_EQ(textured->texture->row32(3)[3], 0x00010203u);
    EXPECT_FALSE(textured->owns_image);
    // The material does not own its image, so the test frees it, and does so first because the
    // pointer is read through the material.
    delete textured->texture;
    delete m;
}

}  // namespace
}  // namespace tarlo
