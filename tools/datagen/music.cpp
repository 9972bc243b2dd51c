#include "music.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <sstream>
#include <string>

#include "synth.h"

namespace tarlo::datagen {
namespace {

// Channels of the arrangement.
// FastTracker II keeps an even channel count; the last channel stays free.
enum channel : int { ch_kick, ch_snare, ch_hat, ch_bass, ch_pad0, ch_pad1, ch_pad2, ch_lead, ch_arp, ch_fx, ch_echo, ch_free, channel_count };

constexpr std::uint8_t effect_extended = 0x0E;
constexpr std::uint8_t effect_speed = 0x0F;  // below 0x20 ticks per row, else BPM
constexpr std::uint8_t effect_global_volume_slide = 0x11;  // Hxy

int note_number(int semitone_from_c0) { return 1 + semitone_from_c0; }

// "A4", "C#5", "Bb3" → tracker note number.
int parse_note(const std::string& s)
{
    static constexpr int base[7] = {9, 11, 0, 2, 4, 5, 7};  // A B C D E F G
    int n = base[s[0] - 'A'];
    std::size_t i = 1;
    if (s[i] == '#') { ++n; ++i; }
    else if (s[i] == 'b') { --n; ++i; }
    int octave = s[i] - '0';
    return note_number(octave * 12 + n);
}

struct chord {
    int root;  // semitone 0 … 11, C = 0
    bool minor;
    int seventh = 0;  // 0 = triad, else the interval added on top
};

constexpr int C = 0, D = 2, E = 4, F = 5, G = 7, A = 9, Bb = 10;

using progression = std::array<chord, 4>;  // one chord per 16-row bar
const progression prog_main = {{{A, true}, {F, false}, {C, false}, {G, false}}};
const progression prog_lift = {{{F, false}, {G, false}, {A, true}, {A, true}}};
const progression prog_hive = {{{D, true}, {F, false}, {C, false}, {E, false}}};
const progression prog_knot = {{{D, true}, {A, true}, {F, false}, {G, false}}};
const progression prog_still = {{{A, true, 10}, {A, true, 10}, {F, false, 11}, {F, false, 11}}};
const progression prog_beam = {{{F, false, 11}, {C, false}, {G, false}, {A, true, 10}}};
const progression prog_end = {{{F, false, 11}, {G, false}, {A, true}, {A, true}}};

// Melodies: one token per eighth note (two rows), 32 tokens per pattern.
// A note name starts a note, "." holds it, "-" releases it.
const char* const melody_a =
    "A4 . C5 . E5 . . D5  C5 . . . A4 . . .  G4 . C5 . E5 . G5 .  F5 . E5 . D5 . . .";
const char* const melody_b =
    "A4 . C5 . E5 . A5 .  G5 . F5 . E5 . C5 .  D5 . E5 . G5 . E5 .  D5 . . . B4 . . -";
const char* const melody_lift =
    "C5 . . . A4 . C5 .  D5 . . . B4 . G4 .  A4 . . . . . E5 .  C5 . . . - . . .";
const char* const melody_hive =
    "D5 . F5 . A5 . . .  C6 . A5 . F5 . . .  E5 . G5 . C6 . . .  B5 . . . G#5 . . -";
const char* const melody_beam =
    "A5 . . . G5 . E5 .  G5 . . . . . - .  D5 . E5 . G5 . A5 .  E5 . . . . . - .";
const char* const melody_end =
    "C6 . . . B5 . A5 .  B5 . . . G5 . . .  A5 . . . . . . .  . . . . . . - .";

struct section_style {
    const progression* chords = &prog_main;
    int drums = 0;       // 0 none, 1 four to the floor, 2 half time, 3 broken beat
    int hats = 0;        // 0 none, 1 off-beats, 2 eighths, 3 sixteenths
    int bass = 0;        // 0 none, 1 whole notes, 2 quarters, 3 driving eighths
    bool pad = true;
    int arp = 0;         // 0 none, 1 pluck eighths, 2 pluck sixteenths, 3 bell quarters
    const char* melody = nullptr;
    double level = 1.0;  // overall loudness of the order
};

class song {
public:
    song() : module_() {}

