// The JPEG loader on arbitrary bytes served as an archive member.
#include <cstdint>

#include "fuzz_archive.h"
#include "resources/filesystem.h"
#include "resources/load_jpeg.h"
#include "core/fatal.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace tarlo;
    fuzzing::prepare();
    use_library(fuzzing::archive_with("in.jpg", data, size).c_str());
    try {
        load_jpeg("in.jpg");
    } catch (const fatal_error&) {
    }
    current_filesystem = &disk_filesystem;
    return 0;
}
