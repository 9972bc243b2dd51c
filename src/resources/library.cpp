/*
 * Reads named members out of one archive file and writes such archives. Both directions share the
 * same byte helpers for integers and scrambling. The reading constructor checks the whole
 * directory once, and the later calls rely on that. A handle carries just a directory entry and a
 * position, so seeking touches no file and read places the shared stream itself. The writer goes
 * over its names twice, first to measure and then to copy, and its output takes the target's name
 * only at the final commit.
 */
#include "resources/library.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <new>
#include <string>

#include "core/fatal.h"

namespace tarlo {

namespace {

// Assembling the value byte by byte works on any host byte order and needs no alignment, which
// 21-byte records would not give. Bytes 10 02 00 00 in hex yield 0x210, or 528. Each byte is
// widened to unsigned first, so a high top byte is never shifted into the sign bit of an int.
std::uint32_t get_u32(const std::uint8_t* p)
{
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

void put_u32(std::uint8_t* p, std::uint32_t v)
{
    p[0] = std::uint8_t(v);
    p[1] = std::uint8_t(v >> 8);
    p[2] = std::uint8_t(v >> 16);
    p[3] = std::uint8_t(v >> 24);
}

// XOR with a constant undoes itself, so the same call scrambles on writing and restores on
// reading. It works in place.
void scramble(std::uint8_t* bytes, std::size_t n)
{
    for (std::size_t i = 0; i < n; ++i)
        bytes[i] ^= library_scramble_byte;
}

// The cast is unchecked: the handle must come from open or open_entry of a libsystem, not from
// another kind of file system.
libfile* member(file_handle* handle)
{
    return static_cast<libfile*>(handle);
}

}  // namespace

std::uint32_t library_entry::size() const
{
    return get_u32(size_bytes);
}

std::uint32_t library_entry::offset() const
{
    return get_u32(offset_bytes);
}

libsystem::libsystem(const char* archive_name) : stream_(std::fopen(archive_name, "rb")), count_(0)
{
    if (stream_ == nullptr)
        fatal("Library file %s not found", archive_name);

    // Nothing from the file is trusted until it is shown to lie inside it.
    auto invalid = [&] {
        // The destructor does not run for an object whose constructor never finished, so the
        // stream is closed here in case fatal unwinds.
        std::fclose(stream_);
        stream_ = nullptr;
        fatal("File %s is not a valid Tolvarine Library File", archive_name);
    };
    std::fseek(stream_, 0, SEEK_END);
    const long file_size = std::ftell(stream_);
    std::uint8_t trailer[library_trailer_size] = {};
    // A failed ftell gives -1, which this first test rejects along with files shorter than a
    // trailer.
    if (file_size < library_trailer_size || std::fseek(stream_, -library_trailer_size, SEEK_END) != 0 ||
        std::fread(trailer, 1, sizeof trailer, stream_) != sizeof trailer)
        invalid();
    if (std::memcmp(trailer + 8, library_magic, 4) != 0)
        invalid();

    const std::uint64_t directory_offset = get_u32(trailer);
    const std::uint32_t count = get_u32(trailer + 4);
    const std::uint64_t data_end = std::uint64_t(file_size) - library_trailer_size;
    // The offset is compared first so that the subtraction cannot wrap. In a 100-byte file
    // data_end is 88; a directory at 46 with 2 entries needs 42 bytes and just fits, while 3
    // entries need 63 and are refused.
    if (count > std::uint32_t(INT32_MAX) || directory_offset > data_end ||
        std::uint64_t(count) * library_entry_size > data_end - directory_offset)
        invalid();

    directory_.resize(count);
    if (count > 0 && (std::fseek(stream_, long(directory_offset), SEEK_SET) != 0 ||
                      std::fread(directory_.data(), library_entry_size, count, stream_) != count))
        invalid();
    for (const library_entry& e : directory_) {
        // The sum is taken in 64 bits, so a large offset cannot wrap around to a small one. The
        // size limit lets positions and size() use a signed 32-bit integer.
        if (std::memchr(e.name, 0, library_name_size) == nullptr || e.size() > std::uint32_t(INT32_MAX) ||
            std::uint64_t(e.offset()) + e.size() > std::uint64_t(file_size))
            invalid();
    }
    count_ = std::int32_t(count);
}

libsystem::~libsystem()
{
    if (stream_)
        std::fclose(stream_);
}

// Linear search in stored order. The result points into directory_, which is not resized after
// construction, so it stays valid as long as the libsystem does.
const library_entry* libsystem::find(const char* name) const
{
    for (std::int32_t i = 0; i < count_; ++i)
        if (names_equal(directory_[i].name, name))
            return &directory_[i];
    return nullptr;
}

file_handle* libsystem::open(const char* name, const char* mode)
{
    record_name(name);
    const library_entry* e = find(name);
    if (e == nullptr)
        fatal("File not found in library: %s", name);
    auto* handle = new (std::nothrow) libfile(this, e);
    check_alloc(handle);
    return handle;
}

// Skips the name lookup, so an entry hidden behind an earlier one with an equal name can still be
// reached.
file_handle* libsystem::open_entry(std::size_t index)
{
    if (index >= directory_.size())
        fatal("No entry %zu in library", index);
    auto* handle = new (std::nothrow) libfile(this, &directory_[index]);
    check_alloc(handle);
    return handle;
}

int libsystem::close(file_handle* handle)
{
    delete member(handle);
    return 0;
}

std::size_t libsystem::read(void* buffer, std::size_t size, std::size_t count, file_handle* handle)
{
    libfile* f = member(handle);
    if (size == 0)
        return 0;
    // Only whole elements are delivered. With 10 bytes in the member, position 4 and size 4, one
    // element is available: 4 bytes are read, the position becomes 8 and the last 2 bytes stay
    // unread. Position never exceeds the member size, so the subtraction cannot wrap.
    const std::size_t available = (std::size_t(f->entry->size()) - std::size_t(f->position)) / size;
    const std::size_t n = std::min(count, available);
    std::fseek(stream_, long(f->entry->offset()) + f->position, SEEK_SET);
    const std::size_t r = std::fread(buffer, size, n, stream_);
    scramble(static_cast<std::uint8_t*>(buffer), r * size);
    f->position += std::int32_t(r * size);
    return r;
}

int libsystem::getc(file_handle* handle)
{
    std::uint8_t byte;
    // The byte is unsigned, so 0xFF comes back as 255 and stays distinct from the -1 for end of
    // member.
    return read(&byte, 1, 1, handle) == 1 ? byte : -1;
}

int libsystem::seek(file_handle* handle, std::int32_t offset, int whence)
{
    libfile* f = member(handle);
    const std::int64_t size = f->entry->size();
    std::int64_t target;
    switch (whence) {
    case 0: target = offset; break;
    case 1: target = std::int64_t(f->position) + offset; break;
    case 2: target = size + offset; break;
    default: fatal("Illegal mode in fseek()");
    }
    // Out-of-range targets are not errors. In a 100-byte member at position 90, moving by 50 gives
    // 140 and lands on 100; 120 before the end gives -20 and lands on 0.
    f->position = std::int32_t(std::clamp<std::int64_t>(target, 0, size));
    return 0;
}

std::int32_t libsystem::tell(file_handle* handle)
{
    return member(handle)->position;
}

std::int32_t libsystem::size(file_handle* handle)
{
    return std::int32_t(member(handle)->entry->size());
}

// Unlike open, a query here does not record the name.
bool libsystem::exists(const char* name)
{
    return find(name) != nullptr;
}

namespace {

std::unique_ptr<libsystem> current_library;

}  // namespace

void use_library(const char* name)
{
    auto library = std::unique_ptr<libsystem>(new (std::nothrow) libsystem(name));
    check_alloc(library.get());
    // The global pointer moves to the new library before the assignment below destroys the old
    // one. Handles from the old library must not be read afterwards, as their entries go with it.
    current_filesystem = library.get();
    current_library = std::move(library);
}

namespace {

// The archive being written lives under a temporary name beside its target
// until it is complete; anything short of that leaves the target untouched.
class pending_output {
public:
    pending_output(const char* target, bool append)
        : target_(target), path_(resolved(target)), temp_(path_ + ".XXXXXX")
    {
        // mkstemp replaces the X characters in temp_ with the name it chose. Being in the target's
        // directory keeps the later rename within one file system.
        const int fd = ::mkstemp(temp_.data());
        if (fd < 0)
            fatal(append ? "Unable to append to file %s" : "Unable to create file %s", target);
        // A replaced archive keeps its permissions; a new one gets the usual ones.
        struct stat st {};
        if (::stat(target, &st) == 0) {
            ::fchmod(fd, st.st_mode & 07777);
        } else {
            // The mask can only be read by setting it, so it is put back at once; it is shared by
            // the whole process. A mask of 022 gives mode 0644.
            const mode_t mask = ::umask(0);
            ::umask(mask);
            ::fchmod(fd, 0666 & ~mask);
        }
        stream_ = ::fdopen(fd, "wb");
        // The destructor will not run for this half-built object, so descriptor and temporary file
        // are released by hand.
        if (stream_ == nullptr) {
            ::close(fd);
            ::unlink(temp_.c_str());
            fatal(append ? "Unable to append to file %s" : "Unable to create file %s", target);
        }
    }
    ~pending_output()
    {
        if (stream_)
            std::fclose(stream_);
        if (!committed_)
            ::unlink(temp_.c_str());
    }
    pending_output(const pending_output&) = delete;
    pending_output& operator=(const pending_output&) = delete;

