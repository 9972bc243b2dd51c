/*
 * Turns captured frames into PNG files and streams captured sound into a WAV file. A picture is
 * written in one call that opens, encodes and closes its file, and it keeps no state between
 * calls. The sound goes through a wav_writer instead: open writes a header with empty sizes, write
 * appends samples and counts their bytes, and close goes back to fill the sizes in. A failed write
 * to the file is held in failed_, which blocks further samples and makes close delete the file.
 */
#include "media_files.h"

#include <png.h>

#include <bit>
#include <cerrno>
#include <csetjmp>
#include <cstring>
#include <vector>

namespace tarlo::capture {

namespace {

// Stores the lowest byte first: 44100 (0xAC44) in four bytes becomes 44 AC 00 00.
void put_le(std::uint8_t* p, std::uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        p[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

}  // namespace

bool write_png_xrgb(const std::string& path, const std::uint8_t* pixels, int width, int height,
                    std::int32_t pitch, std::string& error)
{
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) {
        error = path + ": " + std::strerror(errno);
        return false;
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // Built before setjmp, because a longjmp out of libpng runs no destructors; a vector made
    // inside the branch would leak.
    std::vector<png_bytep> rows(static_cast<std::size_t>(height));
    bool ok = png && info;
    // A libpng error jumps back here with a nonzero value, so ok turns false and control falls
    // through to the shared cleanup.
    if (ok && setjmp(png_jmpbuf(png))) {
        ok = false;
    } else if (ok) {
        png_init_io(png, file);
        // Frames are many and similar; speed matters more than size here.
        png_set_compression_level(png, 1);
        // One filter instead of trying five per row: enlarged frames repeat
        // rows, which "up" turns into zeros, and it is the quickest.
        png_set_filter(png, 0, PNG_FILTER_UP);
        png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                     PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                     PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        // Memory order of a little-endian XRGB word is B, G, R, X.
        png_set_bgr(png);
        png_set_filler(png, 0, PNG_FILLER_AFTER);
        // pitch counts bytes and may exceed width * 4; widening y first keeps the product from
        // overflowing an int.
        for (int y = 0; y < height; ++y)
            rows[std::size_t(y)] = const_cast<png_bytep>(pixels + std::ptrdiff_t(y) * pitch);
        png_write_image(png, rows.data());
        png_write_end(png, nullptr);
    }
    png_destroy_write_struct(&png, &info);
    // Buffered bytes may reach the disk only now, so a full disk can first show up here.
    if (std::fclose(file) != 0)
        ok = false;
    if (!ok) {
        error = path + ": could not write the picture";
        std::remove(path.c_str());
    }
    return ok;
}

wav_writer::~wav_writer()
{
    std::string ignored;
    close(ignored);
}

bool wav_writer::open(const std::string& path, std::uint32_t rate, std::string& error)
{
    file_ = std::fopen(path.c_str(), "wb");
    if (!file_) {
        error = path + ": " + std::strerror(errno);
        return false;
    }
    path_ = path;
    std::uint8_t header[44] = {};
    std::memcpy(header, "RIFF", 4);
    std::memcpy(header + 8, "WAVEfmt ", 8);
    put_le(header + 16, 16, 4);         // fmt chunk size
    put_le(header + 20, 1, 2);          // PCM
    put_le(header + 22, 2, 2);          // stereo
    put_le(header + 24, rate, 4);
    put_le(header + 28, rate * 4, 4);   // bytes per second
    put_le(header + 32, 4, 2);          // bytes per frame
    put_le(header + 34, 16, 2);         // bits per sample
    std::memcpy(header + 36, "data", 4);
    failed_ = std::fwrite(header, 1, sizeof header, file_) != sizeof header;
    return !failed_;
}

bool wav_writer::write(std::span<const std::int16_t> samples)
{
    if (!file_ || failed_)
        return false;
    // WAV is little-endian, as is every machine this runs on.
    static_assert(std::endian::native == std::endian::little);
    const std::size_t n = std::fwrite(samples.data(), sizeof(std::int16_t), samples.size(), file_);
    data_bytes_ += n * sizeof(std::int16_t);
    failed_ = n != samples.size();
    return !failed_;
}

bool wav_writer::close(std::string& error)
{
    if (!file_)
        return true;
    std::uint8_t size[4];
    // The size at offset 4 leaves out the first 8 header bytes: 4000 bytes of samples give 4036
    // there and 4000 at offset 40.
    const auto data = static_cast<std::uint32_t>(data_bytes_);
    put_le(size, data + 36, 4);
    failed_ = failed_ || std::fseek(file_, 4, SEEK_SET) != 0 || std::fwrite(size, 1, 4, file_) != 4;
    put_le(size, data, 4);
    failed_ = failed_ || std::fseek(file_, 40, SEEK_SET) != 0 || std::fwrite(size, 1, 4, file_) != 4;
    // fclose stands first so that it runs even after an earlier failure.
    failed_ = (std::fclose(file_) != 0) || failed_;
    file_ = nullptr;
    if (failed_) {
        error = path_ + ": could not write the sound";
        std::remove(path_.c_str());
        return false;
    }
    return true;
}

}  // namespace tarlo::capture
