// Builds small 3DS files byte by byte for reader tests.
#pragma once

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace tarlo::testing {

using bytes = std::vector<std::uint8_t>;

// Low byte first, as 3DS files are little-endian. Shifting gives the same bytes on any host:
// 0x4110 is written as 10 41.
inline void put16(bytes& b, std::uint16_t v)
{
    b.push_back(static_cast<std::uint8_t>(v));
    b.push_back(static_cast<std::uint8_t>(v >> 8));
}
inline void put32(bytes& b, std::uint32_t v)
{
    put16(b, static_cast<std::uint16_t>(v));
    put16(b, static_cast<std::uint16_t>(v >> 16));
}
// Copies the bit pattern instead of converting the value, so 1.0f is written as 0x3F800000.
inline void putf(bytes& b, float f)
{
    std::uint32_t u;
    std::memcpy(&u, &f, 4);
    put32(b, u);
}
inline void puts0(bytes& b, const std::string& s)
{
    b.insert(b.end(), s.begin(), s.end());
    b.push_back(0);
}
inline void append(bytes& b, const bytes& more) { b.insert(b.end(), more.begin(), more.end()); }

// A chunk with its header; `extra` is added to the stored length (to forge
// lengths that run past their parent).
inline bytes chunk(std::uint16_t id, const bytes& contents, std::int64_t extra = 0)
{
    bytes b;
    put16(b, id);
    // The stored length includes the header, two bytes of id and four of length, so ten bytes of
    // contents give 16.
    put32(b, static_cast<std::uint32_t>(6 + contents.size() + extra));
    append(b, contents);
    return b;
}
inline bytes chunk(std::uint16_t id, std::initializer_list<bytes> parts)
{
    bytes c;
    for (const bytes& p : parts) append(c, p);
    return chunk(id, c);
}

inline bytes points(std::initializer_list<std::array<float, 3>> ps)
{
    bytes b;
    put16(b, static_cast<std::uint16_t>(ps.size()));
    for (const auto& p : ps)
        for (float f : p) putf(b, f);
    return chunk(0x4110, b);
}
// Each face is four 16-bit words. Children go after the face list but inside the chunk, so its
// length covers them.
inline bytes faces(std::initializer_list<std::array<std::uint16_t, 4>> fs, const bytes& children = {})
{
    bytes b;
    put16(b, static_cast<std::uint16_t>(fs.size()));
    for (const auto& f : fs)
        for (std::uint16_t v : f) put16(b, v);
    append(b, children);
    return chunk(0x4120, b);
}
// The zero-terminated name has to come before the sub-chunks.
inline bytes named(const std::string& name, std::initializer_list<bytes> parts)
{
    bytes b;
    puts0(b, name);
    for (const bytes& p : parts) append(b, p);
    return chunk(0x4000, b);
}

// The path depends only on name, so a second call with the same name overwrites the first file.
// The stream is a temporary that closes at the end of its statement, so the file is complete when
// the path is returned.
inline std::string write_temp(const std::string& name, const bytes& b)
{
    const std::filesystem::path p = std::filesystem::temp_directory_path() / ("tarlo_scene_" + name);
    std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
    return p.string();
}

}  // namespace tarlo::testing
