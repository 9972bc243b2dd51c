/*
 * Builds the engine's materials and the records of named ones. For a texture, the pitch is checked
 * while the base class's arguments are evaluated, then the base checks the size and derives mask
 * and shift from it, and the name is stored last.
 */
#include "render/material.h"

#include <cstring>

#include "render/span_routines.h"
#include "resources/image.h"
#include "core/fatal.h"

namespace tarlo {

// Kinds match by address, so a copy with the same name and style would count as a different kind.
const material_kind no_material_kind{"no material", 1};
const material_kind gradient_material_kind{"gradient", 3};
const material_kind image32_material_kind{"32bpp texture", 6};
const material_kind image8_material_kind{"8bpp texture", 6};

namespace {

// The widest texture's row of 32-bit pixels is the pitch the span routines address.
constexpr int texture32_pitch = texture_pitch;
static_assert(texture32_pitch == 256 * int(sizeof(uint32_t)));
constexpr int texture8_pitch = 256;

std::unique_ptr<char[]> copy_string(const char* s)
{
    size_t n = std::strlen(s) + 1;
    std::unique_ptr<char[]> copy(new char[n]);
    std::memcpy(copy.get(), s, n);
    return copy;
}

}  // namespace

gradient32_material::gradient32_material(const uint32_t* colours, const char* name)
    : material(&gradient_material_kind, name)
{
    // Copies the size of the whole member array, so the source must hold 256 entries.
    std::memcpy(colour, colours, sizeof colour);
}

image_material::image_material(const material_kind* kind, int width, int height) : material(kind, nullptr)
{
    if (width != height) fatal("image must be square");
    int p = 1, n = 0;
    // Doubles p until it meets the width: 64 gives n = 6 and mask 63. A width such as 0 or 100 is
    // never met and becomes fatal when p reaches 512.
    while (p != width) {
        p *= 2;
        ++n;
        if (p > 256) fatal("image height/width must a power of two");
    }
    mask = width - 1;
    size_log2 = n;
}

// The pitch is tested before the size, so a wrongly laid out image of a bad
// size reports the pitch.
static int checked_width32(const image32* texture)
{
    if (texture->bytes_per_row != texture32_pitch) fatal("image pitch must be 256 dwords!");
    return texture->width;
}

static int checked_width8(const image8* texture)
{
    if (texture->bytes_per_row != texture8_pitch) fatal("image pitch must be 256 bytes!");
    return texture->width;
}

image32_material::image32_material(image32* texture, const char* name)
    : image_material(&image32_material_kind, checked_width32(texture), texture->height), texture(texture)
{
    // The base constructor received a null name. Only the pointer is kept, so the string must
    // outlive the material.
    this->name = name;
}

image32_material::~image32_material()
{
    if (owns_image) delete texture;
}

image8_material::image8_material(image8* texture, const char* name)
    : image_material(&image8_material_kind, checked_width8(texture), texture->height), texture(texture)
{
    this->name = name;
}

// Delegating first means the palette is read only after the pitch and size checks.
image8_material::image8_material(image8* texture, int levels, float r, float g, float b, const char* name)
    : image8_material(texture, name)
{
    if (levels <= 0) return;
    shade_table.reset(new uint32_t[size_t(levels) * 256]);
    for (int j = 0; j < levels; ++j) {
        // With 5 levels, row 1 has t = 0.25, so base red 100 and palette red 200 give 125. The max
        // avoids 0 / 0 for a single level, whose only row is then the base colour.
        float t = float(j) / float(std::max(levels - 1, 1));
        for (int i = 0; i < 256; ++i) {
            uint32_t c = texture->palette[i];
            float pr = float((c >> 16) & 0xFF), pg = float((c >> 8) & 0xFF), pb = float(c & 0xFF);
            // Truncation toward zero, then the low 8 bits of each channel.
            uint32_t red = uint32_t(int(pr * t + r * (1 - t))) & 0xFF;
            uint32_t green = uint32_t(int(pg * t + g * (1 - t))) & 0xFF;
            uint32_t blue = uint32_t(int(pb * t + b * (1 - t))) & 0xFF;
            shade_table[size_t(j) * 256 + size_t(i)] = red << 16 | green << 8 | blue;
        }
    }
}

image8_material::~image8_material()
{
    if (owns_image) delete texture;
}

void material_info::attribute::set_file_name(const char* name)
{
    file_name = name ? copy_string(name) : nullptr;
}

// A null name is stored as an empty string, so the constructor never leaves the name null.
material_info::material_info(const char* name) : name(copy_string(name ? name : "")) {}

material_info::attribute& material_info::append_attribute(int slot)
{
    // Each attribute has its own allocation, so references returned earlier survive the vector's
    // growth.
    attributes.push_back(std::make_unique<attribute>(attribute{slot, nullptr}));
    return *attributes.back();
}

material_info::attribute* material_info::find_attribute(int slot)
{
    for (auto& a : attributes)
        if (a->slot == slot) return a.get();
    return nullptr;
}

}  // namespace tarlo
