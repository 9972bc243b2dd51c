// The files a capture writes: frames as PNG, the sound as WAV.
#pragma once

#include <cstdint>
#include <cstdio>
#include <span>
#include <string>

namespace tarlo::capture {

// Writes a picture of 32-bit little-endian XRGB pixels (the top byte is
// ignored) as an 8-bit RGB PNG. False, with the reason in `error`, when the
// file cannot be written; nothing is left behind then.
bool write_png_xrgb(const std::string& path, const std::uint8_t* pixels, int width, int height,
                    std::int32_t pitch, std::string& error);

// A 16-bit stereo PCM WAV file written as the samples come; the sizes in the
// header are filled in by `close`.
class wav_writer {
public:
    wav_writer() = default;
    wav_writer(const wav_writer&) = delete;
    wav_writer& operator=(const wav_writer&) = delete;
    ~wav_writer();

    bool open(const std::string& path, std::uint32_t rate, std::string& error);
    // Interleaved left/right values.
    bool write(std::span<const std::int16_t> samples);
    bool close(std::string& error);
    bool is_open() const { return file_ != nullptr; }

private:
    std::FILE* file_ = nullptr;
    std::string path_;
    std::uint64_t data_bytes_ = 0;
    bool failed_ = false;
};

}  // namespace tarlo::capture
