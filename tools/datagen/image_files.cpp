/*
 * Turns float pixels into 8-bit rows and passes them to libpng or libjpeg, collecting the
 * compressed file in a byte vector. The three PNG encoders differ only in how they prepare rows
 * and share one writer, while JPEG converts one row at a time. Canvas colours are premultiplied
 * and may exceed 1 after light was added, so rounding and limiting happen here, at the last step.
 */
#include "image_files.h"

#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <jpeglib.h>

namespace tarlo::datagen {
namespace {

std::uint8_t byte_of(float v) { return static_cast<std::uint8_t>(std::clamp(std::lround(v * 255.0f), 0L, 255L)); }

void png_to_vector(png_structp png, png_bytep data, png_size_t length)
{
    // The pointer is the output vector that encode_png() registers with png_set_write_fn(). libpng
    // calls this many times, so the data is appended.
    auto* out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}
void png_no_flush(png_structp) {}

// Writes rows of `bytes_per_pixel` bytes; palette only for colour type 3.
std::vector<std::uint8_t> encode_png(int w, int h, int colour_type, int bytes_per_pixel, const std::vector<std::uint8_t>& rows,
                                     const std::array<colour, 256>* palette)
{
    std::vector<std::uint8_t> out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports errors by jumping back to this point. The structures are then freed and the
    // caller gets an empty vector.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return {};
    }
    png_set_write_fn(png, &out, png_to_vector, png_no_flush);
    png_set_compression_level(png, 9);
    png_set_IHDR(png, info, static_cast<png_uint_32>(w), static_cast<png_uint_32>(h), 8, colour_type, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_color entries[256];
    // The palette has to be set before png_write_info(), which writes the chunks that precede the
    // image data.
    if (palette) {
        for (int i = 0; i < 256; ++i) {
            const colour& c = (*palette)[static_cast<std::size_t>(i)];
            entries[i] = {byte_of(c.r), byte_of(c.g), byte_of(c.b)};
        }
        png_set_PLTE(png, info, entries, 256);
    }
    png_write_info(png, info);
    // Rows are tightly packed, so a picture 4 pixels wide with 4 bytes per pixel has its row 2 at
    // byte 32.
    for (int y = 0; y < h; ++y)
        png_write_row(png, const_cast<png_bytep>(rows.data() + static_cast<std::size_t>(y * w * bytes_per_pixel)));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

}  // namespace

std::array<std::uint8_t, 4> stored_rgba(const pixel& p)
{
    std::uint8_t a = byte_of(p.a);
    // Alpha below about 0.002 rounds to 0. The font code marks inkless columns with alpha 1/255,
    // which rounds to 1 and so survives this test.
    if (a == 0) return {0, 0, 0, 0};
    // Colour can exceed coverage once added light has been faded: red 2 and alpha 1 faded by 0.5
    // become 1 and 0.5, or 255 and 128 as bytes. The minimum brings red down to 128.
    return {std::min(byte_of(p.r), a), std::min(byte_of(p.g), a), std::min(byte_of(p.b), a), a};
}

std::vector<std::uint8_t> encode_png_indexed(const indexed_picture& p)
{
    return encode_png(p.width, p.height, PNG_COLOR_TYPE_PALETTE, 1, p.indices, &p.palette);
}

std::vector<std::uint8_t> encode_png_rgba(const canvas& c)
{
    std::vector<std::uint8_t> rows;
    rows.reserve(static_cast<std::size_t>(c.width() * c.height() * 4));
    for (int y = 0; y < c.height(); ++y)
        for (int x = 0; x < c.width(); ++x) {
            auto v = stored_rgba(c.at(x, y));
            rows.insert(rows.end(), v.begin(), v.end());
        }
    return encode_png(c.width(), c.height(), PNG_COLOR_TYPE_RGB_ALPHA, 4, rows, nullptr);
}

std::vector<std::uint8_t> encode_png_rgb(const canvas& c)
{
    std::vector<std::uint8_t> rows;
    rows.reserve(static_cast<std::size_t>(c.width() * c.height() * 3));
    for (int y = 0; y < c.height(); ++y)
        for (int x = 0; x < c.width(); ++x) {
            const pixel& p = c.at(x, y);
            // Premultiplied colour is already the result over black, so leaving out alpha needs no
            // further calculation.
            rows.push_back(byte_of(p.r));
            rows.push_back(byte_of(p.g));
            rows.push_back(byte_of(p.b));
        }
    return encode_png(c.width(), c.height(), PNG_COLOR_TYPE_RGB, 3, rows, nullptr);
}

std::vector<std::uint8_t> encode_jpeg(const canvas& c, int quality)
{
    jpeg_compress_struct cinfo;
    jpeg_error_mgr jerr;
    // The error handler must be in place before the compressor is created. This standard handler
    // ends the process on a fatal error, so there is no failure result to check.
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_compress(&cinfo);
    unsigned char* mem = nullptr;
    unsigned long mem_size = 0;
    jpeg_mem_dest(&cinfo, &mem, &mem_size);
    cinfo.image_width = static_cast<JDIMENSION>(c.width());
    cinfo.image_height = static_cast<JDIMENSION>(c.height());
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    // The defaults depend on the input colour space, so that is set first; the quality then
    // overrides the default tables.
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    std::vector<std::uint8_t> row(static_cast<std::size_t>(c.width() * 3));
    // jpeg_write_scanlines() advances next_scanline, which is what ends this loop.
    while (cinfo.next_scanline < cinfo.image_height) {
        int y = static_cast<int>(cinfo.next_scanline);
        for (int x = 0; x < c.width(); ++x) {
            const pixel& p = c.at(x, y);
            row[static_cast<std::size_t>(x * 3)] = byte_of(p.r);
            row[static_cast<std::size_t>(x * 3 + 1)] = byte_of(p.g);
            row[static_cast<std::size_t>(x * 3 + 2)] = byte_of(p.b);
        }
        JSAMPROW r = row.data();
        jpeg_write_scanlines(&cinfo, &r, 1);
    }
    // Finishing writes the remaining data and settles mem and mem_size, so the copy has to come
    // after it.
    jpeg_finish_compress(&cinfo);
    std::vector<std::uint8_t> out(mem, mem + mem_size);
    jpeg_destroy_compress(&cinfo);
    // libjpeg allocated this buffer and leaves it to the caller, so destroying the compressor does
    // not release it.
    std::free(mem);
    return out;
}

}  // namespace tarlo::datagen
