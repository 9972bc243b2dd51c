#include "shell/main_loop.h"

#include <cstdio>
#include <cstdlib>

#include "display/video_manager.h"
#include "resources/bitmap_font.h"
#include "resources/image.h"
#include "resources/screenshot.h"
#include "shell/fatal.h"
#include "shell/music.h"
#include "shell/switches.h"
#include "shell/timeline.h"
#include "shell/window.h"

namespace tarlo {

screen* show_screen = nullptr;
const bitmap_font* overlay_font = nullptr;
std::uint8_t info_overlay = 0;
std::uint8_t screenshot_requested = 0;
double show_time = 0;

namespace {

void clear_border(image32& frame)
{
    const int w = frame.width, h = frame.height;
    if (w <= 0 || h <= 0)
        return;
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
    std::snprintf(text, sizeof text, "%02x/%02x", unsigned(p / 256), unsigned(p % 256));
    overlay_font->draw(frame, text, 10, 10);
    std::snprintf(text, sizeof text, "%.3f sec", show_time);
    overlay_font->draw(frame, text, 10, 25);
    std::snprintf(text, sizeof text, "%u underruns", unsigned(music_underruns()));
    overlay_font->draw(frame, text, 10, 40);
}

// Verbose: when each entry starts, the time of the row event it starts at
// and the time the loop acted on it, both on the show clock.
void note_entry_start()
{
    static const timeline_entry* last_noted = nullptr;
    const timeline_entry* x = current_entry ? *current_entry : nullptr;
    if (x == nullptr || !x->active || x == last_noted)
        return;
    last_noted = x;
    std::fprintf(stderr, "entry %d starts: event %.3f s, acted %.3f s\n", int(current_entry - show_list) + 1,
                 x->start_time, clock_ms() * 0.001);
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
        screenshot_requested = 0;
    }
}

void key_handler(std::uint32_t key, int down)
{
    if (down != 1)
        return;
    if (key == vk_screenshot)
        screenshot_requested = 1;
    else if (key == vk_info)
        info_overlay ^= 1;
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
        if (x->active && x->part) {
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