    xm_pattern& pattern(int order) { return patterns_[static_cast<std::size_t>(order)]; }

    void put(int order, int row, int ch, int note, voice v, int volume)
    {
        // The mix: samples are all normalised to the same peak, so each
        // voice's weight is set here (kick and bass carry more energy per peak
        // than noise and thin leads).
        static constexpr double gain[] = {0, 0.8, 1.35, 1.3, 1.3, 1.2, 1.0, 0.72, 1.1, 1.25, 1.35, 1.3};
        if (row < 0 || row >= music_rows) return;
        xm_cell& c = pattern(order).at(row, ch);
        bool pitched = v >= voice::bass;
        c.note = static_cast<std::uint8_t>(pitched ? note + transpose_[order] : note);
        c.instrument = static_cast<std::uint8_t>(v);
        double v_mix = volume * level_[order] * gain[static_cast<int>(v)];
        c.volume = static_cast<std::uint8_t>(0x10 + std::clamp(static_cast<int>(std::lround(v_mix)), 0, 64));
    }
    void off(int order, int row, int ch)
    {
        if (row < 0 || row >= music_rows) return;
        pattern(order).at(row, ch).note = xm_key_off;
    }
    void effect(int order, int row, int ch, std::uint8_t fx, std::uint8_t param)
    {
        xm_cell& c = pattern(order).at(row, ch);
        c.effect = fx;
        c.param = param;
    }
    void clear(int order, int ch, int from_row, int to_row)
    {
        for (int r = from_row; r < to_row; ++r) pattern(order).at(r, ch) = xm_cell{};
    }
    void set_level(int order, double level) { level_[order] = level; }
    // Semitones added to every pitched note of the order.
    void set_transpose(int order, int semitones) { transpose_[order] = semitones; }

