// Engine materials: what a face is drawn with.
//
// `gradient32_material` holds 256 colours 0x00RRGGBB for the flat styles (the
// face's shade index picks one). `image32_material` and `image8_material` wrap
// a texture image in the texture layout below; they do not own the image
// unless `owns_image` is set. `material_info` is a scene's record of a named
// material read from a file; the engine's manager turns it into a material.
//
// Texture layout: a square image of size S (a power of two, 1..256) whose row
// pitch is exactly 1024 bytes (256 pixels) for 32-bit textures and 256 bytes
// for 8-bit ones, with S + 1 rows in its buffer. The spare row and the columns
// right of S - 1 let the bilinear filter read its right and lower neighbours
// without wrapping; their contents are not defined.
//
// All problems with a texture are fatal (see the messages in material.cpp).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace tarlo {

class image32;
class image8;

// Identity-compared kind of a material; the default style id applies when an
// object asks for style 0.
class material_kind {
public:
    constexpr material_kind(const char* name, int default_style) : name(name), default_style(default_style) {}
    virtual ~material_kind() = default;
    virtual bool is_same(const material_kind& other) const { return this == &other; }

    const char* name;
    int default_style;
};

extern const material_kind no_material_kind;       // "no material", style 1
extern const material_kind gradient_material_kind;  // "gradient", style 3
extern const material_kind image32_material_kind;   // "32bpp texture", style 6
extern const material_kind image8_material_kind;    // "8bpp texture", style 6

class material {
public:
    material(const material&) = delete;
    material& operator=(const material&) = delete;
    virtual ~material() = default;

    const material_kind* kind;
    const char* name;  // not owned

protected:
    material(const material_kind* kind, const char* name) : kind(kind), name(name) {}
};

class gradient32_material : public material {
public:
    // Copies the 256 colours.
    gradient32_material(const uint32_t* colours, const char* name);

    uint32_t colour[256];
};

class image_material : public material {
public:
    int mask = 0;       // size - 1
    int size_log2 = 0;  // size = 1 << size_log2

protected:
    // Checks that the image is square with a power-of-two side up to 256.
    image_material(const material_kind* kind, int width, int height);
};

class image32_material : public image_material {
public:
    // Fatal unless the image has the 1024-byte pitch and a valid size.
    explicit image32_material(image32* texture, const char* name = nullptr);
    ~image32_material() override;

    int size() const { return mask + 1; }

    bool owns_image = false;
    image32* texture;
};

class image8_material : public image_material {
public:
    // Fatal unless the image has the 256-byte pitch and a valid size.
    explicit image8_material(image8* texture, const char* name = nullptr);
    // Also builds a shade table of `levels` rows of 256 colours: row j blends
    // from the base colour (r, g, b on the 0..255 scale, row 0) to the
    // palette (row levels - 1). No table when levels <= 0.
    image8_material(image8* texture, int levels, float r, float g, float b, const char* name = nullptr);
    ~image8_material() override;

    bool owns_image = false;
    image8* texture;
    std::unique_ptr<uint32_t[]> shade_table;  // levels * 256 entries, or null
};

// Loads a texture by name through the current file system: the exact name
// first when its extension is .png, .jpg or .jpeg (any case), then the base
// name with ".png", ".jpg", ".jpeg". Returns a new image in the 32-bit texture
// layout, owned by the caller. Fatal when nothing loads or wider than 256.
image32* load_texture_image(const char* file_name);

// A scene's named material: its attributes (slot 0: the first texture map's
// file name) and, once created, the engine material.
class material_info {
public:
    struct attribute {
        int slot;
        std::unique_ptr<char[]> file_name;  // null until set

        // Copies the name.
        void set_file_name(const char* name);
    };

    explicit material_info(const char* name);

    // Appends a new attribute with that slot; the caller sets its file name.
    attribute& append_attribute(int slot);
    // The first attribute with that slot, or null.
    attribute* find_attribute(int slot);
    int attribute_count() const { return int(attributes.size()); }

    std::unique_ptr<char[]> name;
    std::vector<std::unique_ptr<attribute>> attributes;
    tarlo::material* material = nullptr;
    bool has_material = false;
};

}  // namespace tarlo
