// Both PNG loaders on arbitrary bytes served as an archive member.
#include <cstdint>

#include "fuzz_archive.h"
#include "resources/filesystem.h"
#include "resources/load_png.h"
#include "core/fatal.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace tarlo;
    fuzzing::prepare();
    use_library(fuzzing::archive_with("in.png", data, size).c_str());
    try {
        load_png32("in.png");
    } catch (const fatal_error&) {
    }
    // A separate try lets this loader run even when the first one ended in a fatal error.
    try {
        // Asks in upper case for the member stored as in.png.
        load_png8("IN.PNG");
    } catch (const fatal_error&) {
    }
    current_filesystem = &disk_filesystem;
    return 0;
}
