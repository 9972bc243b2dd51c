// Brings up what the effects need to load from the generated show archive:
// the archive as the current file system, the render engine for scene
// loading, the blend tables and the shared frame objects. Done once per test
// process; tests skip when the archive has not been generated.
#pragma once

#include <string>

namespace tarlo::testing {

// Path of the generated archive.
std::string show_archive_path();

// True when the archive exists and everything is set up.
bool open_show_data();

}  // namespace tarlo::testing
