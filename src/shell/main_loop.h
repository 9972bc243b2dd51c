// The main loop, frame presentation and the show's keys.
//
// `run_main_loop` turns once per frame until the show list is exhausted:
// render the current entry if it runs, `present_frame`, `timeline_step`,
// `pump_or_exit`. There is no frame pacing; the display's flip sets the rate.
// `present_frame` clears the frame's outermost one-pixel border, draws the
// information overlay when it is on, presents the frame centred on
// `show_screen` and then, when a screenshot was asked for, saves exactly what
// was presented. `key_handler` (the window's key hook) turns presses of S
// into a screenshot request and of I into the overlay toggle; Space pauses
// and resumes picture and music together, Left and Right seek 5 seconds back
// and forward, Page Up and Page Down go to the previous and the next entry's
// start, Home to the start of the show. While paused the loop shows the
// frame drawn at the paused time again, without drawing anew.
//
// The start-up sequence sets `show_screen` and `overlay_font` (not owned).
// Main thread only.
#pragma once

#include <cstdint>

namespace tarlo {

class bitmap_font;
class image32;
class screen;

extern screen* show_screen;
extern const bitmap_font* overlay_font;
extern std::uint8_t info_overlay;          // 1: draw the music position and show time
extern std::uint8_t screenshot_requested;  // 1: save the next presented frame
extern double show_time;                   // seconds, as handed to the part

// Virtual-key codes of the show's keys.
inline constexpr std::uint32_t vk_screenshot = 0x53;  // S
inline constexpr std::uint32_t vk_info = 0x49;        // I
inline constexpr std::uint32_t vk_pause = 0x20;       // Space
inline constexpr std::uint32_t vk_prior = 0x21;       // Page Up
inline constexpr std::uint32_t vk_next = 0x22;        // Page Down
inline constexpr std::uint32_t vk_home = 0x24;
inline constexpr std::uint32_t vk_left = 0x25;
inline constexpr std::uint32_t vk_right = 0x27;

// How far Left and Right seek.
inline constexpr std::uint32_t seek_step_ms = 5000;

void run_main_loop();
void present_frame(image32& frame);
void key_handler(std::uint32_t key, int down);
// Moves the show to the start of the row playing at `time_ms` (clamped to the
// show); false when that is past the end.
bool seek_to_time(std::uint32_t time_ms);
// Pumps the window's messages; on a quit request runs the pre-exit functions
// and ends the process with code 0.
void pump_or_exit();

}  // namespace tarlo
