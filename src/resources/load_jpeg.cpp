#include "resources/load_jpeg.h"

#include <cstdio>  // jpeglib.h needs FILE and size_t first
#include <jerror.h>
#include <jpeglib.h>

#include <cstdint>
#include <vector>

#include "resources/filesystem.h"
#include "core/fatal.h"

namespace tarlo {

namespace {

constexpr std::size_t input_buffer_size = 32768;

// A cut-short file still decodes to its full size, so a damaged header could
// ask for any size up to 65500 x 65500; pictures beyond this are refused
// instead of allocated.
constexpr std::uint64_t max_pixels = std::uint64_t(1) << 25;

// The decompressor's source: the file through the current file system.
struct filesystem_source {
    jpeg_source_mgr pub;  // first, so that the library's pointer is ours
    file_handle* file;
    std::vector<JOCTET> buffer;
};

const JOCTET end_of_image[2] = {0xFF, JPEG_EOI};

void init_source(j_decompress_ptr) {}
void term_source(j_decompress_ptr) {}

boolean fill_input_buffer(j_decompress_ptr cinfo)
{
    auto* src = reinterpret_cast<filesystem_source*>(cinfo->src);
    const std::size_t n = current_filesystem->read(src->buffer.data(), 1, input_buffer_size, src->file);
    if (n > 0) {
        src->pub.next_input_byte = src->buffer.data();
        src->pub.bytes_in_buffer = n;
    } else {
        // A file that ends early is closed with an end-of-image marker: the
        // library warns and fills the missing rows instead of failing.
        src->pub.next_input_byte = end_of_image;
        src->pub.bytes_in_buffer = 2;
    }
    return TRUE;
}

void skip_input_data(j_decompress_ptr cinfo, long n)
{
    if (n <= 0)
        return;
    jpeg_source_mgr* src = cinfo->src;
    while (n > long(src->bytes_in_buffer)) {
        n -= long(src->bytes_in_buffer);
        fill_input_buffer(cinfo);
    }
    src->next_input_byte += n;
    src->bytes_in_buffer -= std::size_t(n);
}

std::uint32_t cmyk_to_colour(const JSAMPLE* p, bool inverted)
{
    // With ink amounts c and k, a channel is (255 - c) * (255 - k) / 255.
    auto channel = [&](int ink, int key) {
        const int a = inverted ? ink : 255 - ink;
        const int b = inverted ? key : 255 - key;
        return std::uint32_t((a * b + 127) / 255);
    };
    return make_colour(channel(p[0], p[3]), channel(p[1], p[3]), channel(p[2], p[3]));
}

[[noreturn]] void on_jpeg_error(j_common_ptr cinfo)
{
    char message[JMSG_LENGTH_MAX];
    (*cinfo->err->format_message)(cinfo, message);
    jpeg_destroy(cinfo);
    fatal("%s", message);
}

// Owns what one load has open, so that a fatal ending that unwinds (tests,
// fuzzing) leaves nothing behind. Destroying twice is harmless.
struct jpeg_reading {
    jpeg_decompress_struct cinfo{};
    jpeg_error_mgr errors{};
    filesystem_source source{};

    ~jpeg_reading()
    {
        jpeg_destroy_decompress(&cinfo);
        if (source.file)
            current_filesystem->close(source.file);
    }
};

}  // namespace

std::unique_ptr<image32> load_jpeg(const char* name)
{
    jpeg_reading r;
    r.cinfo.err = jpeg_std_error(&r.errors);
    r.errors.error_exit = on_jpeg_error;
    jpeg_create_decompress(&r.cinfo);

    r.source.file = current_filesystem->open(name, "rb");
    if (r.source.file == nullptr)
        fatal("Error opening %s", name);
    r.source.buffer.resize(input_buffer_size);
    r.source.pub.init_source = init_source;
    r.source.pub.fill_input_buffer = fill_input_buffer;
    r.source.pub.skip_input_data = skip_input_data;
    r.source.pub.resync_to_restart = jpeg_resync_to_restart;
    r.source.pub.term_source = term_source;
    r.source.pub.bytes_in_buffer = 0;
    r.source.pub.next_input_byte = nullptr;
    r.cinfo.src = &r.source.pub;

    jpeg_read_header(&r.cinfo, TRUE);
    // Checked before the decoder sizes its own buffers by the picture.
    if (std::uint64_t(r.cinfo.image_width) * r.cinfo.image_height > max_pixels)
        fatal("JPEG image too large: %ux%u", unsigned(r.cinfo.image_width), unsigned(r.cinfo.image_height));
    // The library has no CMYK to RGB conversion; those files come out as
    // CMYK and are converted here.
    const bool cmyk = r.cinfo.jpeg_color_space == JCS_CMYK || r.cinfo.jpeg_color_space == JCS_YCCK;
    // Adobe's writers store CMYK inverted (255 = no ink).
    const bool inverted = cmyk && r.cinfo.saw_Adobe_marker;
    r.cinfo.out_color_space = cmyk ? JCS_CMYK : JCS_RGB;
    jpeg_start_decompress(&r.cinfo);

    const int width = int(r.cinfo.output_width);
    const int height = int(r.cinfo.output_height);
    auto picture = std::make_unique<image32>(width, height);
    std::vector<JSAMPLE> line(std::size_t(r.cinfo.output_components) * std::size_t(width));
    while (r.cinfo.output_scanline < r.cinfo.output_height) {
        const int y = int(r.cinfo.output_scanline);
        JSAMPROW rows[1] = {line.data()};
        // The source never suspends, so every call delivers a row.
        if (jpeg_read_scanlines(&r.cinfo, rows, 1) != 1)
            fatal("JPEG decoder delivered no row in %s", name);
        std::uint32_t* out = picture->row32(y);
        const JSAMPLE* in = line.data();
        if (cmyk) {
            for (int x = 0; x < width; ++x, in += 4)
                out[x] = cmyk_to_colour(in, inverted);
        } else {
            const int step = r.cinfo.output_components;
            for (int x = 0; x < width; ++x, in += step)
                out[x] = make_colour(in[0], in[1], in[2]);
        }
    }
    jpeg_finish_decompress(&r.cinfo);
    return picture;
}

}  // namespace tarlo
