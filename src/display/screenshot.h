// Screenshots: the presented frame as an uncompressed 24-bit TGA file.
//
// `save_screenshot` writes the next free name of the series "SCR00001.TGA" ...
// "SCR99999.TGA", searching from 1 each time so that gaps left by deleted
// files are filled again; with every name taken it is fatal "You must be a
// fan!". The file: an 18-byte header (image type 2, 24 bits, origin at the
// bottom left), then the rows from the bottom one up, each pixel as blue,
// green, red; the transparency byte is dropped.
//
// A save that fails (the file cannot be created or written) leaves no file
// behind, says why in one line on standard error and returns false: the show
// goes on without the screenshot.
#pragma once

#include <string>

#include "resources/image.h"

namespace tarlo {

// The n-th name of the series, "SCR%05u.TGA".
std::string screenshot_name(unsigned n);

// A plain existence test on the disk.
using file_exists_test = bool (*)(const std::string& path);
bool file_exists(const std::string& path);

// The first free name of the series inside `directory` ("" or a path ending
// in '/'), as directory + name; fatal "You must be a fan!" when all 99999
// exist.
std::string find_screenshot_name(const std::string& directory, file_exists_test exists = file_exists);

// Writes the picture as the next screenshot in `directory` (the working
// directory by default). True when the file was written.
bool save_screenshot(const image32& picture, const std::string& directory = "");

// Writes the picture to `file_name`, which must not exist yet. True when the
// whole file was written; otherwise nothing is left and standard error says why.
bool write_tga(const image32& picture, const std::string& file_name);

}  // namespace tarlo
