#include "resources/load_png.h"

#include <png.h>

#include <csetjmp>
#include <cstdint>
#include <vector>

#include "resources/filesystem.h"
#include "core/fatal.h"

namespace tarlo {

namespace {

[[noreturn]] void on_png_error(png_structp, png_const_charp message)
{
    fatal("PNG error: %s", message);
}

// Warnings end the show as well: a picture libpng has doubts about is broken.
[[noreturn]] void on_png_warning(png_structp, png_const_charp message)
{
    fatal("PNG warning: %s", message);
}

void read_from_filesystem(png_structp png, png_bytep data, png_size_t length)
{
    auto* handle = static_cast<file_handle*>(png_get_io_ptr(png));
    // A short read would leave stale bytes for libpng to decode.
    if (current_filesystem->read(data, 1, length, handle) != length)
        png_error(png, "Read Error");
}

// Owns what one load has open, so that a fatal ending in a test or fuzz run
// (where fatal unwinds instead of exiting) leaves nothing behind.
struct png_reading {
    file_handle* file = nullptr;
    png_structp png = nullptr;
    png_infop info = nullptr;
    png_infop end_info = nullptr;

    ~png_reading()
    {
        if (png)
            png_destroy_read_struct(&png, info ? &info : nullptr, end_info ? &end_info : nullptr);
        if (file)
            current_filesystem->close(file);
    }
};

// Deflate expands at most about 1032:1; a header promising more pixel data
// than its file can hold is refused before the image is allocated.
bool image_fits_file(png_uint_32 width, png_uint_32 height, int channels, int bit_depth, std::int32_t file_size)
{
    const std::uint64_t row = (std::uint64_t(width) * channels * bit_depth + 7) / 8 + 1;
    return row * height <= std::uint64_t(file_size < 0 ? 0 : file_size) * 1040 + 65536;
}

// 36 r + 6 g + b for r, g, b in 0..5, components 0, 51, ..., 255.
void fill_colour_cube(palette& pal, png_color* cube)
{
    for (int r = 0; r < 6; ++r)
        for (int g = 0; g < 6; ++g)
            for (int b = 0; b < 6; ++b) {
                const int i = 36 * r + 6 * g + b;
                pal[i] = make_colour(std::uint32_t(r * 51), std::uint32_t(g * 51), std::uint32_t(b * 51));
                cube[i] = png_color{png_byte(r * 51), png_byte(g * 51), png_byte(b * 51)};
            }
}

}  // namespace

std::unique_ptr<image> load_png(const char* name, const pixel_format* target)
{
    if (target != &image8_format && target != &image32_format)
        fatal("Invalid target image format in load_png()");

    png_reading r;
    r.file = current_filesystem->open(name, "rb");
    if (r.file == nullptr)
        fatal("Error opening %s", name);

    png_byte signature[8] = {};
    if (current_filesystem->read(signature, 1, 8, r.file) != 8 || png_sig_cmp(signature, 0, 8) != 0)
        fatal("%s is not a valid PNG file", name);

    r.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, on_png_error, on_png_warning);
    if (r.png == nullptr)
        fatal("png_create_read_struct failed");
    r.info = png_create_info_struct(r.png);
    r.end_info = r.info ? png_create_info_struct(r.png) : nullptr;
    if (r.info == nullptr || r.end_info == nullptr)
        fatal("png_create_info_struct failed");

    png_set_sig_bytes(r.png, 8);
    png_set_read_fn(r.png, r.file, read_from_filesystem);

    // The error callback never returns, so this point is reached again only
    // if libpng jumps here on its own.
    if (setjmp(png_jmpbuf(r.png)))
        fatal("Error reading PNG file");

    png_set_invert_alpha(r.png);
    png_read_info(r.png, r.info);
    png_uint_32 width = 0, height = 0;
    int bit_depth = 0, colour_type = 0;
    png_get_IHDR(r.png, r.info, &width, &height, &bit_depth, &colour_type, nullptr, nullptr, nullptr);
    if (!image_fits_file(width, height, png_get_channels(r.png, r.info), bit_depth,
                         current_filesystem->size(r.file)))
        png_error(r.png, "Image data cannot fit in the file");

    std::unique_ptr<image> result;
    // libpng keeps a pointer to the palette it quantizes to until the end.
    png_color cube[216];
    if (target == &image32_format) {
        if (colour_type == PNG_COLOR_TYPE_PALETTE) {
            png_set_expand(r.png);
            colour_type = PNG_COLOR_TYPE_RGB;
            bit_depth = 8;
        }
        if (png_get_valid(r.png, r.info, PNG_INFO_tRNS)) {
            png_set_expand(r.png);
            // Transparency adds an alpha channel; grey stays grey so that it
            // still gets its three colour channels below.
            colour_type |= PNG_COLOR_MASK_ALPHA;
            if (bit_depth < 8)
                bit_depth = 8;
        }
        if (colour_type == PNG_COLOR_TYPE_GRAY || colour_type == PNG_COLOR_TYPE_GRAY_ALPHA)
            png_set_gray_to_rgb(r.png);
        if (bit_depth == 16)
            png_set_strip_16(r.png);
        else if (bit_depth < 8)
            png_set_packing(r.png);
        if (colour_type == PNG_COLOR_TYPE_RGB || colour_type == PNG_COLOR_TYPE_RGB_ALPHA)
            png_set_bgr(r.png);
        if ((colour_type & PNG_COLOR_MASK_ALPHA) == 0)
            png_set_filler(r.png, 0, PNG_FILLER_AFTER);
        result = std::make_unique<image32>(int(width), int(height));
    } else {
        if (bit_depth == 16)
            png_set_strip_16(r.png);
        else if (bit_depth < 8)
            png_set_packing(r.png);
        if (colour_type & PNG_COLOR_MASK_ALPHA)
            png_set_strip_alpha(r.png);
        auto picture = std::make_unique<image8>(int(width), int(height));
        png_colorp file_palette = nullptr;
        int file_colours = 0;
        if (png_get_valid(r.png, r.info, PNG_INFO_PLTE)) {
            png_get_PLTE(r.png, r.info, &file_palette, &file_colours);
            for (int i = 0; i < file_colours && i < 256; ++i)
                picture->palette[i] = make_colour(file_palette[i].red, file_palette[i].green, file_palette[i].blue);
        } else if ((colour_type & PNG_COLOR_MASK_COLOR) == 0) {
            picture->palette.gradient(0, 0, 0, 255, 255, 255, 0, 256);
        }
        if (colour_type & PNG_COLOR_MASK_COLOR) {
            if (file_palette) {
                png_uint_16p histogram = nullptr;
                if (!png_get_hIST(r.png, r.info, &histogram))
                    histogram = nullptr;
                png_set_quantize(r.png, file_palette, file_colours, 256, histogram, 1);
            } else {
                fill_colour_cube(picture->palette, cube);
                png_set_quantize(r.png, cube, 216, 256, nullptr, 1);
            }
        }
        result = std::move(picture);
    }

    std::vector<png_bytep> rows(height);
    for (png_uint_32 y = 0; y < height; ++y)
        rows[y] = result->row(int(y));
    png_read_image(r.png, rows.data());
    return result;
}

std::unique_ptr<image8> load_png8(const char* name)
{
    return std::unique_ptr<image8>(static_cast<image8*>(load_png(name, &image8_format).release()));
}

std::unique_ptr<image32> load_png32(const char* name)
{
    return std::unique_ptr<image32>(static_cast<image32*>(load_png(name, &image32_format).release()));
}

}  // namespace tarlo
