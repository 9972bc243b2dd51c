// The module writer's patterns, read back cell by cell by libopenmpt.
#include <libopenmpt/libopenmpt.hpp>

#include <gtest/gtest.h>

#include "xm_writer.h"

namespace tarlo::datagen {
namespace {

xm_module tiny_module()
{
    xm_module m;
    m.name = "tiny";
    m.channels = 4;
    xm_pattern p(8, 4);
    p.at(0, 0) = {49, 1, 0x30, 0, 0};       // C-4, instrument 1, volume 32
    p.at(2, 1) = {58, 2, 0, 0, 0};          // A-4 without volume
    p.at(3, 2) = {xm_key_off, 0, 0, 0, 0};  // key off alone
    p.at(5, 3) = {61, 1, 0x50, 0, 0};       // every field present but the effect
    p.at(7, 3) = {37, 2, 0x10, 0, 0};       // C-3 at volume 0
    m.patterns.push_back(p);
    m.orders = {0};
    for (int i = 0; i < 2; ++i) {
        xm_instrument ins;
        ins.name = i ? "second" : "first";
        ins.sample.data = {0, 1000, -1000, 32767, -32768, 0};
        ins.sample.loop = xm_loop::forward;
        ins.sample.loop_length = 6;
        m.instruments.push_back(ins);
    }
    return m;
}

TEST(xm_writer, CellsReadBackAsWritten)
{
    openmpt::module mod(write_xm(tiny_module()));
    ASSERT_EQ(mod.get_num_patterns(), 1);
    ASSERT_EQ(mod.get_pattern_num_rows(0), 8);
    ASSERT_EQ(mod.get_num_channels(), 4);
    ASSERT_EQ(mod.get_num_instruments(), 2);
    EXPECT_EQ(mod.get_instrument_names()[1], "second");
    const struct {
        int row, channel;
        int note, instrument, volume;  // volume -1: no volume command
    } cases[] = {
        {0, 0, 49, 1, 32}, {2, 1, 58, 2, -1}, {5, 3, 61, 1, 64}, {7, 3, 37, 2, 0},
        {1, 0, 0, 0, -1},  // an empty cell between notes
    };
    using openmpt::module;
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "row " << c.row << " channel " << c.channel);
        // libopenmpt numbers notes an octave higher than the file does.
        EXPECT_EQ(mod.get_pattern_row_channel_command(0, c.row, c.channel, module::command_note), c.note ? c.note + 12 : 0);
        EXPECT_EQ(mod.get_pattern_row_channel_command(0, c.row, c.channel, module::command_instrument), c.instrument);
        if (c.volume >= 0) {
            EXPECT_EQ(mod.get_pattern_row_channel_command(0, c.row, c.channel, module::command_volume), c.volume);
        }
    }
    // Key off is the tracker's own "note off", not a pitch.
    EXPECT_EQ(mod.format_pattern_row_channel_command(0, 3, 2, module::command_note), "===");
}

}  // namespace
}  // namespace tarlo::datagen
