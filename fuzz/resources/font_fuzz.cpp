// The font cutter on arbitrary pictures. Inputs that start like a PNG go
// through load_png32 from an archive, as the show's font pictures do; any
// other input is a small picture given directly (first byte width - 1,
// second byte height - 1, then one byte per pixel, 0 for an empty one) so
// the fuzzer can reach the glyph scan without first passing the PNG decoder.
// The cut font then draws text running off the right edge and back.
#include <cstdint>
#include <cstring>
#include <memory>

#include "fuzz_archive.h"
#include "resources/bitmap_font.h"
#include "resources/filesystem.h"
#include "resources/image.h"
#include "resources/load_png.h"
#include "core/fatal.h"
#include "parts/frame_objects.h"

namespace {

using namespace tarlo;

constexpr std::uint8_t png_signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

std::unique_ptr<image32> raw_picture(const std::uint8_t* data, std::size_t size)
{
    if (size < 2)
        return nullptr;
    const int w = data[0] + 1, h = data[1] % 64 + 1;
    auto picture = std::make_unique<image32>(w, h);
    std::size_t at = 2;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const std::uint8_t v = at < size ? data[at++] : 0;
            picture->row32(y)[x] = v == 0 ? empty_pixel : (std::uint32_t(255 - v) << 24) | (std::uint32_t(v) * 0x010101u);
        }
    return picture;
}

void cut_and_draw(const image32& picture)
{
    static image32 target(frame_width, frame_height);
    bitmap_font font(picture, info_font_charset);
    font.draw(target, "[100] 0123456789 ABCDEFGHIJKLMNOPQRSTUVWXYZ\nabc:.,!?-+ ~", -7, -3);
    font.draw(target, "WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW", 500, 250);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzzing::prepare();
    try {
        if (size >= sizeof png_signature && std::memcmp(data, png_signature, sizeof png_signature) == 0) {
            use_library(fuzzing::archive_with("font.png", data, size).c_str());
            std::unique_ptr<image32> picture = load_png32("font.png");
            current_filesystem = &disk_filesystem;
            cut_and_draw(*picture);
        } else if (std::unique_ptr<image32> picture = raw_picture(data, size)) {
            cut_and_draw(*picture);
        }
    } catch (const fatal_error&) {
    }
    current_filesystem = &disk_filesystem;
    return 0;
}
