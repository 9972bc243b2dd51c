// The show as the benchmarks drive it: data, variant, music events, parts.
//
// `open_show` does once per process what the start-up sequence does before
// the music starts, without a display: opens build/data/tarlo.dat (and makes
// build/data the working folder, where the module lies), selects the plain or
// SIMD variant of every pixel routine, seeds the random generator, creates
// the shared frame objects and the info font, and prepares (init, load) every
// part of the show list and the unscheduled greetings scroller. It also plays
// the module once through the offline sound form and keeps every position
// event {position, clock_ms} up to the end of the show.
//
// The variant is fixed for the process: faces keep the span routines they
// were bound with at load time, so a plain run needs a process of its own.
//
// `replay` puts one part into the state it has in the real show at a show
// time: a copy of its show-list entry on a fresh position queue, fed the
// music's events from the entry's start up to that time, each drained by the
// real `timeline_step` (which loads, starts and syncs the part exactly as
// the show does). Main thread only.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/demo_part.h"
#include "core/timeline.h"

namespace tarlo::bench {

// One benchmarked part: show-list entry number (1-14), or 15 for the
// greetings scroller, which is benchmarked as if it ran from 0x0000 to 0x0B00.
struct show_slot {
    int number;
    demo_part* part;  // null while the effect is not in the show list yet
    music_position start;
    music_position end;
};

inline constexpr int unscheduled_part_number = 15;

// False (with the reason) when the generated data is missing.
bool open_show(bool simd, std::string& why);

// Entries 1-14 in show order, then part 15.
const std::vector<show_slot>& show_slots();

const std::vector<sync_event>& show_events();

// Show time (seconds) of the first of `events` at or past `position`;
// nullopt when the music never gets there.
std::optional<double> time_of(music_position position, std::span<const sync_event> events);

struct replay_result {
    // Heap allocations (alloc_counter.h) made by the timeline steps after
    // the one that started the part, and the number of those steps.
    std::uint64_t allocations = 0;
    int later_events = 0;
};

// Replays `events` from the first one at or past the slot's start up to
// `show_time` (inclusive) through the timeline; the part ends up loaded,
// started and synced as in the show.
replay_result replay(const show_slot& slot, double show_time, std::span<const sync_event> events);

}  // namespace tarlo::bench
