// Encoders for the generated pictures: palette PNG, RGBA PNG, RGB PNG and
// baseline JPEG, all into memory. Output depends only on the input pixels.
//
// RGBA pictures are stored the way the show's sprite and font code reads
// them: colour pre-multiplied by coverage (so no channel exceeds alpha), and
// every pixel whose alpha rounds to 0 stored as exactly (0, 0, 0, 0), which
// the loader turns into the empty value 0xFF000000.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "canvas.h"

namespace tarlo::datagen {

struct indexed_picture {
    int width = 0, height = 0;
    std::vector<std::uint8_t> indices;          // width × height
    std::array<colour, 256> palette{};
};

std::vector<std::uint8_t> encode_png_indexed(const indexed_picture& p);
std::vector<std::uint8_t> encode_png_rgba(const canvas& c);
std::vector<std::uint8_t> encode_png_rgb(const canvas& c);  // composited over black
std::vector<std::uint8_t> encode_jpeg(const canvas& c, int quality);

// The stored bytes of one canvas pixel (r, g, b, a), as encode_png_rgba
// writes it.
std::array<std::uint8_t, 4> stored_rgba(const pixel& p);

}  // namespace tarlo::datagen
