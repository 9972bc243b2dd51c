// Command-line switches.
//
// `switch_table` lists the switches in their fixed order, null-terminated. `parse_switches` sets the flag of the first switch whose name
// equals a word, ignoring ASCII letter case, after skipping one leading '-'
// or '/' (so lowmem, -lowmem and /LOWMEM are the same, --lowmem is not).
// Unknown and repeated words are ignored without a message. The help and
// message texts are descriptive only; nothing prints them.
#pragma once

#include <cstdint>
#include <span>

#include "display/scaler.h"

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
extern cmd_switch switch_sharp;
extern cmd_switch switch_smooth;
extern cmd_switch switch_nearest;

extern cmd_switch* const switch_table[];

void parse_switches(int count, const char* const* words, cmd_switch* const* table);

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
