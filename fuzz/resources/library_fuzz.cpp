// The archive reader on arbitrary files: open, then read every member in
// pieces of several sizes and seek around in it.
#include <cstdint>
#include <vector>

#include "fuzz_archive.h"
#include "resources/library.h"
#include "shell/fatal.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace tarlo;
    fuzzing::prepare();
    const std::string path = fuzzing::write_scratch(data, size);
    try {
        libsystem lib(path.c_str());
        std::vector<std::uint8_t> buffer(4096);
        for (std::size_t i = 0; i < lib.entries().size(); ++i) {
            file_handle* f = lib.open(lib.entries()[i].name, "rb");
            const std::size_t element = 1 + i % 5;
            while (lib.read(buffer.data(), element, buffer.size() / element, f) > 0) {
            }
            lib.seek(f, -3, 2);
            lib.getc(f);
            lib.seek(f, 1, 1);
            lib.getc(f);
            lib.close(f);
            file_handle* g = lib.open_entry(i);
            lib.size(g);
            lib.close(g);
        }
    } catch (const fatal_error&) {
    }
    return 0;
}