    std::vector<xm_pattern> patterns_ = std::vector<xm_pattern>(music_orders, xm_pattern(music_rows, channel_count));
    std::array<double, music_orders> level_{};
    std::array<int, music_orders> transpose_{};
    xm_module module_;
};

// Chord tones placed between G-3 and F#4 so that the pad moves smoothly.
std::array<int, 3> pad_voicing(const chord& c)
{
    int third = c.minor ? 3 : 4;
    int tones[3] = {c.root, c.root + third, c.root + 7};
    if (c.seventh) tones[2] = c.root + c.seventh;  // colour tone replaces the fifth
    std::array<int, 3> out{};
    for (int i = 0; i < 3; ++i) {
        int t = tones[i] % 12;
        int n = 3 * 12 + t;                 // octave 3
        if (n < 3 * 12 + 7) n += 12;        // keep at or above G-3
        out[static_cast<std::size_t>(i)] = note_number(n);
    }
    std::sort(out.begin(), out.end());
    return out;
}

int bass_note(const chord& c, int octave_up = 0) { return note_number(2 * 12 + c.root + 12 * octave_up); }

void write_drums(song& s, int order, const section_style& st, int from_row)
{
    for (int bar = 0; bar < 4; ++bar) {
        int b = bar * 16;
        auto kick = [&](int r, int v) { if (b + r >= from_row) s.put(order, b + r, ch_kick, parse_note("C4"), voice::kick, v); };
        auto snare = [&](int r, int v) { if (b + r >= from_row) s.put(order, b + r, ch_snare, parse_note("C4"), voice::snare, v); };
        switch (st.drums) {
        case 1:
            for (int r = 0; r < 16; r += 4) kick(r, 60);
            snare(4, 44);
            snare(12, 48);
            break;
        case 2:
            kick(0, 62);
            kick(10, 50);
            snare(8, 48);
            break;
        case 3:
            kick(0, 62);
            kick(6, 46);
            kick(10, 54);
            snare(4, 46);
            snare(12, 50);
            if (bar % 2 == 1) snare(15, 26);
            break;
        default:
            break;
        }
        for (int r = 0; r < 16; ++r) {
            int row = b + r;
            if (row < from_row) continue;
            bool put = false;
            int vol = 22;
            switch (st.hats) {
            case 1: put = r % 4 == 2; vol = 30; break;
            case 2: put = r % 2 == 0; vol = r % 4 == 2 ? 32 : 20; break;
            case 3: put = true; vol = r % 4 == 2 ? 32 : (r % 2 == 0 ? 22 : 14); break;
            default: break;
            }
            if (!put) continue;
            bool open = st.hats >= 2 && r == 14 && bar % 2 == 1;
            s.put(order, row, ch_hat, parse_note("C4"), open ? voice::open_hat : voice::closed_hat, open ? 26 : vol);
        }
    }
}

void write_bass(song& s, int order, const section_style& st, int from_row)
{
    for (int bar = 0; bar < 4; ++bar) {
        const chord& c = (*st.chords)[static_cast<std::size_t>(bar)];
        int b = bar * 16;
        auto note = [&](int r, int n, int v) { if (b + r >= from_row) s.put(order, b + r, ch_bass, n, voice::bass, v); };
        switch (st.bass) {
        case 1:
            note(0, bass_note(c), 50);
            break;
        case 2:
            for (int r = 0; r < 16; r += 4) note(r, bass_note(c), r == 0 ? 52 : 42);
            break;
        case 3:
            for (int r = 0; r < 16; r += 2) {
                bool up = r == 6 || r == 14;
                note(r, bass_note(c, up ? 1 : 0), r % 4 == 0 ? 52 : 40);
            }
            break;
        default:
            break;
        }
    }
}

void write_pad(song& s, int order, const section_style& st, int from_row)
{
    for (int bar = 0; bar < 4; ++bar) {
        int row = bar * 16;
        if (row < from_row) row = from_row;
        if (row >= (bar + 1) * 16) continue;
        const chord& c = (*st.chords)[static_cast<std::size_t>(bar)];
        const chord* prev = bar > 0 ? &(*st.chords)[static_cast<std::size_t>(bar - 1)] : nullptr;
        // A held chord is not struck again: the pad keeps breathing.
        if (prev && prev->root == c.root && prev->minor == c.minor && prev->seventh == c.seventh && row == bar * 16)
            continue;
        std::array<int, 3> v = pad_voicing(c);
        for (int i = 0; i < 3; ++i) s.put(order, row, ch_pad0 + i, v[static_cast<std::size_t>(i)], voice::pad, 26);
    }
}

void write_arp(song& s, int order, const section_style& st, int from_row)
{
    static constexpr int shape[8] = {0, 1, 2, 3, 2, 1, 2, 1};
    for (int bar = 0; bar < 4; ++bar) {
        const chord& c = (*st.chords)[static_cast<std::size_t>(bar)];
        int third = c.minor ? 3 : 4;
        int tones[4] = {c.root, c.root + third, c.root + 7, c.root + 12};
        int step = st.arp == 2 ? 1 : (st.arp == 1 ? 2 : 4);
        for (int r = 0, k = 0; r < 16; r += step, ++k) {
            int row = bar * 16 + r;
            if (row < from_row) continue;
            int n = note_number(4 * 12 + tones[shape[k % 8]]);
            voice v = st.arp == 3 ? voice::bell : voice::pluck;
            int vol = st.arp == 3 ? 30 : (k % 2 == 0 ? 30 : 20);
            s.put(order, row, ch_arp, n, v, vol);
        }
    }
}

// The lead, and a softer copy three rows later on its own channel: an echo
// that widens the line without blurring the beat.
void write_melody(song& s, int order, const char* text, int from_row, int volume = 40)
{
    constexpr int echo_delay = 3;
    std::istringstream in(text);
    std::string tok;
    int row = 0;
    while (in >> tok) {
        if (row >= from_row) {
            if (tok == "-") {
                s.off(order, row, ch_lead);
                s.off(order, row + echo_delay, ch_echo);
            } else if (tok != ".") {
                s.put(order, row, ch_lead, parse_note(tok), voice::lead, volume);
                s.put(order, row + echo_delay, ch_echo, parse_note(tok), voice::lead, volume * 2 / 5);
            }
        }
        row += 2;
    }
}

void write_section(song& s, int order, const section_style& st, int from_row = 0)
{
    s.set_level(order, st.level);
    write_drums(s, order, st, from_row);
    write_bass(s, order, st, from_row);
    if (st.pad) write_pad(s, order, st, from_row);
    if (st.arp) write_arp(s, order, st, from_row);
    if (st.melody) write_melody(s, order, st.melody, from_row);
}

// A section written at half speed per row: its 64 rows spread over the 128
// rows of `order` and the next (every other row), for orders played at half
// the ticks per row.
void write_stretched(song& s, int order, const section_style& st)
{
    song draft;
    draft.set_transpose(0, s.transpose_[static_cast<std::size_t>(order)]);
    write_section(draft, 0, st);
    for (int r = 0; r < music_rows; ++r)
        for (int ch = 0; ch < channel_count; ++ch) {
            const int row = 2 * r;
            s.pattern(order + row / music_rows).at(row % music_rows, ch) = draft.pattern(0).at(r, ch);
        }
}

void crash(song& s, int order, int row, int volume = 44)
{
    s.put(order, row, ch_fx, parse_note("C4"), voice::crash, volume);
}

void hit(song& s, int order, int row, int volume = 54)
{
    s.put(order, row, ch_kick, parse_note("C4"), voice::kick, 62);
    s.put(order, row, ch_snare, parse_note("C4"), voice::clap, volume);
}

// A two-beat snare roll leading into the next order.
void fill(song& s, int order)
{
    for (int r = 56; r < 64; ++r) s.put(order, r, ch_snare, parse_note("C4"), voice::snare, 20 + (r - 56) * 4);
}

void loop_order(song& s, int order, int passes)
{
    s.effect(order, 0, ch_fx, effect_extended, 0x60);
    s.effect(order, music_rows - 1, ch_fx, effect_extended, static_cast<std::uint8_t>(0x60 + passes - 1));
}

void compose(song& s)
{
    section_style intro{&prog_main, 0, 0, 0, true, 3, nullptr, 1.0};
    section_style intro_arp = intro;
    intro_arp.arp = 1;
    section_style groove{&prog_main, 1, 2, 3, true, 1, nullptr, 1.0};
    section_style groove_lead = groove;
    groove_lead.melody = melody_a;
    section_style groove_lead_b = groove;
    groove_lead_b.melody = melody_b;
    section_style hive{&prog_hive, 3, 3, 3, true, 0, melody_hive, 1.0};
    section_style hive_calm{&prog_hive, 2, 0, 1, true, 3, nullptr, 0.9};
    section_style rings{&prog_lift, 2, 1, 2, true, 1, melody_lift, 0.95};
    section_style pipe{&prog_main, 1, 2, 3, true, 0, nullptr, 1.0};
    section_style knot{&prog_knot, 1, 3, 3, true, 2, nullptr, 1.0};
    section_style credits_a = groove_lead;
    credits_a.arp = 2;
    section_style credits_b = credits_a;
    credits_b.melody = melody_b;
    section_style still{&prog_still, 0, 0, 1, true, 3, nullptr, 0.85};
    section_style morph{&prog_hive, 1, 3, 3, true, 2, nullptr, 1.0};
    section_style beam{&prog_beam, 2, 2, 2, true, 1, nullptr, 0.95};
    section_style beam_lead = beam;
    beam_lead.melody = melody_beam;
    section_style cigar{&prog_main, 1, 3, 3, true, 2, melody_b, 1.0};
    section_style finned = credits_a;
    section_style finned_b = credits_b;
    section_style greets{&prog_lift, 1, 3, 3, true, 2, melody_lift, 1.0};
    section_style flares{&prog_knot, 3, 2, 3, true, 1, nullptr, 1.0};
    section_style finale{&prog_main, 1, 3, 3, true, 2, melody_a, 1.0};
    section_style finale_b = finale;
    finale_b.melody = melody_b;
    section_style outro{&prog_end, 0, 0, 1, true, 3, melody_end, 1.0};

    // 0x00-0x04: the title rises out of a pad; the beat enters with the
    // second part at row 9 of order 4.
    write_section(s, 0, intro);
    write_section(s, 1, intro);
    write_section(s, 2, intro_arp);
    write_section(s, 3, intro_arp);
    fill(s, 3);
    section_style first = groove;
    write_section(s, 4, intro_arp);
    s.clear(4, ch_arp, 8, 64);
    write_section(s, 4, first, 8);
    crash(s, 4, 8);
    // 0x05-0x0A: the groove; the lead comes in at 0x06.
    write_section(s, 5, groove);
    crash(s, 5, 0);
    write_section(s, 6, groove_lead);
    crash(s, 6, 0);
    write_section(s, 7, groove_lead_b);
    write_section(s, 8, groove_lead);
    write_section(s, 9, groove_lead_b);
    write_section(s, 10, groove);
    fill(s, 10);
    // 0x0B-0x0E: the hive; claps on its two bulges, the breakdown at 0x0C18.
    write_section(s, 11, hive);
    crash(s, 11, 0);
    hit(s, 11, 0x10);
    hit(s, 11, 0x20);
    write_section(s, 12, hive);
    for (int r : {0x00, 0x08, 0x10}) hit(s, 12, r, 46);
    for (int ch : {ch_kick, ch_snare, ch_hat, ch_lead, ch_echo}) s.clear(12, ch, 0x18, 64);
    s.off(12, 0x18, ch_lead);
    s.off(12, 0x1B, ch_echo);
    crash(s, 12, 0x18, 52);
    write_section(s, 13, hive_calm);
    write_section(s, 14, hive_calm);
    fill(s, 14);
    // 0x0F-0x11: rings, softer.
    write_section(s, 15, rings);
    crash(s, 15, 0);
    write_section(s, 16, rings);
    write_section(s, 17, rings);
    // 0x12-0x15: the pipe; its pulses are struck from 0x12 row 2 on.
    write_section(s, 18, pipe);
    crash(s, 18, 0);
    write_section(s, 19, pipe);
    for (int r : {0x00, 0x04, 0x10}) hit(s, 19, r);
    write_section(s, 20, pipe);
    hit(s, 20, 0x00);
    write_section(s, 21, pipe);
    for (int r : {0x00, 0x10, 0x14, 0x20}) hit(s, 21, r);
    crash(s, 21, 0);
    fill(s, 21);
    // 0x16-0x17: the knot ticks on every row.
    write_section(s, 22, knot);
    crash(s, 22, 0);
    write_section(s, 23, knot);
    // 0x18-0x1C: credits, the main theme in full.
    write_section(s, 24, credits_a);
    crash(s, 24, 0);
    write_section(s, 25, credits_b);
    crash(s, 25, 0x20);
    write_section(s, 26, credits_a);
    crash(s, 26, 0x20);
    hit(s, 26, 0x2A);
    hit(s, 26, 0x2F);
    write_section(s, 27, credits_b);
    hit(s, 27, 0x10, 40);
    crash(s, 27, 0x20);
    write_section(s, 28, credits_a);
    fill(s, 28);
    // 0x1D: one pattern of stillness; a bell phrase while the figure walks.
    write_section(s, 29, still);
    crash(s, 29, 0, 36);
    for (int r = 0x20; r < 0x30; r += 2) s.put(29, r, ch_lead, parse_note(r % 4 == 0 ? "E5" : "A5"), voice::pluck, 34);
    // 0x1E-0x20: the morph, a kick on every camera jump.
    write_section(s, 30, morph);
    crash(s, 30, 0);
    write_section(s, 31, morph);
    for (int r = 0; r < 64; r += 16) hit(s, 31, r, 40);
    write_section(s, 32, morph);
    for (int ch = 0; ch < channel_count; ++ch) s.clear(32, ch, 0x10, 64);
    // 0x20 row 16-0x23: the light beam; 0x22 plays twice, 0x23 three times.
    section_style beam_in = beam;
    write_section(s, 32, beam_in, 0x10);
    crash(s, 32, 0x10);
    write_section(s, 33, beam);
    crash(s, 33, 0x10);
    write_section(s, 34, beam_lead);
    crash(s, 34, 0x10);
    loop_order(s, 34, 2);
    write_section(s, 35, beam_lead);
    for (int r = 0; r < 64; r += 16) hit(s, 35, r, 44);
    loop_order(s, 35, 3);
    fill(s, 35);
    // 0x24: three passes of the busiest groove with a ring on every ninth row.
    write_section(s, 36, cigar);
    crash(s, 36, 0);
    for (int r = 9; r < 64; r += 16) s.put(36, r, ch_fx, parse_note("C4"), voice::open_hat, 34);
    loop_order(s, 36, 3);
    // 0x25-0x29: the finned sphere and the greetings from 0x27.
    write_section(s, 37, finned);
    crash(s, 37, 0);
    hit(s, 37, 0x10, 40);
    hit(s, 37, 0x18, 40);
    write_section(s, 38, finned_b);
    write_section(s, 39, greets);
    crash(s, 39, 0);
    write_section(s, 40, greets);
    fill(s, 40);
    write_section(s, 41, finale_b);
    crash(s, 41, 0);
    for (int ch = 0; ch < channel_count; ++ch)
        if (ch != ch_pad0 && ch != ch_pad1 && ch != ch_pad2) s.clear(41, ch, 0x10, 64);
    // 0x29 row 16-0x2B: the flare sphere swells on row 0x20 of every order.
    write_section(s, 41, flares, 0x10);
    crash(s, 41, 0x10);
    write_section(s, 42, flares);
    hit(s, 41, 0x20);
    hit(s, 42, 0x00);
    hit(s, 42, 0x10, 40);
    hit(s, 42, 0x20);
    write_section(s, 43, flares);
    crash(s, 43, 0);
    hit(s, 43, 0x10, 40);
    hit(s, 43, 0x20);
    for (int ch : {ch_kick, ch_snare, ch_hat, ch_bass, ch_arp}) s.clear(43, ch, 0x30, 64);
    crash(s, 43, 0x2F, 56);
    for (int r = 0x30; r < 64; r += 2) s.put(43, r, ch_snare, parse_note("C4"), voice::snare, 14 + (r - 0x30));
    // 0x2C-0x31: the finale, a whole tone higher, fading from 0x2E as the
    // picture does.
    for (int order = 44; order < music_orders; ++order) s.set_transpose(order, 2);
    write_section(s, 44, finale);
    crash(s, 44, 0);
    write_section(s, 45, finale_b);
    fill(s, 45);
    // 0x2E-0x31: the last phrase, at half speed per row so that its four
    // orders hold two orders' worth of music, slowing down order by order and
    // fading out with the picture's 18 s fade; the show ends at 0x3200.
    section_style thinning = finale;
    thinning.drums = 2;
    thinning.hats = 1;
    thinning.arp = 1;
    thinning.melody = melody_b;
    thinning.level = 0.8;
    section_style out = outro;
    out.level = 0.6;
    write_stretched(s, 46, thinning);
    write_stretched(s, 48, out);
    crash(s, 46, 0);
    s.effect(46, 0, ch_free, effect_speed, 3);
    constexpr int slowing_bpm[] = {125, 112, 100, 80};
    for (int k = 0; k < 4; ++k) s.effect(46 + k, 0, ch_fx, effect_speed, slowing_bpm[k]);
    // Everything, held chord included, slides to silence by row 58 of the
    // last order, just after the picture has gone black (18 s after 0x2E00)
    // and half a second before the show ends.
    for (int r = 26; r < music_rows; ++r) s.effect(49, r, ch_free, effect_global_volume_slide, 0x01);
    // 0x32 is never heard: after its first row it passes in a moment, so
    // that the module ends with the show.
    s.effect(50, 1, ch_free, effect_speed, 1);
    s.effect(50, 1, ch_fx, effect_speed, 255);
}

}  // namespace

xm_module compose_music()
{
    song s;
    s.level_.fill(1.0);
    compose(s);
    xm_module m;
    m.name = "seven lanterns";
    m.channels = channel_count;
    m.speed = 6;
    m.bpm = 125;
    m.instruments = synthesize_instruments();
    m.patterns = std::move(s.patterns_);
    for (int i = 0; i < music_orders; ++i) m.orders.push_back(static_cast<std::uint8_t>(i));
    return m;
}

}  // namespace tarlo::datagen
