// The file system layer every loader reads show content through.
//
// `filesystem` is the abstract interface (fixed virtual slot order: destructor,
// open, close, read, getc, seek, tell, size, exists). `dossystem` serves plain
// disk files; `libsystem` (resources/library.h) serves archive members. All
// loaders use `current_filesystem`; it starts as the static `disk_filesystem`
// and `use_library` replaces it with an archive.
//
// Handles: `open` returns a new handle owned by the caller until it is given
// back to `close` of the same file system; `open` never returns null (a
// missing file is fatal). Positions and sizes are byte counts.
//
// Every file system keeps `used_names`: the distinct names opened through it,
// in order of first opening, compared ASCII case-insensitively. The archive
// writer packs exactly those files.
//
// Single-threaded: only the main thread loads content.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <list>
#include <memory>
#include <string>

namespace tarlo {

// Byte-wise comparison with 'A'-'Z' folded to 'a'-'z' and every other byte
// compared unchanged; the whole name counts (no directory stripped).
bool names_equal(const char* a, const char* b);

// Names in order of their first recording, no two equal under names_equal.
class name_list {
public:
    // Appends a copy of name unless an equal one is already listed.
    void record(const char* name);
    bool contains(const char* name) const;
    std::int32_t count() const { return std::int32_t(names_.size()); }
    auto begin() const { return names_.begin(); }
    auto end() const { return names_.end(); }

private:
    std::list<std::string> names_;
};

// An open file of some file system; only its file system knows what is inside.
struct file_handle {
    virtual ~file_handle() = default;
};

class filesystem {
public:
    std::unique_ptr<name_list> used_names;

    filesystem();
    filesystem(const filesystem&) = delete;
    filesystem& operator=(const filesystem&) = delete;

    virtual ~filesystem();
    // Records name in used_names, then opens it; mode is an fopen mode
    // (loaders pass "rb"). A missing file is fatal.
    virtual file_handle* open(const char* name, const char* mode) = 0;
    // Releases the handle.
    virtual int close(file_handle* handle) = 0;
    // Reads up to count whole elements of size bytes; returns how many.
    virtual std::size_t read(void* buffer, std::size_t size, std::size_t count, file_handle* handle) = 0;
    // The next byte as 0-255, or -1 at the end.
    virtual int getc(file_handle* handle) = 0;
    // whence: 0 from the start, 1 from the current position, 2 from the end.
    // Returns 0 on success.
    virtual int seek(file_handle* handle, std::int32_t offset, int whence) = 0;
    virtual std::int32_t tell(file_handle* handle) = 0;
    virtual std::int32_t size(file_handle* handle) = 0;
    // Whether name can be opened for reading; does not record it.
    virtual bool exists(const char* name) = 0;

    void record_name(const char* name) { used_names->record(name); }
};

// Plain disk files through buffered streams, named relative to the working
// directory.
class dossystem : public filesystem {
public:
    file_handle* open(const char* name, const char* mode) override;
    int close(file_handle* handle) override;
    std::size_t read(void* buffer, std::size_t size, std::size_t count, file_handle* handle) override;
    int getc(file_handle* handle) override;
    int seek(file_handle* handle, std::int32_t offset, int whence) override;
    std::int32_t tell(file_handle* handle) override;
    // -1 for anything but a regular file, and for a file larger than 2^31 - 1
    // bytes.
    std::int32_t size(file_handle* handle) override;
    bool exists(const char* name) override;
};

// Handle of a dossystem file.
struct dosfile : file_handle {
    dossystem* owner;
    std::FILE* stream;
    dosfile(dossystem* o, std::FILE* s) : owner(o), stream(s) {}
};

// Put before every disk file name (empty: names are used as given).
extern const char* const dos_prefix;

// The disk file system that is current before the archive is opened.
extern dossystem disk_filesystem;
extern filesystem* current_filesystem;

// Opens the archive (resources/library.h) and makes it the current file
// system. A library made current earlier is destroyed; the disk file system
// stays alive.
void use_library(const char* name);

}  // namespace tarlo
