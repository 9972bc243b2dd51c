/*
 * Serves disk files through C streams and tracks which names were opened. dossystem::open records
 * the name, opens a stream and wraps it in a dosfile; the other handle calls cast back to dosfile
 * to reach that stream, until close ends both. A handle must therefore come from the same
 * dossystem and is dead after close. exists probes the disk without a handle and leaves used_names
 * alone.
 */
#include "resources/filesystem.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <new>
#include <string>

#include "core/fatal.h"

namespace tarlo {

bool names_equal(const char* a, const char* b)
{
    // Only ASCII letters fold: other bytes (including high ones) must match.
    auto fold = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c; };
    for (;; ++a, ++b) {
        const int ca = fold(static_cast<unsigned char>(*a));
        const int cb = fold(static_cast<unsigned char>(*b));
        // Testing for a difference first means the zero test below is reached with both names at
        // the same byte. "ab" against "abc" fails here as 0 against 'c'.
        if (ca != cb)
            return false;
        if (ca == 0)
            return true;
    }
}

void name_list::record(const char* name)
{
    if (!contains(name))
        names_.emplace_back(name);
}

bool name_list::contains(const char* name) const
{
    for (const std::string& n : names_)
        if (names_equal(n.c_str(), name))
            return true;
    return false;
}

filesystem::filesystem() : used_names(std::make_unique<name_list>()) {}
filesystem::~filesystem() = default;

const char* const dos_prefix = "";

namespace {

std::FILE* stream_of(file_handle* handle)
{
    // The cast is unchecked: a handle made by another file system would be misread.
    return static_cast<dosfile*>(handle)->stream;
}

int whence_of(int whence)
{
    switch (whence) {
    case 0: return SEEK_SET;
    case 1: return SEEK_CUR;
    case 2: return SEEK_END;
    default: return -1;
    }
}

// Opening a FIFO for reading would wait for a writer forever; without
// O_NONBLOCK it opens at once and size() then refuses it.
std::FILE* open_for_reading(const char* path, const char* mode)
{
    const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    const int flags = ::fcntl(fd, F_GETFL);
    // Non-blocking mode is needed just for the open itself; clearing it lets later stream reads
    // wait for data normally.
    if (flags >= 0)
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    std::FILE* f = ::fdopen(fd, mode);
    // A failed fdopen does not take over the descriptor, so it would leak without this close.
    if (f == nullptr)
        ::close(fd);
    return f;
}

}  // namespace

file_handle* dossystem::open(const char* name, const char* mode)
{
    record_name(name);
    const std::string path = std::string(dos_prefix) + name;
    // The descriptor route opens read-only, so it takes exactly "r" and "rb"; a mode such as "wb"
    // needs fopen to create the file.
    std::FILE* f = std::strcmp(mode, "rb") == 0 || std::strcmp(mode, "r") == 0 ? open_for_reading(path.c_str(), mode)
                                                                                  : std::fopen(path.c_str(), mode);
    if (f == nullptr)
        fatal("Unable to open file %s", name);
    auto* handle = new (std::nothrow) dosfile(this, f);
    check_alloc(handle);
    return handle;
}

int dossystem::close(file_handle* handle)
{
    // fclose ends the stream even when it reports an error, so the handle is deleted either way
    // and the result passed on.
    const int result = std::fclose(stream_of(handle));
    delete static_cast<dosfile*>(handle);
    return result;
}

std::size_t dossystem::read(void* buffer, std::size_t size, std::size_t count, file_handle* handle)
{
    return std::fread(buffer, size, count, stream_of(handle));
}

int dossystem::getc(file_handle* handle)
{
    return std::fgetc(stream_of(handle));
}

int dossystem::seek(file_handle* handle, std::int32_t offset, int whence)
{
    const int w = whence_of(whence);
    if (w < 0)
        return -1;
    return std::fseek(stream_of(handle), offset, w);
}

std::int32_t dossystem::tell(file_handle* handle)
{
    return std::int32_t(std::ftell(stream_of(handle)));
}

std::int32_t dossystem::size(file_handle* handle)
{
    std::FILE* f = stream_of(handle);
    // A folder, FIFO or device has no size of its own, and a size past the
    // 32-bit range would come back wrapped: both answer -1.
    struct stat st {};
    if (::fstat(::fileno(f), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > INT32_MAX)
        return -1;
    // The position is saved and put back, so a caller can ask for the size in the middle of
    // reading.
    const long here = std::ftell(f);
    std::fseek(f, 0, SEEK_END);
    const long end = std::ftell(f);
    std::fseek(f, here, SEEK_SET);
    return std::int32_t(end);
}

bool dossystem::exists(const char* name)
{
    const std::string path = std::string(dos_prefix) + name;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr)
        return false;
    std::fclose(f);
    return true;
}

dossystem disk_filesystem;
// An address constant, set before dynamic initialisation runs; the object itself is usable once
// its constructor has created used_names.
filesystem* current_filesystem = &disk_filesystem;

}  // namespace tarlo
