// Music and the show clock.
//
// A thin layer over the sound library (platform/sound_library.h): version
// check, output set-up, module load and play, the playing position, the row
// callback, fade and release. Every failure is fatal:
//   "BASS version 0.6 was not loaded!\n", "Can't initialize sound device!",
//   "Error loading module file! (code N)", "Error starting music output! (code N)",
//   "Error playing module! (code N)".
//
// `clock_ms` counts milliseconds since `music_init` on the library's clock
// (the wall clock, or the rendered samples of the offline form); it keeps
// counting whatever the music or the window do. The row callback runs when
// its row is heard, so the clock read there is the time the row is heard.
// `current_music_position` and `clock_ms` may be called from the sound
// library's thread too; everything else from the main thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "core/demo_part.h"

namespace tarlo {

namespace platform {
class sound_library;
struct row_start;
}

// Chooses the library the layer drives; the caller keeps ownership and keeps
// it alive until `music_free`. Without a call, a library on the default
// output is made at the first `music_init`. Call before `music_init`.
void music_use_library(platform::sound_library* library);
// The library in use (null before music_init without music_use_library).
platform::sound_library* music_library();

// Also makes this music the timeline's (core/timeline.h `timeline_use_music`):
// its seeks and row lookups then go through `music_rows` and `music_seek`.
void music_init();
void music_load(const char* file_name);
void music_start();
// Installs `callback` for every row change, called with the position heard
// (`current_music_position`) and `clock_ms` then; true if the library took it.
bool music_set_sync(void (*callback)(music_position position, std::uint32_t time_ms));
// Order x 256 + row of what is being heard, each cut to 8 bits.
music_position current_music_position();
// Fades the music to silence (at once when paused), then stops the module and
// the output. A channel stopped or played to its end is not faded; the wait
// sleeps.
void music_fade_stop();
// True once the module has played to its end and that end was heard.
bool music_ended();
// Device callbacks that found no music ready (see sound_library).
std::uint32_t music_underruns();
// Verbose: `music_start` describes the output on standard error, and
// `music_free` the underruns.
void music_set_verbose(bool verbose);
void music_free();

// Milliseconds of show time: since music_init, less the time spent paused,
// moved by seeks (32-bit, wraps).
std::uint32_t clock_ms();

// Every row start of the module from its beginning (see
// sound_library::row_map); frames at `music_rate()`.
std::span<const platform::row_start> music_rows();
std::uint32_t music_rate();
// Plays on from the start of row `index` of the map; the clock then reads
// that row's time. False for a row outside the map.
bool music_seek(std::size_t index);
// Pause as people mean it: no sound, no row events, and the clock stands
// still until resumed.
void music_pause(bool paused);
bool music_paused();
// Offline: renders and drops `frames` frames, firing their rows as usual
// (a start between two rows). Elsewhere nothing.
void music_skip(std::uint64_t frames);
// Holds the music only (no sound, no events); the clock goes on. For a
// moment of rearranging, such as a seek.
void music_hold(bool held);

// The position value as the library reports it (order low 16 bits, row high
// 16 bits) turned into a music_position.
constexpr music_position music_position_from_library(std::uint32_t value)
{
    return (value & 0xFF) * 256 + ((value >> 16) & 0xFF);
}

}  // namespace tarlo
