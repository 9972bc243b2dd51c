#include "xm_writer.h"

#include <algorithm>
#include <cstring>

namespace tarlo::datagen {
namespace {

struct byte_sink {
    std::vector<std::uint8_t> bytes;
    void u8(unsigned v) { bytes.push_back(static_cast<std::uint8_t>(v)); }
    void u16(unsigned v) { u8(v & 0xFF); u8((v >> 8) & 0xFF); }
    void u32(std::uint32_t v) { u16(v & 0xFFFF); u16(v >> 16); }
    // Fixed-width text field, padded with `pad`.
    void text(const std::string& s, std::size_t width, char pad = '\0')
    {
        for (std::size_t i = 0; i < width; ++i)
            u8(static_cast<unsigned char>(i < s.size() ? s[i] : pad));
    }
    void zeros(std::size_t n) { bytes.insert(bytes.end(), n, 0); }
};

// The packed cell form: a flag byte with bit 7 set says which of the five
// fields follow; an all-empty cell is the single byte 0x80.
void write_cell(std::vector<std::uint8_t>& out, const xm_cell& c)
{
    const std::uint8_t fields[5] = {c.note, c.instrument, c.volume, c.effect, c.param};
    unsigned flags = 0x80;
    for (unsigned i = 0; i < 5; ++i)
        if (fields[i] != 0) flags |= 1u << i;
    if (flags == 0x9F) {  // every field present: the unpacked form is as short
        out.insert(out.end(), fields, fields + 5);
        return;
    }
    out.push_back(static_cast<std::uint8_t>(flags));
    for (unsigned i = 0; i < 5; ++i)
        if (fields[i] != 0) out.push_back(fields[i]);
}

void write_envelope_points(byte_sink& s, const xm_envelope& e)
{
    for (std::size_t i = 0; i < 12; ++i) {
        if (i < e.points.size()) {
            s.u16(e.points[i].tick);
            s.u16(e.points[i].value);
        } else {
            s.u32(0);
        }
    }
}

}  // namespace

std::vector<std::uint8_t> write_xm(const xm_module& m)
{
    byte_sink s;
    s.text("Extended Module: ", 17);
    s.text(m.name, 20);
    s.u8(0x1A);
    s.text(m.tracker, 20, ' ');
    s.u16(0x0104);
    s.u32(276);  // header size counted from this field: 20 bytes + order table
    s.u16(static_cast<unsigned>(m.orders.size()));
    s.u16(static_cast<unsigned>(m.restart));
    s.u16(static_cast<unsigned>(m.channels));
    s.u16(static_cast<unsigned>(m.patterns.size()));
    s.u16(static_cast<unsigned>(m.instruments.size()));
    s.u16(1);  // linear frequency table
    s.u16(static_cast<unsigned>(m.speed));
    s.u16(static_cast<unsigned>(m.bpm));
    for (std::size_t i = 0; i < 256; ++i) s.u8(i < m.orders.size() ? m.orders[i] : 0);

    for (const xm_pattern& p : m.patterns) {
        std::vector<std::uint8_t> packed;
        for (int r = 0; r < p.rows; ++r)
            for (int c = 0; c < m.channels; ++c)
                write_cell(packed, c < p.channels ? p.at(r, c) : xm_cell{});
        s.u32(9);
        s.u8(0);
        s.u16(static_cast<unsigned>(p.rows));
        s.u16(static_cast<unsigned>(packed.size()));
        s.bytes.insert(s.bytes.end(), packed.begin(), packed.end());
    }

    for (const xm_instrument& ins : m.instruments) {
        const xm_sample& smp = ins.sample;
        s.u32(263);
        s.text(ins.name, 22);
        s.u8(0);
        s.u16(1);   // one sample
        s.u32(40);  // sample header size
        s.zeros(96);  // every key plays sample 0
        write_envelope_points(s, ins.volume_envelope);
        write_envelope_points(s, xm_envelope{});
        const xm_envelope& e = ins.volume_envelope;
        s.u8(static_cast<unsigned>(e.points.size()));
        s.u8(0);
        s.u8(static_cast<unsigned>(std::max(e.sustain, 0)));
        s.u8(static_cast<unsigned>(std::max(e.loop_start, 0)));
        s.u8(static_cast<unsigned>(std::max(e.loop_end, 0)));
        s.zeros(3);  // panning sustain and loop points
        unsigned type = 0;
        if (!e.points.empty()) type |= 1;
        if (e.sustain >= 0) type |= 2;
        if (e.loop_start >= 0 && e.loop_end >= 0) type |= 4;
        s.u8(type);
        s.u8(0);  // panning envelope off
        s.u8(ins.vibrato_type);
        s.u8(ins.vibrato_sweep);
        s.u8(ins.vibrato_depth);
        s.u8(ins.vibrato_rate);
        s.u16(ins.fadeout);
        s.zeros(22);

        // Sample header: lengths count bytes, 16-bit data is flagged in bit 4.
        s.u32(static_cast<std::uint32_t>(smp.data.size() * 2));
        s.u32(smp.loop_start * 2);
        s.u32(smp.loop == xm_loop::none ? 0 : smp.loop_length * 2);
        s.u8(smp.volume);
        s.u8(static_cast<std::uint8_t>(smp.finetune));
        s.u8(static_cast<unsigned>(smp.loop) | 0x10);
        s.u8(smp.panning);
        s.u8(static_cast<std::uint8_t>(smp.relative_note));
        s.u8(0);
        s.text(smp.name, 22);

        // Delta coding: each stored value is the difference to the previous
        // sample, wrapping in 16 bits.
        std::int16_t previous = 0;
        for (std::int16_t v : smp.data) {
            s.u16(static_cast<std::uint16_t>(static_cast<std::uint16_t>(v) - static_cast<std::uint16_t>(previous)));
            previous = v;
        }
    }
    return std::move(s.bytes);
}

}  // namespace tarlo::datagen
