// The show's data generator: everything the show reads, made from code.
//
// `generate_all` writes into `output_dir` the module "7davora2.xm" and the
// archive "tarlo.dat", staging every archive member as a plain file in
// `output_dir`/staging first. `font_dir` holds the DejaVu TrueType files the
// font pictures are rendered from. Returns false (after a message on stderr)
// when a file cannot be written or a font cannot be read.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace tarlo::datagen {

bool generate_all(const std::filesystem::path& output_dir, const std::filesystem::path& font_dir);

// Writes bytes to a file; false on failure.
bool write_file(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes);

}  // namespace tarlo::datagen
