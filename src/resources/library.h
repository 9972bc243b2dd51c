// The library archive: `libsystem` serves the members of one archive file by
// name with the operations of `filesystem`; `write_library` packs files into
// a new archive.
//
// Archive layout (integers 32-bit little-endian, offsets from the file start):
//   member data   every member's bytes in directory order, each byte XOR-ed
//                 with `library_scramble_byte`
//   directory     count entries of 21 bytes: name (13, NUL-padded, at most 12
//                 characters), size, offset of the first data byte
//   free text     anything; never read
//   trailer       last 12 bytes: directory offset, entry count, "OYZO"
//
// The archive comes from outside: the constructor refuses (fatal) a trailer,
// directory or member that does not fit inside the file and names without a
// terminator, before allocating anything sized by the file.
//
// All open members share the one archive stream; every read seeks it first,
// so members may be read in any interleaving. Single-threaded only.
#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

#include "resources/filesystem.h"

namespace tarlo {

// Every member byte is stored XOR-ed with this; reader and writer agree.
inline constexpr std::uint8_t library_scramble_byte = 0xA7;

inline constexpr char library_magic[4] = {'O', 'Y', 'Z', 'O'};
inline constexpr int library_entry_size = 21;
inline constexpr int library_name_size = 13;
inline constexpr int library_trailer_size = 12;

// One directory record exactly as stored.
struct library_entry {
    char name[library_name_size];
    std::uint8_t size_bytes[4];
    std::uint8_t offset_bytes[4];

    std::uint32_t size() const;
    std::uint32_t offset() const;
};
static_assert(sizeof(library_entry) == library_entry_size);

class libsystem : public filesystem {
public:
    // Opens the archive for the object's whole life and reads its directory.
    // Fatal: "Library file %s not found", "File %s is not a valid Tolvarine
    // Library File".
    explicit libsystem(const char* archive_name);
    ~libsystem() override;

    // Mode is ignored. Fatal "File not found in library: %s" when no entry
    // matches; the first matching entry wins.
    file_handle* open(const char* name, const char* mode) override;
    int close(file_handle* handle) override;
    std::size_t read(void* buffer, std::size_t size, std::size_t count, file_handle* handle) override;
    int getc(file_handle* handle) override;
    // Positions clamp to 0 .. member size; whence outside 0-2 is fatal.
    int seek(file_handle* handle, std::int32_t offset, int whence) override;
    std::int32_t tell(file_handle* handle) override;
    std::int32_t size(file_handle* handle) override;
    bool exists(const char* name) override;

    // The directory in stored order.
    const std::vector<library_entry>& entries() const { return directory_; }
    // Opens the index-th entry itself (case twins stay apart); records
    // nothing. index must be below entries().size().
    file_handle* open_entry(std::size_t index);

private:
    const library_entry* find(const char* name) const;

    std::FILE* stream_;
    std::vector<library_entry> directory_;
    std::int32_t count_;
};

// Handle of an archive member.
struct libfile : file_handle {
    libsystem* owner;
    const library_entry* entry;
    std::int32_t position = 0;
    libfile(libsystem* o, const library_entry* e) : owner(o), entry(e) {}
};

// Packs every name in source's used_names, in list order, reading each through
// current_filesystem, into output_name; free_text goes between directory and
// trailer. With append the archive follows the file's existing content (its
// offsets still count from the file start). Names longer than 12 characters,
// an input that is not a regular file or is over 2^31 - 1 bytes, and offsets
// past the 32-bit range are fatal before anything is written. The archive is
// written beside output_name under a temporary name and renamed over it only
// when complete, so a failure leaves an existing file as it was.
void write_library(filesystem& source, const char* output_name, const char* free_text, bool append);

}  // namespace tarlo
