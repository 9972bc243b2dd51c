// FastTracker II module (.xm) writer.
//
// Offers an in-memory module model (patterns of cells, instruments with one
// 16-bit sample each, volume envelopes, auto-vibrato) and `write_xm`, which
// serialises it into the bytes of an .xm file (version 0x0104, linear
// frequency table, packed pattern data, delta-coded samples).
// Notes: 1 = C-0 … 96 = B-7, 97 = key off, 0 = none. Volume column values are
// the raw column bytes (0x10 + volume for "set volume"). Everything is owned
// by value; the writer never fails for a model within the format's limits
// (at most 256 orders, 256 patterns, 128 instruments, 32 channels, 256 rows).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tarlo::datagen {

constexpr std::uint8_t xm_key_off = 97;

struct xm_cell {
    std::uint8_t note = 0;
    std::uint8_t instrument = 0;
    std::uint8_t volume = 0;
    std::uint8_t effect = 0;
    std::uint8_t param = 0;
};

struct xm_pattern {
    int rows = 64;
    int channels = 0;
    std::vector<xm_cell> cells;  // row-major: rows × channels

    xm_pattern(int row_count, int channel_count)
        : rows(row_count), channels(channel_count),
          cells(static_cast<std::size_t>(row_count * channel_count)) {}
    xm_cell& at(int row, int channel) { return cells[static_cast<std::size_t>(row * channels + channel)]; }
    const xm_cell& at(int row, int channel) const { return cells[static_cast<std::size_t>(row * channels + channel)]; }
};

struct xm_envelope_point {
    std::uint16_t tick = 0;
    std::uint16_t value = 0;  // 0 … 64
};

struct xm_envelope {
    std::vector<xm_envelope_point> points;  // at most 12; empty = envelope off
    int sustain = -1;                       // point index, -1 = none
    int loop_start = -1, loop_end = -1;     // point indices, -1 = no loop
};

enum class xm_loop : std::uint8_t { none = 0, forward = 1, ping_pong = 2 };

struct xm_sample {
    std::string name;
    std::vector<std::int16_t> data;
    std::uint32_t loop_start = 0;   // in samples
    std::uint32_t loop_length = 0;  // in samples
    xm_loop loop = xm_loop::none;
    std::uint8_t volume = 64;
    std::int8_t finetune = 0;       // 1/128 semitone
    std::uint8_t panning = 128;
    std::int8_t relative_note = 0;  // semitones added to the played note
};

struct xm_instrument {
    std::string name;
    xm_sample sample;
    xm_envelope volume_envelope;
    std::uint16_t fadeout = 0;
    std::uint8_t vibrato_type = 0, vibrato_sweep = 0, vibrato_depth = 0, vibrato_rate = 0;
};

struct xm_module {
    std::string name;
    std::string tracker = "tarlo datagen";
    int channels = 8;
    int speed = 6;
    int bpm = 125;
    int restart = 0;
    std::vector<std::uint8_t> orders;  // pattern index per order
    std::vector<xm_pattern> patterns;
    std::vector<xm_instrument> instruments;  // instrument 1 is instruments[0]
};

std::vector<std::uint8_t> write_xm(const xm_module& module);

}  // namespace tarlo::datagen
