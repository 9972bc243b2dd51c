// The members of the show's archive, made in memory, each with the kind of
// loader the show reads it with (tests check every member with that loader).
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "max3ds_writer.h"

namespace tarlo::datagen {

enum class member_kind {
    palette_picture,  // load_png8
    alpha_picture,    // load_png32, drawn by blits (flares, backgrounds)
    sprite,           // load_sprite: exact empties, pre-multiplied colour
    font71,           // info font: 71 glyphs
    font56,           // scroller fonts: 56 glyphs
    photo,            // load_jpeg
    texture,          // load_texture_image: square power of two up to 256
    scene,            // load_3ds
};

struct member {
    std::string name;
    member_kind kind;
    std::vector<std::uint8_t> bytes;
};

inline constexpr const char* info_charset = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz!/,.01234567890()[]";
inline constexpr const char* scroller_charset = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz!/,.";

// Font pictures rendered from the DejaVu files in font_dir; empty when a
// font cannot be read.
std::vector<member> make_fonts(const std::filesystem::path& font_dir);
// Every picture and texture; captions use the fonts in font_dir.
std::vector<member> make_pictures(const std::filesystem::path& font_dir);
// Every 3D scene, as models and as files.
std::vector<std::pair<std::string, scene3ds>> scene_models();
std::vector<member> make_scenes();

}  // namespace tarlo::datagen
