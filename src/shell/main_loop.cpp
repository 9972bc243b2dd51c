/*
 * Drives the show on the main thread: each turn renders the current timeline entry at the show
 * clock's time, presents the frame, steps the timeline and pumps window messages. Key presses
 * arrive during that pump, so seeks and pauses take effect between frames. While the music is
 * paused, the turn shows a kept copy of one rendered frame. `held_valid` ties the two paths
 * together: pausing, resuming and successful seeks clear it, and the next paused turn draws
 * afresh.
 */
#include "shell/main_loop.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <thread>

#include "display/video_manager.h"
#include "resources/bitmap_font.h"
#include "resources/image.h"
#include "display/screenshot.h"
#include "core/fatal.h"
#include "shell/music.h"
#include "shell/switches.h"
#include "core/timeline.h"
#include "shell/message_pump.h"

namespace tarlo {

screen* show_screen = nullptr;
const bitmap_font* overlay_font = nullptr;
std::uint8_t info_overlay = 0;
std::uint8_t screenshot_requested = 0;
double show_time = 0;

namespace {

// The frame shown while paused, as drawn (before border and overlay), and
// the copy each turn presents.
std::unique_ptr<image32> held_frame;
// `present_frame` writes the border and overlay into the image it is given, so it gets this copy;
// drawn straight onto `held_frame`, the overlay texts of successive turns would pile up.
std::unique_ptr<image32> held_view;
bool held_valid = false;

void clear_border(image32& frame)
{
    const int w = frame.width, h = frame.height;
    if (w <= 0 || h <= 0)
        return;
    // A frame one pixel high has the same first and last row and skips the loop; the corners
    // belong to these two full rows.
    fill_row32(frame.row32(0), 0, w);
    fill_row32(frame.row32(h - 1), 0, w);
    for (int y = 1; y < h - 1; ++y) {
        std::uint32_t* row = frame.row32(y);
        row[0] = 0;
        row[w - 1] = 0;
    }
}

void draw_overlay(image32& frame)
{
    if (overlay_font == nullptr)
        return;
    const music_position p = current_music_position();
    char text[64];
    // The position is order x 256 + row, shown in hexadecimal: order 3, row 16 is 784 and prints
    // as "03/10".
    std::snprintf(text, sizeof text, "%02x/%02x", unsigned(p / 256), unsigned(p % 256));
    overlay_font->draw(frame, text, 10, 10);
    std::snprintf(text, sizeof text, "%.3f sec", show_time);
    overlay_font->draw(frame, text, 10, 25);
    if (current_entry != nullptr && *current_entry != nullptr) {
        const timeline_entry& e = **current_entry;
        std::snprintf(text, sizeof text, "%d %s%s", int(current_entry - show_list) + 1, e.name,
                      music_paused() ? "  paused" : "");
        overlay_font->draw(frame, text, 10, 40);
    }
    std::snprintf(text, sizeof text, "%u underruns", unsigned(music_underruns()));
    overlay_font->draw(frame, text, 10, 55);
}

// Verbose: when each entry starts, the time of the row event it starts at
// and the time the loop acted on it, both on the show clock.
void note_entry_start()
{
    // Remembers the entry reported last, so an entry is printed once rather than on every turn it
    // runs; seeking back within that same entry prints nothing new.
    static const timeline_entry* last_noted = nullptr;
    const timeline_entry* x = current_entry ? *current_entry : nullptr;
    if (x == nullptr || !x->active || x == last_noted)
        return;
    last_noted = x;
    std::fprintf(stderr, "entry %d starts: event %.3f s, acted %.3f s\n", int(current_entry - show_list) + 1,
                 x->start_time, clock_ms() * 0.001);
}

// The entry a Page key counts from: the running one, or the next to start.
int entry_index()
{
    // `current_entry` points into `show_list`, so the difference is the index. Past the end the
    // result is `show_list_length`, which callers must check before indexing; Page Up from there
    // reaches the last entry.
    return current_entry != nullptr && *current_entry != nullptr ? int(current_entry - show_list)
                                                                 : show_list_length;
}

void seek_to_entry(int index)
{
    // Page Up on the first entry asks for -1 and Page Down on a running last entry for
    // `show_list_length`; both are ignored.
    if (index < 0 || index >= show_list_length)
        return;
    show_seek_row(row_at_position(show_list[index]->start));
    held_valid = false;
}

}  // namespace

namespace {

// Paused: the frame of the paused time, drawn once, shown every turn; the
// turns are slowed, as nothing changes.
void present_held(timeline_entry& x)
{
    // A null frame returns before `held_valid` is set, so the next turn tries to render again.
    if (!held_valid) {
        show_time = clock_ms() * 0.001;
        image32* frame = x.part->render(show_time);
        if (frame == nullptr)
            return;
        if (!held_frame || held_frame->width != frame->width || held_frame->height != frame->height) {
            held_frame = std::make_unique<image32>(frame->width, frame->height);
            held_view = std::make_unique<image32>(frame->width, frame->height);
        }
        held_frame->blit(*frame, 0, 0);
        held_valid = true;
    }
    held_view->blit(*held_frame, 0, 0);
    present_frame(*held_view);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

}  // namespace

void present_frame(image32& frame)
{
    clear_border(frame);
    if (info_overlay == 1)
        draw_overlay(frame);
    if (show_screen)
        show_screen->present(frame);
    if (screenshot_requested == 1) {
        save_screenshot(frame);  // a failed save has said why; the show goes on
        // Cleared whatever the save returned, so one key press makes one attempt.
        screenshot_requested = 0;
    }
}

bool seek_to_time(std::uint32_t time_ms)
{
    if (time_ms >= show_length_ms())
        return false;
    // The product is taken in 64 bits: at 44100 Hz, 5000 ms is frame 220500, but times from about
    // 97 seconds on would overflow 32 bits.
    show_seek_row(row_at_frame(std::uint64_t(time_ms) * music_rate() / 1000));
    held_valid = false;
    return true;
}

void key_handler(std::uint32_t key, int down)
{
    if (down != 1)
        return;
    const int entry = entry_index();
    // The range check must come first, as `entry` equals the list length once the show has run
    // out.
    const bool running = entry < show_list_length && show_list[entry]->active;
    switch (key) {
    case vk_screenshot: screenshot_requested = 1; break;
    case vk_info: info_overlay ^= 1; break;
    case vk_pause:
        music_pause(!music_paused());
        held_valid = false;
        break;
    case vk_left: {
        const std::uint32_t now = clock_ms();
        // The clock is unsigned, so 3000 ms less the 5000 ms step would wrap to a huge time; the
        // test turns it into 0.
        seek_to_time(now > seek_step_ms ? now - seek_step_ms : 0);
        break;
    }
    case vk_right: seek_to_time(clock_ms() + seek_step_ms); break;
    case vk_prior: seek_to_entry(entry - 1); break;
    // With entry 2 running, Page Down goes to 3; while entry 2 is still waiting to start, it is
    // itself the next one.
    case vk_next: seek_to_entry(running ? entry + 1 : entry); break;
    case vk_home: seek_to_entry(0); break;
    default: break;
    }
}

void pump_or_exit()
{
    if (pump_messages()) {
        run_preexit();
        std::exit(0);
    }
}

void run_main_loop()
{
    for (;;) {
        if (current_entry == nullptr || *current_entry == nullptr)
            return;
        timeline_entry* x = *current_entry;
        // An entry that is not active, or has no part, draws nothing, yet the step and the pump
        // below still run.
        if (x->active && x->part && music_paused()) {
            present_held(*x);
        } else if (x->active && x->part) {
            // Read once per frame, so the part and the overlay show the same time.
            show_time = clock_ms() * 0.001;
            if (image32* frame = x->part->render(show_time))
                present_frame(*frame);
        }
        // Read before the step: every row heard before the end is then queued.
        const bool ended = music_ended();
        timeline_step();
        if (switch_verbose.flag)
            note_entry_start();
        if (ended)
            timeline_end(current_entry);
        pump_or_exit();
    }
}

}  // namespace tarlo
