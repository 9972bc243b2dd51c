#include "shell/startup.h"

#include <cstdio>
#include <ctime>

#include "display/image_converter.h"
#include "display/video_manager.h"
#include "platform/cpu_features.h"
#include "render/output.h"
#include "render/render_engine.h"
#include "resources/bitmap_font.h"
#include "resources/blend.h"
#include "resources/filesystem.h"
#include "resources/image.h"
#include "resources/load_png.h"
#include "scene/load_3ds.h"
#include "shell/fatal.h"
#include "shell/frame_objects.h"
#include "shell/main_loop.h"
#include "shell/music.h"
#include "shell/random.h"
#include "shell/routines.h"
#include "shell/switches.h"
#include "shell/timeline.h"
#include "shell/window.h"

namespace tarlo {

std::uint8_t lowmem = 0;

namespace {

show_platform chosen_platform;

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
        std::snprintf(text, sizeof text, "[%i]", countdown_value(i, count));
        info_font->draw(*frame_image, text, 10, 10);
        show_screen->present(*frame_image);
        pump_or_exit();

        demo_part* part = show_list[i]->part;
        if (part == nullptr)
            continue;
        if (!part->initialised)
            part->init();
        if (!lowmem && !part->loaded)
            part->load();
    }
}

}  // namespace

void set_show_platform(show_platform platform)
{
    chosen_platform = std::move(platform);
}

int show_main(int argument_count, char** argument_words)
{
    parse_switches(argument_count, argument_words, switch_table);
    lowmem = switch_lowmem.flag;
    out_of_memory_text = lowmem ? "out of memory!" : "out of memory! try using -lowmem switch";

    use_library("tarlo.dat");

    sound_setup(switch_audio.flag);

    video_manager* video = chosen_platform.display ? video_create(chosen_platform.display())
                                                   : video_create(switch_window.flag != 0);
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
    music_init();
    atpreexit(music_free);
    music_load("7davora2.xm");
    atpreexit(music_unload);

    has_mmx = platform::cpu_has_mmx() ? 1 : 0;
    resolve_routines(show_simd_level(has_mmx != 0));
    set_default_engine(get_render_engine());
    srand(chosen_platform.seed ? *chosen_platform.seed
                               : static_cast<std::uint32_t>(std::time(nullptr)) ^ 0x7A69u);

    create_frame_objects();

    preload();

    show_screen->clear();
    current_entry = show_list;
    music_start();
    atpreexit(music_fade_stop);
    music_set_sync(sync_callback);
    set_key_hook(key_handler);

    run_main_loop();

    show_screen->clear();
    current_entry = nullptr;
    return 0;
}

}  // namespace tarlo
