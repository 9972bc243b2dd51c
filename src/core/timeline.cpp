/*
 * Runs the show's schedule from the positions the music reaches. The sync callback records
 * positions in a ring, and timeline_step takes them out and moves a cursor along the
 * null-terminated show list, loading, starting, syncing and stopping parts on the way. Seeking
 * rewinds that cursor and replays the earlier rows through a ring of its own, so parts go through
 * the same calls as in normal play.
 */
#include "core/timeline.h"

namespace tarlo {

// Null until the show is started or rewound; at the end of the list it points at the null entry
// instead.
timeline_entry* const* current_entry = nullptr;
sync_queue show_sync_queue;

namespace {

timeline_music* the_music = nullptr;

std::size_t row_count() { return the_music ? the_music->row_count() : 0; }

std::uint32_t row_time_ms(const music_row& r, std::uint32_t rate)
{
    // Multiplying first keeps the fraction: frame 66150 at rate 44100 gives 1500 ms, not 1000.
    return static_cast<std::uint32_t>(r.frame * 1000 / rate);
}

}  // namespace

void timeline_use_music(timeline_music* music) { the_music = music; }

bool sync_queue::record(music_position position, std::uint32_t time_ms)
{
    if (position == last_position_)
        return false;
    // The counters run on without being wrapped to the ring, so their unsigned difference is the
    // number of waiting events. A dropped position is not remembered as the last one, so it can be
    // offered again.
    const std::uint32_t w = written_.load(std::memory_order_relaxed);
    if (w - read_.load(std::memory_order_acquire) >= capacity) {
        dropped_.fetch_add(1, std::memory_order_relaxed);
        return false;
    }
    slots_[w % capacity] = sync_event{position, time_ms};
    // Published after the slot is filled, so the taker never sees a half-written event.
    written_.store(w + 1, std::memory_order_release);
    last_position_ = position;
    return true;
}

bool sync_queue::take(sync_event& event)
{
    const std::uint32_t r = read_.load(std::memory_order_relaxed);
    if (r == written_.load(std::memory_order_acquire))
        return false;
    event = slots_[r % capacity];
    read_.store(r + 1, std::memory_order_release);
    return true;
}

void sync_queue::reset()
{
    written_.store(0);
    read_.store(0);
    dropped_.store(0);
    last_position_ = 0xFFFFFFFF;
}

timeline_entry* running_entry()
{
    if (current_entry == nullptr)
        return nullptr;
    timeline_entry* x = *current_entry;
    return x && x->active && x->part ? x : nullptr;
}

void sync_callback(music_position position, std::uint32_t time_ms) { show_sync_queue.record(position, time_ms); }

void timeline_step()
{
    timeline_step(show_sync_queue, current_entry);
}

void timeline_step(sync_queue& queue, timeline_entry* const*& current)
{
    sync_event event;
    while (queue.take(event)) {
        const double t = event.time_ms * 0.001;
        const music_position p = event.position;
        if (current == nullptr)
            continue;  // music not started by the show: nothing to schedule
        // An entry without a part object keeps its place in the schedule
        // but receives no calls.
        for (;;) {
            timeline_entry* x = *current;
            if (x == nullptr)
                break;
            if (x->active) {
                // The end is exclusive: at position 100 an entry ending at 100 stops, and a next
                // one starting at 100 starts in the same pass. At most one entry starts per event.
                if (x->end > p)
                    break;
                if (x->part)
                    x->part->stop();
                x->done = 1;
                // The finished entry keeps its active flag; only a rewind clears it.
                ++current;
                continue;
            }
            if (x->start > p)
                break;
            if (x->part && !x->part->loaded)
                x->part->load();
            x->start_time = t;
            if (x->part)
                x->part->start(t);
            x->active = 1;
            break;
        }
        if (timeline_entry* x = *current; x != nullptr && x->part)
            x->part->sync(p, t);
    }
}

void timeline_end(timeline_entry* const*& current)
{
    if (current == nullptr)
        return;
    if (timeline_entry* x = *current; x != nullptr && x->active) {
        if (x->part)
            x->part->stop();
        x->done = 1;
    }
    while (*current != nullptr)
        ++current;
}

void timeline_rewind(timeline_entry* const*& current)
{
    // The running part must be stopped before the flags that show it as running are cleared.
    if (current != nullptr) {
        if (timeline_entry* x = *current; x != nullptr && x->active && x->part)
            x->part->stop();
    }
    for (int i = 0; i < show_list_length; ++i) {
        show_list[i]->active = 0;
        show_list[i]->done = 0;
        show_list[i]->start_time = 0;
    }
    current = show_list;
}

std::size_t row_at_frame(std::uint64_t frame)
{
    // Bisects for the first row starting after `frame` (the browser's
    // library has no range algorithms); the one before it plays.
    std::size_t low = 0, high = row_count();
    while (low < high) {
        const std::size_t middle = low + (high - low) / 2;
        if (the_music->row(middle).frame <= frame)
            low = middle + 1;
        else
            high = middle;
    }
    // Frame 150 among rows at 0, 100 and 200 ends with low = 2 and gives row 1. A frame before the
    // first row gives 0, as does an empty list.
    return low == 0 ? 0 : low - 1;
}

std::size_t row_at_position(music_position position)
{
    const std::size_t n = row_count();
    for (std::size_t i = 0; i < n; ++i)
        if (the_music->row(i).position >= position)
            return i;
    return n;
}

std::uint32_t show_length_ms()
{
    const std::size_t n = row_count();
    if (n == 0 || show_list_length == 0)
        return 0;
    const std::size_t end = row_at_position(show_list[show_list_length - 1]->end);
    // When no row reaches the last entry's end, the last row's time stands in.
    return row_time_ms(the_music->row(end < n ? end : n - 1), the_music->rate());
}

bool show_seek_row(std::size_t row)
{
    // Without music the row count is 0, so this also keeps the_music from being null below.
    if (row >= row_count())
        return false;
    timeline_music& music = *the_music;
    // Nothing may fire while the queue is emptied and the events replayed.
    music.hold(true);
    show_sync_queue.reset();
    timeline_rewind(current_entry);
    const std::uint32_t rate = music.rate();
    sync_queue replay;
    // Stops short of `row` itself. Parts passed on the way are really loaded, started and stopped,
    // so a far seek costs their work.
    for (std::size_t i = 0; i < row; ++i) {
        const music_row r = music.row(i);
        replay.record(r.position, row_time_ms(r, rate));
        // The ring holds 256 events: hand them over well before it fills.
        if ((i + 1) % 128 == 0)
            timeline_step(replay, current_entry);
    }
    timeline_step(replay, current_entry);
    music.seek(row);
    // Goes back to being held only if the music was paused.
    music.hold(music.paused());
    return true;
}

}  // namespace tarlo
