/*
 * Gives the archive tests temporary folders, file helpers and a builder of archives in memory. The
 * builder lays down prefix bytes, scrambled member data, a directory of 21-byte entries, free text
 * and a 12-byte trailer, in that order, noting offsets as it goes for the directory to use.
 */
#include "archive_fixture.h"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

#include "resources/library.h"

namespace tarlo::testing {

scratch_dir::scratch_dir()
{
    // mkdtemp fills in the name inside this string's own buffer.
    std::string pattern = (std::filesystem::temp_directory_path() / "tarlo-res-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr)
        std::abort();
    path_ = pattern;
}

scratch_dir::~scratch_dir()
{
    // The overload with an error code reports failure without throwing, as a destructor must not
    // throw.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::string scratch_dir::write(const std::string& name, const bytes& data) const
{
    const std::string full = file(name);
    std::ofstream out(full, std::ios::binary);
    out.write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
    return full;
}

bytes read_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bytes text_bytes(const std::string& text)
{
    return bytes(text.begin(), text.end());
}

void put_u32(bytes& b, std::size_t at, std::uint32_t v)
{
    // Lowest byte first, whatever the host's byte order.
    for (int i = 0; i < 4; ++i)
        b[at + i] = std::uint8_t(v >> (8 * i));
}

bytes build_archive(const std::vector<archive_member>& members, const std::string& free_text, std::size_t prefix)
{
    bytes out(prefix, 0x33);
    std::vector<std::uint32_t> offsets;
    for (const auto& m : members) {
        // Counted from the start of the output, prefix included.
        offsets.push_back(std::uint32_t(out.size()));
        for (std::uint8_t c : m.data)
            out.push_back(c ^ library_scramble_byte);
    }
    const std::uint32_t directory = std::uint32_t(out.size());
    for (std::size_t i = 0; i < members.size(); ++i) {
        const std::size_t at = out.size();
        out.resize(at + 21, 0);
        // The resize has zeroed the field, so short names end in zeros, while one of 13 bytes or
        // more fills it with no terminator.
        std::memcpy(out.data() + at, members[i].name.data(), std::min<std::size_t>(members[i].name.size(), 13));
        put_u32(out, at + 13, std::uint32_t(members[i].data.size()));
        put_u32(out, at + 17, offsets[i]);
    }
    out.insert(out.end(), free_text.begin(), free_text.end());
    // With no prefix or text, one 5-byte member puts the directory at 5 and the trailer at 26.
    const std::size_t at = out.size();
    out.resize(at + 12);
    put_u32(out, at, directory);
    put_u32(out, at + 4, std::uint32_t(members.size()));
    std::memcpy(out.data() + at + 8, "OYZO", 4);
    return out;
}

}  // namespace tarlo::testing
