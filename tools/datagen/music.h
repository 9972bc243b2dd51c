// The show's music: an original composition in A minor, 51 orders of 64 rows
// at speed 6 and 125 BPM, whose sections change where the show changes part;
// the last phrase (0x2E-0x31) runs at speed 3 and slows down, and 0x32
// passes in a moment.
// Orders 0x22, 0x23 and 0x24 repeat through pattern loops (twice, three
// times, three times), because the parts count their passes.
#pragma once

#include "xm_writer.h"

namespace tarlo::datagen {

inline constexpr int music_orders = 51;
inline constexpr int music_rows = 64;

xm_module compose_music();

}  // namespace tarlo::datagen
