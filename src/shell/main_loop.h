// The main loop, frame presentation and the show's keys.
//
// `run_main_loop` turns once per frame until the show list is exhausted:
// render the current entry if it runs, `present_frame`, `timeline_step`,
// `pump_or_exit`. There is no frame pacing; the display's flip sets the rate.
// `present_frame` clears the frame's outermost one-pixel border, draws the
// information overlay when it is on, presents the frame centred on
// `show_screen` and then, when a screenshot was asked for, saves exactly what
// was presented. `key_handler` (the window's key hook) turns presses of S
// into a screenshot request and of I into the overlay toggle.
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

void run_main_loop();
void present_frame(image32& frame);
void key_handler(std::uint32_t key, int down);
// Pumps the window's messages; on a quit request runs the pre-exit functions
// and ends the process with code 0.
void pump_or_exit();

}  // namespace tarlo
