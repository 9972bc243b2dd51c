#include "fuzz_archive.h"

#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "archive_fixture.h"
#include "shell/fatal.h"

namespace tarlo::fuzzing {

void prepare()
{
    static const bool done = [] {
        set_fatal_handler(&throw_fatal_error);
        return true;
    }();
    (void)done;
}

std::string write_scratch(const std::uint8_t* data, std::size_t size, const char* suffix)
{
    const std::string name =
        (std::filesystem::temp_directory_path() / ("tarlo-fuzz-" + std::to_string(::getpid()) + suffix)).string();
    std::FILE* f = std::fopen(name.c_str(), "wb");
    if (f == nullptr)
        std::abort();
    if (size > 0)
        std::fwrite(data, 1, size, f);
    std::fclose(f);
    return name;
}

std::string archive_with(const char* member, const std::uint8_t* data, std::size_t size)
{
    const testing::bytes archive = testing::build_archive({{member, testing::bytes(data, data + size)}});
    return write_scratch(archive.data(), archive.size(), ".dat");
}

}  // namespace tarlo::fuzzing
