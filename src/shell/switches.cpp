#include "shell/switches.h"

#include "display/video_manager.h"

namespace tarlo {

cmd_switch switch_audio{"audio", "manual sound setup", "audio setup enabled", 0};
cmd_switch switch_window{"window", "run demo in a window", "windowed mode enabled", 0};
cmd_switch switch_lowmem{"lowmem", "minimize memory requirements", "running in memory-saving mode", 0};
cmd_switch switch_hicolor{"hicolor", "use hicolor instead of truecolor", "using hicolor mode if possible", 0};
cmd_switch switch_triple{"triple", "use triple buffering if possible (default)", "using triple buffer if possible", 0};
cmd_switch switch_double{"double", "use double buffering if possible", "using double buffer if possible", 0};
cmd_switch switch_single{"single", "disable page buffering", "page buffering disabled", 0};
cmd_switch switch_sharp{"sharp", "scale up by whole pixels, smooth the rest (default)", "sharp scaling", 0};
cmd_switch switch_smooth{"smooth", "scale up smoothly", "smooth scaling", 0};
cmd_switch switch_nearest{"nearest", "scale up by repeating pixels", "nearest-pixel scaling", 0};

cmd_switch* const switch_table[] = {&switch_audio,  &switch_window, &switch_lowmem, &switch_hicolor,
                                    &switch_triple, &switch_double, &switch_single, &switch_sharp,
                                    &switch_smooth, &switch_nearest, nullptr};

namespace {

// ASCII only: the locale must not decide what a switch is.
constexpr char lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

bool same_name(const char* word, const char* name)
{
    for (; *word && *name; ++word, ++name)
        if (lower(*word) != lower(*name))
            return false;
    return *word == *name;
}

}  // namespace

void parse_switches(int count, const char* const* words, cmd_switch* const* table)
{
    for (int i = 0; i < count; ++i) {
        const char* word = words[i];
        if (word[0] == '-' || word[0] == '/')
            ++word;
        for (cmd_switch* const* s = table; *s; ++s) {
            if (same_name(word, (*s)->name)) {
                (*s)->flag = 1;
                break;
            }
        }
    }
}

void apply_display_switches(video_manager& video)
{
    if (switch_hicolor.flag)
        video.set_hicolor(1);
    if (switch_triple.flag)
        video.set_buffers(3);
    if (switch_double.flag)
        video.set_buffers(2);
    if (switch_single.flag)
        video.set_buffers(1);
    video.set_scale_filter(switched_scale_filter());
}

scale_filter switched_scale_filter()
{
    if (switch_nearest.flag)
        return scale_filter::nearest;
    if (switch_smooth.flag)
        return scale_filter::smooth;
    return scale_filter::sharp;
}

std::span<const mode_size> switched_size_list()
{
    if (switch_window.flag)
        return window_size_list;
    return fullscreen_size_list;
}

}  // namespace tarlo
