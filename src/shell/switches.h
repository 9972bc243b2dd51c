// Command-line switches.
//
// `switch_table` lists the switches in their fixed order, null-terminated
// (the seven of the original set, then the scaling filters);
// `diagnostic_switch_table` holds `verbose`, which describes the sound output
// and its underruns on standard error. `parse_switches` sets the flag of the
// first switch whose name equals a word, ignoring ASCII letter case, after
// skipping one leading '-' or '/' (so lowmem, -lowmem and /LOWMEM are the
// same, --lowmem is not).
// Unknown and repeated words are ignored without a message. The help and
// message texts are descriptive only; nothing prints them.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/scaler.h"

namespace tarlo {

class video_manager;
struct mode_size;

struct cmd_switch {
    const char* name;
    const char* help;
    const char* message;
    std::uint8_t flag;  // 1 once given
};

extern cmd_switch switch_audio;
extern cmd_switch switch_window;
extern cmd_switch switch_lowmem;
extern cmd_switch switch_hicolor;
extern cmd_switch switch_triple;
extern cmd_switch switch_double;
extern cmd_switch switch_single;
extern cmd_switch switch_verbose;
extern cmd_switch switch_sharp;
extern cmd_switch switch_smooth;
extern cmd_switch switch_nearest;

extern cmd_switch* const switch_table[];
extern cmd_switch* const diagnostic_switch_table[];

void parse_switches(int count, const char* const* words, cmd_switch* const* table);

// A point of the show named on the command line ("--from TIME"): seconds
// ("212.5"), minutes and seconds ("3:32.5") or a music position as the show
// list writes them ("0x2300": order 0x23, row 0x00).
struct show_point {
    bool is_position = false;
    double seconds = 0;         // when not a position
    std::uint32_t position = 0; // order x 256 + row
};
// Nothing for a negative, empty or malformed TIME.
std::optional<show_point> parse_show_point(std::string_view text);
// The value of "--from" among the words: nothing when absent; `error` says
// what is wrong when the word is there but its value is not a TIME.
std::optional<show_point> from_switch(int count, const char* const* words, std::string& error);
// "m:ss.s" for people, e.g. "5:33.2".
std::string format_show_time(double seconds);

// What the display switches ask of the video manager: the 16-bit preference,
// then 3, 2 or 1 buffers for triple, double and single in that order, so the
// last of them in this order wins whatever the command line's order; then the
// scaling filter.
void apply_display_switches(video_manager& video);
// sharp, smooth or nearest; of several given, the last in table order wins.
scale_filter switched_scale_filter();
// The size list to choose the mode from: the window list with "window".
std::span<const mode_size> switched_size_list();

}  // namespace tarlo
