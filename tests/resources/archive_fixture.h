// Scratch folders and hand-built archives for the file system tests.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace tarlo::testing {

using bytes = std::vector<std::uint8_t>;

// A fresh folder under the system's temporary folder, removed at the end.
class scratch_dir {
public:
    scratch_dir();
    ~scratch_dir();
    const std::filesystem::path& path() const { return path_; }
    std::string file(const std::string& name) const { return (path_ / name).string(); }
    // Writes data to name inside the folder; returns the full path.
    std::string write(const std::string& name, const bytes& data) const;

private:
    std::filesystem::path path_;
};

bytes read_file(const std::string& path);
bytes text_bytes(const std::string& text);

struct archive_member {
    std::string name;  // stored as given, up to 13 bytes
    bytes data;
};

// An archive laid out the way the writer lays it out: data, directory, free
// text, trailer. Offsets start after `prefix` bytes of unrelated content.
bytes build_archive(const std::vector<archive_member>& members, const std::string& free_text = "",
                    std::size_t prefix = 0);

void put_u32(bytes& b, std::size_t at, std::uint32_t v);

}  // namespace tarlo::testing
