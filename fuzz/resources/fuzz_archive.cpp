/*
 * Wraps one fuzz input as the single member of an archive built in memory and puts it on disk
 * under a name fixed by the process id, so a later input overwrites the earlier file. Callers run
 * prepare first, which makes fatal errors throw and has the file removed at exit.
 */
#include "fuzz_archive.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "archive_fixture.h"
#include "core/fatal.h"

namespace tarlo::fuzzing {

namespace {

std::string scratch_name()
{
    return (std::filesystem::temp_directory_path() / ("tarlo-fuzz-" + std::to_string(::getpid()) + ".dat")).string();
}

void remove_scratch()
{
    std::remove(scratch_name().c_str());
}

}  // namespace

void prepare()
{
    // The initialiser runs on the first call alone, so the removal is registered once.
    static const bool done = [] {
        set_fatal_handler(&throw_fatal_error);
        std::atexit(remove_scratch);
        return true;
    }();
    (void)done;
}

std::string write_scratch(const std::uint8_t* data, std::size_t size)
{
    const std::string name = scratch_name();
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
    return write_scratch(archive.data(), archive.size());
}

}  // namespace tarlo::fuzzing
