// Texture loading on arbitrary bytes: the member is looked up the way scene
// materials name their textures (the stored name, else the same base name as
// PNG or JPEG), padded to the span routines' pitch and made into a material,
// which refuses sizes the span routines cannot address. The first input byte
// chooses the name the material asks for; the rest is the file.
#include <cstdint>
#include <memory>

#include "fuzz_archive.h"
#include "render/material.h"
#include "resources/filesystem.h"
#include "resources/image.h"
#include "core/fatal.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace tarlo;
    if (size < 1)
        return 0;
    fuzzing::prepare();
    const bool as_jpeg = (data[0] & 1) != 0;
    const char* const stored = as_jpeg ? "TEX.JPG" : "tex.png";
    // Odd first bytes ask by another extension, so the fallback search runs.
    const char* const asked = (data[0] & 2) != 0 ? "tex.gif" : stored;
    use_library(fuzzing::archive_with(stored, data + 1, size - 1).c_str());
    try {
        std::unique_ptr<image32> texture(load_texture_image(asked));
        image32_material material(texture.get(), "fuzz");
        (void)material;
    } catch (const fatal_error&) {
    }
    current_filesystem = &disk_filesystem;
    return 0;
}
