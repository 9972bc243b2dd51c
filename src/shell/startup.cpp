/*
 * Runs the show from the command line to its exit value. show_main takes the switches, sets up
 * display, music and drawing objects, prepares the parts and hands control to run_main_loop.
 * set_show_platform and set_start_alignment only store what it reads later, so they must be called
 * before it. Created objects are owned by static unique_ptrs and published through plain global
 * pointers, which carry no ownership.
 */
#include "shell/startup.h"

#include <cstdio>
#include <algorithm>
#include <cmath>
#include <ctime>
#include <span>
#include <string>

#include "display/image_converter.h"
#include "display/video_manager.h"
#include "core/cpu_features.h"
#include "platform/module_renderer.h"
#include "render/output.h"
#include "render/render_engine.h"
#include "resources/bitmap_font.h"
#include "resources/blend.h"
#include "resources/filesystem.h"
#include "resources/image.h"
#include "resources/load_png.h"
#include "scene/load_3ds.h"
#include "core/fatal.h"
#include "parts/frame_objects.h"
#include "shell/main_loop.h"
#include "shell/music.h"
#include "core/random.h"
#include "shell/routines.h"
#include "shell/switches.h"
#include "core/timeline.h"
#include "shell/message_pump.h"

namespace tarlo {

std::uint8_t lowmem = 0;

namespace {

show_platform chosen_platform;
std::function<start_frames(std::uint64_t)> start_alignment;

// The shared objects live until the process ends; static storage keeps them
// reachable for leak checkers and frees nothing the parts may still use.
std::unique_ptr<screen> show_screen_storage;
std::unique_ptr<image32> frame_image_storage;
std::unique_ptr<image32> work_image_storage;
std::unique_ptr<image32_output> frame_output_storage;
std::unique_ptr<bitmap_font> info_font_storage;

// The "audio" switch asks for a manual sound set-up; there is none.
void sound_setup(std::uint8_t /*manual*/) {}

// The module is freed with the sound library; nothing to do of its own.
void music_unload() {}

// Builds the shared images, then the output that wraps frame_image, so the image has to exist
// first. The font is built from a picture that is released when this function returns. It must run
// before preload, which draws with both frame_image and info_font.
void create_frame_objects()
{
    frame_image_storage = std::make_unique<image32>(frame_width, frame_height);
    frame_image = frame_image_storage.get();
    check_alloc(frame_image);
    work_image_storage = std::make_unique<image32>(frame_width, frame_height);
    work_image = work_image_storage.get();
    check_alloc(work_image);
    frame_output_storage = std::make_unique<image32_output>(frame_image);
    frame_output = frame_output_storage.get();
    check_alloc(frame_output);

    std::unique_ptr<image32> picture = load_png32("infofont.png");
    info_font_storage = std::make_unique<bitmap_font>(*picture, info_font_charset);
    info_font = info_font_storage.get();
    check_alloc(info_font);
    info_font->set_space_width(5);
    info_font->set_spacing(2);
    // Both names refer to the same font object, so a spacing change through one shows in the
    // other.
    overlay_font = info_font;
}

// Prepares every part of the show list behind a countdown. The value is
// drawn before the part is prepared, so the last one stays up while the
// last part loads.
void preload()
{
    const int count = show_list_length;
    for (int i = 0; i < count; ++i) {
        frame_image->clear(0);
        char text[16];
        // With four entries the screen shows [100], [75], [50] and [25]; the count never reaches
        // 0, because the index stops one short of count.
        std::snprintf(text, sizeof text, "[%i]", countdown_value(i, count));
        info_font->draw(*frame_image, text, 10, 10);
        show_screen->present(*frame_image);
        pump_or_exit();

        demo_part* part = show_list[i]->part;
        // An entry without a part has still shown its countdown value by now; there is just
        // nothing to prepare.
        if (part == nullptr)
            continue;
        if (!part->initialised)
            part->init();
        // In lowmem mode loading is left out here, and timeline_step loads the part just before
        // starting it.
        if (!lowmem && !part->loaded)
            part->load();
    }
}

std::string describe(const show_point& p)
{
    char text[32];
    if (p.is_position)
        std::snprintf(text, sizeof text, "0x%04x", unsigned(p.position));
    else
        std::snprintf(text, sizeof text, "%.3f s", p.seconds);
    return text;
}

// The music frame a point names; past the end is fatal.
std::uint64_t find_start(const show_point& p)
{
    // Reads the rows, length and rate of the loaded music, so music_load must have run. A point
    // exactly at the show's length counts as past the end, since both comparisons are strict.
    const std::span<const platform::row_start> rows = music_rows();
    const std::uint32_t length = show_length_ms();
    const std::uint32_t rate = music_rate();
    std::optional<std::uint64_t> found;
    if (p.is_position) {
        const std::size_t row = row_at_position(p.position);
        // The bounds test comes first so that rows is not indexed past its end. Frames become
        // milliseconds before the comparison: frame 441000 at a rate of 44100 is 10000 ms.
        if (row < rows.size() && rows[row].frame * 1000 / rate < length)
            found = rows[row].frame;
    } else if (p.seconds * 1000 < length) {
        // Rounds to the nearest frame: 212.5 s at a rate of 44100 gives frame 9371250.
        found = static_cast<std::uint64_t>(std::llround(p.seconds * rate));
    }
    if (!found)
        fatal("--from %s is past the end of the show, which is %s long (%.3f s)", describe(p).c_str(),
              format_show_time(length / 1000.0).c_str(), length / 1000.0);
    return *found;
}

}  // namespace

void set_show_platform(show_platform platform)
{
    chosen_platform = std::move(platform);
}

void set_start_alignment(std::function<start_frames(std::uint64_t frame)> align)
{
    start_alignment = std::move(align);
}

int show_main(int argument_count, char** argument_words)
{
    // Each pass looks at all the words but knows only its own table, so words meant for the other
    // table are skipped.
    parse_switches(argument_count, argument_words, switch_table);
    parse_switches(argument_count, argument_words, diagnostic_switch_table);
    std::string from_error;
    const std::optional<show_point> from = from_switch(argument_count, argument_words, from_error);
    // A malformed start point ends the program here, before the display or the music is touched.
    if (!from_error.empty())
        fatal("%s", from_error.c_str());
    lowmem = switch_lowmem.flag;
    out_of_memory_text = lowmem ? "out of memory!" : "out of memory! try using -lowmem switch";

    use_library("tarlo.dat");

    sound_setup(switch_audio.flag);

    video_manager* video = chosen_platform.display ? video_create(chosen_platform.display())
                                                   : video_create(switch_window.flag != 0);
    // Registered straight after creation, because fatal runs the pre-exit functions too: a failure
    // in any later step then still shuts the display down.
    atpreexit(video_destroy);
    apply_display_switches(*video);

    show_screen_storage = video->choose_mode(switched_size_list());
    if (!show_screen_storage)
        fatal("no suitable video modes available.");
    video->activate(*show_screen_storage);
    show_screen = show_screen_storage.get();
    show_screen->clear();

    if (chosen_platform.sound)
        music_use_library(chosen_platform.sound);
    music_set_verbose(switch_verbose.flag != 0);
    music_init();
    atpreexit(music_free);
    music_load("7davora2.xm");
    atpreexit(music_unload);
    std::optional<std::uint64_t> start;
    // Resolved only now, and not where the switch was parsed, because turning a point into a frame
    // needs the loaded music.
    if (from)
        start = find_start(*from);

    has_mmx = platform::cpu_has_mmx() ? 1 : 0;
    resolve_routines(show_simd_level(has_mmx != 0));
    set_default_engine(get_render_engine());
    srand(chosen_platform.seed ? *chosen_platform.seed
                               : static_cast<std::uint32_t>(std::time(nullptr)) ^ 0x7A69u);

    create_frame_objects();

    preload();

    show_screen->clear();
    // Set after preload and before the music starts. timeline_step discards events while this is
    // null, and the browser capture takes a non-null value as the sign that the music has started,
    // so countdown frames are not counted.
    current_entry = show_list;
    if (start)
        music_hold(true);  // not a moment of the start heard
    music_start();
    atpreexit(music_fade_stop);
    music_set_sync(sync_callback);
    set_key_hook(key_handler);
    if (start) {
        start_frames at{*start, *start};
        if (start_alignment)
            at = start_alignment(*start);
        // The alignment may move the start later but not earlier, and applied may not pass frame.
        // For a start of 1000 and an answer of applied 900, frame 950, the result is applied 900,
        // frame 1000.
        at.frame = std::max(at.frame, *start);
        at.applied = std::min(at.applied, at.frame);
        const std::size_t row = row_at_frame(at.applied);
        show_seek_row(row);
        // Goes from the start of the row to the applied frame. The values are unsigned, so the row
        // must not begin after at.applied. With a row at 800, applied 900 and frame 1000, this
        // skips 100 frames and the last skip another 100.
        music_skip(at.applied - music_rows()[row].frame);
        // Takes the events up to the applied frame before the music moves on; events from the
        // second skip are left for the main loop.
        timeline_step();
        music_skip(at.frame - at.applied);
    }

    run_main_loop();

    show_screen->clear();
    // From here running_entry returns null, and timeline_step drops any event still queued.
    current_entry = nullptr;
    return 0;
}

}  // namespace tarlo
