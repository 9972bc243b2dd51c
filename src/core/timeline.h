// The show timeline: the show list, the position queue and the step that
// drains it.
//
// The sound library's thread runs `sync_callback` on every row change with
// the position heard and the show clock then; it only records them into
// `show_sync_queue`. The main loop calls `timeline_step` once per turn,
// which starts, stops and notifies parts. Seeks and row lookups go through
// the music's row map, a `timeline_music` that the shell's music layer hands
// over (shell/music.h).
//
// `sync_queue` is a single-producer single-consumer ring of 256 events with
// free-running counters on atomics: the producer writes the slot, then
// publishes `written` (release); the consumer reads `written` (acquire),
// then the slot, then publishes `read` (release). When the consumer is 256
// events behind, the producer drops the new event instead of overwriting a
// slot the consumer may be reading, and does not remember its position, so
// the next callback tries again. Parts start and stop on "at or past"
// comparisons, so a dropped row only delays a switch to the next event.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "core/demo_part.h"

namespace tarlo {

struct timeline_entry {
    demo_part* part;        // not owned; null while the effect is not built yet
    music_position start;   // the part begins at the first event at or past this
    music_position end;     // and is stopped at the first event at or past this
    const char* name = "";  // for people: the overlay and the capture's labels
    std::uint8_t active = 0;
    std::uint8_t done = 0;
    double start_time = 0;  // seconds, the event time it was started at
};

struct sync_event {
    music_position position;
    std::uint32_t time_ms;  // clock_ms() when the callback ran
};

class sync_queue {
public:
    static constexpr std::uint32_t capacity = 256;

    // Producer side. Queues {position, time_ms} unless it equals the last
    // queued position; returns false when the event was dropped (duplicate
    // or ring full).
    bool record(music_position position, std::uint32_t time_ms);

    // Consumer side. Takes the oldest event; false when empty.
    bool take(sync_event& event);

    // Events dropped because the ring was full (diagnostics).
    std::uint32_t dropped() const { return dropped_.load(std::memory_order_relaxed); }

    // Back to the initial state. Only while neither side runs.
    void reset();

private:
    std::array<sync_event, capacity> slots_{};
    std::atomic<std::uint32_t> written_{0};
    std::atomic<std::uint32_t> read_{0};
    music_position last_position_ = 0xFFFFFFFF;  // producer only
    std::atomic<std::uint32_t> dropped_{0};
};

// One row start of the music's row map.
struct music_row {
    std::uint64_t frame;  // frames since the module started, at the music's rate
    music_position position;
};

// The music as seeks and row lookups need it: its row map (every row start
// of the module played from its beginning) and a way to play on from one of
// those rows. Main thread only.
class timeline_music {
public:
    virtual std::size_t row_count() = 0;
    // Row `index` of the map, index < row_count().
    virtual music_row row(std::size_t index) = 0;
    // Frames per second of the map's frames.
    virtual std::uint32_t rate() = 0;
    // Plays on from the start of row `index`: it is the next row event, and
    // the show clock reads its time.
    virtual void seek(std::size_t index) = 0;
    // Holds the music (no sound, no row events) or lets it go on.
    virtual void hold(bool held) = 0;
    // Paused by whoever watches; a seek leaves such a music held.
    virtual bool paused() = 0;

protected:
    ~timeline_music() = default;
};

// The music the row lookups and seeks below use, or none (null, the state
// at start): then the row map is empty.
void timeline_use_music(timeline_music* music);

// The show list: null-terminated, in show order (defined in parts/show_list.cpp).
extern timeline_entry* const show_list[];
// Number of entries in `show_list` (without the terminator).
extern const int show_list_length;

// First entry not yet done; null before the music starts and after the show.
extern timeline_entry* const* current_entry;

// The queue between the sound thread and the main loop.
extern sync_queue show_sync_queue;

// The entry to render now: the current entry when it has started and has a
// part object; null before the first start, after the show, and for an
// entry whose effect is not built yet.
timeline_entry* running_entry();

// Row callback for `music_set_sync`: records the position heard and the
// show clock then (milliseconds) into `show_sync_queue`.
void sync_callback(music_position position, std::uint32_t time_ms);

// Drains `show_sync_queue` against `current_entry`.
void timeline_step();

// The step itself, on any queue and list position (tests, capture).
void timeline_step(sync_queue& queue, timeline_entry* const*& current);

// The music has ended: the running entry is stopped as at its end position
// and `current` moves to the end of the list, which ends the show. Entries
// not reached stay as they are.
void timeline_end(timeline_entry* const*& current);

// Stops the running part and puts every entry of the show list back to
// waiting, `current` at the first.
void timeline_rewind(timeline_entry* const*& current);

// Puts the show where an uninterrupted run stands when the music reaches
// row `row` of the music's row map: every earlier row's event is applied in
// order, with the time it has there, and the music plays on from that row,
// whose event comes from the music as usual. The music stays held when it
// was. False (nothing changed) for a row outside the map.
bool show_seek_row(std::size_t row);
// The row of the map playing at music frame `frame` (the last one started
// by then).
std::size_t row_at_frame(std::uint64_t frame);
// The first row of the map at or past `position`; the map's size if none.
std::size_t row_at_position(music_position position);
// The show's length in milliseconds: the time of the event that stops the
// last entry, or of the music's last row when the music ends before it.
std::uint32_t show_length_ms();

}  // namespace tarlo
