// A module that ends early: one order of one pattern, a looped square wave
// struck on the first row, `rows` rows at `speed` ticks per row and `bpm`.
// Written to `path` as an .xm file; returns its length in seconds.
#pragma once

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "xm_writer.h"

namespace tarlo::testing {

inline double write_short_module(const std::string& path, int rows = 64, int speed = 1, int bpm = 250)
{
    datagen::xm_module m;
    m.channels = 2;
    m.speed = speed;
    m.bpm = bpm;
    m.orders = {0};
    datagen::xm_pattern p(rows, m.channels);
    p.at(0, 0) = {49, 1, 0x50, 0, 0};  // C-4, instrument 1, full volume
    m.patterns.push_back(p);
    datagen::xm_instrument square;
    square.name = "square";
    for (int i = 0; i < 64; ++i)
        square.sample.data.push_back(i < 32 ? 12000 : -12000);
    square.sample.loop = datagen::xm_loop::forward;
    square.sample.loop_length = 64;
    m.instruments.push_back(square);
    const std::vector<std::uint8_t> bytes = datagen::write_xm(m);
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
    return rows * speed * 2.5 / bpm;
}

}  // namespace tarlo::testing
