/*
 * Moves the show list along with the music. sync_callback records position changes in a queue, and
 * timeline_step takes them out, stopping, loading, starting and syncing parts as their positions
 * come up. The queue is built for one recording and one taking thread, each advancing only its own
 * counter. current_entry points at the entry now running or waiting.
 */
#include "shell/timeline.h"

#include "shell/music.h"

namespace tarlo {

timeline_entry* const* current_entry = nullptr;
sync_queue show_sync_queue;

bool sync_queue::record(music_position position, std::uint32_t time_ms)
{
    // A repeated position is not an event. last_position_ changes only after a successful store,
    // so a position dropped by a full queue can still be recorded if it is reported again.
    if (position == last_position_)
        return false;
    const std::uint32_t w = written_.load(std::memory_order_relaxed);
    if (w - read_.load(std::memory_order_acquire) >= capacity) {
        dropped_.fetch_add(1, std::memory_order_relaxed);
        return false;
    }
    slots_[w % capacity] = sync_event{position, time_ms};
    // The release store comes after the slot is filled, so a reader that sees the new count also
    // sees the complete event.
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
    // The counters are cleared one by one, so neither record nor take may be running meanwhile.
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

void sync_callback()
{
    const music_position position = current_music_position();
    show_sync_queue.record(position, clock_ms());
}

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
                // The end is exclusive. If one entry ends at 0x0400 and the next starts there,
                // event 0x0400 stops the first, loops, and starts the second.
                if (x->end > p)
                    break;
                if (x->part)
                    x->part->stop();
                x->done = 1;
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
        // Runs after any stop or start, so a part just started gets this event too, as does one
        // still waiting for its start.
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
    // Entries that were skipped are neither started nor marked done.
    while (*current != nullptr)
        ++current;
}

}  // namespace tarlo
