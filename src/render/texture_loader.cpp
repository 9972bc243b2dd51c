/*
 * Turns a picture file into a texture with the row layout the span routines address. The name as
 * given is tried first, then its base with each known suffix, until one yields an image. Its
 * pixels are copied into a fresh zeroed buffer, and the caller receives the result as a raw
 * pointer that it then owns. Finding no image, or one too wide, is fatal.
 */
#include <cstdlib>
#include <cstring>
#include <string>

#include "render/material.h"
#include "render/span_routines.h"
#include "resources/filesystem.h"
#include "resources/image.h"
#include "resources/load_jpeg.h"
#include "resources/load_png.h"
#include "core/fatal.h"

namespace tarlo {

namespace {

enum class picture_type { none, png, jpeg };

// Only a is folded, so b must be given in lower case.
bool equal_ignoring_case(const std::string& a, const char* b)
{
    size_t n = std::strlen(b);
    if (a.size() != n) return false;
    for (size_t i = 0; i < n; ++i) {
        char c = a[i];
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
        if (c != b[i]) return false;
    }
    return true;
}

picture_type type_of_extension(const std::string& extension)
{
    if (equal_ignoring_case(extension, ".png")) return picture_type::png;
    if (equal_ignoring_case(extension, ".jpg") || equal_ignoring_case(extension, ".jpeg"))
        return picture_type::jpeg;
    return picture_type::none;
}

std::unique_ptr<image32> load_if_present(const std::string& name, picture_type type)
{
    if (type == picture_type::none || !current_filesystem->exists(name.c_str())) return nullptr;
    return type == picture_type::png ? load_png32(name.c_str()) : load_jpeg(name.c_str());
}

}  // namespace

image32* load_texture_image(const char* file_name)
{
    const std::string name = file_name;
    const size_t dot = name.rfind('.');
    // For example, wall.tga splits into wall and .tga; that extension names no known type, so
    // wall.png, wall.jpg and wall.jpeg are tried in turn.
    const std::string base = dot == std::string::npos ? name : name.substr(0, dot);
    const std::string extension = dot == std::string::npos ? std::string() : name.substr(dot);

    std::unique_ptr<image32> loaded = load_if_present(name, type_of_extension(extension));
    constexpr std::pair<const char*, picture_type> candidates[] = {
        {".png", picture_type::png}, {".jpg", picture_type::jpeg}, {".jpeg", picture_type::jpeg}};
    for (const auto& [suffix, type] : candidates) {
        if (loaded) break;
        loaded = load_if_present(base + suffix, type);
    }
    if (!loaded) fatal("unable to load image %s", file_name);
    // 256 pixels of 4 bytes fill the pitch exactly; a wider row would run into the next one.
    if (loaded->width > 256) fatal("image must be 256x256 or smaller");

    // The 1024-byte pitch and the spare row are what the span routines and
    // the bilinear filter rely on; the spare parts are cleared.
    const int w = loaded->width, h = loaded->height;
    // A height of 64 gives 65 rows, or 66560 bytes.
    void* buffer = std::calloc(size_t(h) + 1, texture_pitch);
    check_alloc(buffer);
    auto texture = std::make_unique<image32>(w, h, buffer, texture_pitch);
    // The image frees the buffer like its own (images release with free).
    texture->owns_pixels = 1;
    texture->copy_from(*loaded);
    return texture.release();
}

}  // namespace tarlo
