/*
 * Saves a picture as an uncompressed 24-bit TGA file under the first free numbered name. The name
 * search and the writing are separate steps, so a picture can also go straight to a name the
 * caller picks. Pixels are converted in memory first and the file is opened only afterwards, so a
 * picture of unusable size leaves nothing on disk. Failures to write are reported on stderr and as
 * a false result.
 */
#include "display/screenshot.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "display/image_converter.h"
#include "core/fatal.h"

namespace tarlo {

namespace {

constexpr unsigned last_screenshot = 99999;
constexpr std::size_t tga_header_size = 18;

const pixel_format tga_pixel_format{24, 0, &rgb24_layout};

// Stores the low byte first, as TGA wants; bits above 16 are lost, so write_tga checks the size
// beforehand.
void put16(std::uint8_t* p, unsigned v)
{
    p[0] = std::uint8_t(v);
    p[1] = std::uint8_t(v >> 8);
}

}  // namespace

std::string screenshot_name(unsigned n)
{
    char name[32];
    std::snprintf(name, sizeof name, "SCR%05u.TGA", n);
    return name;
}

bool file_exists(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

std::string find_screenshot_name(const std::string& directory, file_exists_test exists)
{
    // Counts from 1 on each call, so a gap left by a deleted file is filled first: with 1 and 3
    // present, 2 is returned.
    for (unsigned n = 1; n <= last_screenshot; ++n) {
        std::string path = directory + screenshot_name(n);
        if (!exists(path))
            return path;
    }
    fatal("You must be a fan!");
}

bool save_screenshot(const image32& picture, const std::string& directory)
{
    return write_tga(picture, find_screenshot_name(directory));
}

bool write_tga(const image32& picture, const std::string& file_name)
{
    const int w = picture.width, h = picture.height;
    if (w <= 0 || h <= 0 || w > 0xFFFF || h > 0xFFFF) {
        std::fprintf(stderr, "screenshot %s not saved: a %dx%d picture does not fit a TGA file\n", file_name.c_str(),
                     w, h);
        return false;
    }
    // Rows have no padding: 5 pixels take 15 bytes, and the view's stride is then -15.
    const std::size_t row = std::size_t(w) * 3;
    const std::size_t size = row * std::size_t(h);
    std::unique_ptr<std::uint8_t[]> buffer(new (std::nothrow) std::uint8_t[size]);
    check_alloc(buffer.get());

    // Rows run upward in the buffer: image row 0 lands at its end, which is
    // TGA's bottom-up order, and the converter writes blue, green, red.
    image_view bottom_up(w, h, &tga_pixel_format, buffer.get() + row * std::size_t(h - 1), -std::int32_t(row));
    find_converter(&xrgb32_layout, &rgb24_layout)->convert(picture, bottom_up);

    std::uint8_t header[tga_header_size] = {};
    header[2] = 2;  // uncompressed true colour
    put16(header + 12, unsigned(w));
    put16(header + 14, unsigned(h));
    header[16] = 24;

    // "x": never replace a file that appeared since the name was chosen.
    std::FILE* f = std::fopen(file_name.c_str(), "wbx");
    if (f == nullptr) {
        std::fprintf(stderr, "screenshot %s not saved: %s\n", file_name.c_str(), std::strerror(errno));
        return false;
    }
    bool ok = std::fwrite(header, 1, sizeof header, f) == sizeof header && std::fwrite(buffer.get(), 1, size, f) == size;
    // Taken before fclose, which may change errno.
    int error = ok ? 0 : errno;
    // Buffered bytes may reach the disk only here, so a full disk can first show up in fclose.
    if (std::fclose(f) != 0 && ok) {
        ok = false;
        error = errno;
    }
    if (!ok) {
        // A partial file would otherwise keep its number occupied.
        std::remove(file_name.c_str());
        std::fprintf(stderr, "screenshot %s not saved: %s\n", file_name.c_str(),
                     error ? std::strerror(error) : "write failed");
    }
    return ok;
}

}  // namespace tarlo