    std::FILE* stream() const { return stream_; }

    void commit()
    {
        // stream_ is cleared first so the destructor cannot close it again. fclose flushes
        // buffered data, so a late write error shows up here, before the rename. committed_ is set
        // last; until then the destructor removes the temporary file.
        std::FILE* f = stream_;
        stream_ = nullptr;
        if (std::fclose(f) != 0 || std::rename(temp_.c_str(), path_.c_str()) != 0)
            fatal("Error writing file %s", target_);
        committed_ = true;
    }

private:
    // An output that is a link is replaced where it points, as writing
    // through it would, and the link stays.
    static std::string resolved(const char* target)
    {
        std::error_code error;
        if (!std::filesystem::is_symlink(target, error))
            return target;
        const std::filesystem::path real = std::filesystem::weakly_canonical(target, error);
        return error ? std::string(target) : real.string();
    }

    const char* target_;
    // Must stay declared before temp_, which is initialised from it.
    std::string path_;
    std::string temp_;
    std::FILE* stream_ = nullptr;
    bool committed_ = false;
};

}  // namespace

void write_library(filesystem& source, const char* output_name, const char* free_text, bool append)
{
    // A 13-character name would leave its entry without a terminator.
    for (const std::string& name : *source.used_names)
        if (name.size() >= std::size_t(library_name_size))
            fatal("File name %s is longer than %d characters", name.c_str(), library_name_size - 1);

    // Every size and offset must fit its 32-bit field, and the reader takes
    // member sizes up to 2^31 - 1 only: all is checked before a byte is written.
    std::uint64_t start = 0;
    std::FILE* earlier = nullptr;
    // A missing file is not an error and leaves start at 0, giving an ordinary new archive. After
    // appending to an archive, readers see only the new members, because they follow the last
    // trailer.
    if (append) {
        earlier = std::fopen(output_name, "rb");
        if (earlier == nullptr && errno != ENOENT)
            fatal("Unable to append to file %s", output_name);
        if (earlier != nullptr) {
            struct stat st {};
            if (::fstat(::fileno(earlier), &st) != 0 || !S_ISREG(st.st_mode)) {
                std::fclose(earlier);
                fatal("Unable to append to file %s", output_name);
            }
            start = std::uint64_t(st.st_size);
        }
    }
    struct closer {
        std::FILE*& f;
        ~closer()
        {
            if (f)
                std::fclose(f);
        }
    } earlier_guard{earlier};

    std::vector<std::int32_t> sizes;
    // Running offset of the next member. With start 100 and sizes 30 and 50, members begin at 100
    // and 130 and the directory at 180.
    std::uint64_t end = start;
    for (const std::string& name : *source.used_names) {
        file_handle* in = current_filesystem->open(name.c_str(), "rb");
        const std::int32_t size = current_filesystem->size(in);
        current_filesystem->close(in);
        if (size < 0)
            fatal("File %s is not a regular file of at most %d bytes", name.c_str(), INT32_MAX);
        if (end > UINT32_MAX)
            fatal("Library file %s would be too large: member %s starts past 4 GiB", output_name, name.c_str());
        sizes.push_back(size);
        end += std::uint64_t(size);
    }
    if (end > UINT32_MAX)
        fatal("Library file %s would be too large: its directory starts past 4 GiB", output_name);

    pending_output output(output_name, append);
    std::FILE* out = output.stream();
    // Zero lengths are skipped, which covers the null pointers of an empty directory or absent
    // free text.
    auto write = [&](const void* data, std::size_t n) {
        if (n > 0 && std::fwrite(data, 1, n, out) != n)
            fatal("Error writing file %s", output_name);
    };

    std::vector<std::uint8_t> buffer(std::size_t(1) << 20);
    if (earlier != nullptr) {
        std::uint64_t copied = 0;
        for (std::size_t n; (n = std::fread(buffer.data(), 1, buffer.size(), earlier)) > 0; copied += n)
            write(buffer.data(), n);
        // All offsets were computed from start, so a file that changed length since it was
        // measured cannot be used.
        if (copied != start)
            fatal("Unable to append to file %s", output_name);
    }

    std::vector<library_entry> directory(sizes.size());
    std::uint64_t position = start;
    std::size_t i = 0;
    for (const std::string& name : *source.used_names) {
        file_handle* in = current_filesystem->open(name.c_str(), "rb");
        const std::int32_t size = sizes[i];
        library_entry& e = directory[i++];
        // Clearing the record supplies the NUL padding after the name.
        std::memset(&e, 0, sizeof e);
        std::memcpy(e.name, name.c_str(), name.size());
        put_u32(e.size_bytes, std::uint32_t(size));
        put_u32(e.offset_bytes, std::uint32_t(position));
        // The range checks and later offsets rest on the size measured in the first pass, so it
        // must still hold.
        if (current_filesystem->size(in) != size) {
            current_filesystem->close(in);
            fatal("File %s changed while it was packed", name.c_str());
        }
        std::size_t left = std::size_t(size);
        // An empty member skips the loop but keeps its directory entry.
        while (left > 0) {
            const std::size_t want = std::min(left, buffer.size());
            const std::size_t got = current_filesystem->read(buffer.data(), 1, want, in);
            if (got != want) {
                current_filesystem->close(in);
                fatal("Error reading file %s", name.c_str());
            }
            scramble(buffer.data(), got);
            write(buffer.data(), got);
            left -= got;
        }
        current_filesystem->close(in);
        position += std::uint64_t(size);
    }

    std::uint8_t trailer[library_trailer_size];
    // After the last member, position is where the directory starts.
    put_u32(trailer, std::uint32_t(position));
    put_u32(trailer + 4, std::uint32_t(directory.size()));
    std::memcpy(trailer + 8, library_magic, 4);
    write(directory.data(), directory.size() * library_entry_size);
    write(free_text, free_text ? std::strlen(free_text) : 0);
    write(trailer, sizeof trailer);
    output.commit();
}

}  // namespace tarlo
