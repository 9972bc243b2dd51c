// Shared by the fuzz targets: fatal errors end one input (they unwind as
// fatal_error), and inputs are served from a scratch archive file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace tarlo::fuzzing {

// Installs the unwinding fatal handler once.
void prepare();
// Writes bytes to this process's scratch file (removed at exit); returns its name.
std::string write_scratch(const std::uint8_t* data, std::size_t size);
// An archive holding data as the single member `member`; returns its name.
std::string archive_with(const char* member, const std::uint8_t* data, std::size_t size);

}  // namespace tarlo::fuzzing
