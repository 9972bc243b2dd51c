/*
 * Checks how command words set flags in a table of shared switch objects and how those flags then
 * reach the display. The flags outlive a case, so each case clears them, parses its words and only
 * then applies the result to a video manager. A headless or recording back-end, watched through a
 * raw pointer, shows what arrived.
 */
#include "shell/switches.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "display/video_manager.h"
#include "platform/display_headless.h"

namespace tarlo {
namespace {

void clear_flags()
{
    // The table has no length; a null pointer ends it.
    for (cmd_switch* const* s = switch_table; *s; ++s)
        (*s)->flag = 0;
}

// Collects names in table order, not in the order of the words: "-single" before "-triple" still
// gives triple, single.
std::vector<std::string> set_names()
{
    std::vector<std::string> out;
    for (cmd_switch* const* s = switch_table; *s; ++s)
        if ((*s)->flag)
            out.push_back((*s)->name);
    return out;
}

TEST(switch_table, names_and_order)
{
    std::vector<std::string> names;
    for (cmd_switch* const* s = switch_table; *s; ++s)
        names.push_back((*s)->name);
    // The order is part of the contract, because among several filter switches the last in this
    // table wins.
    EXPECT_EQ(names, (std::vector<std::string>{"audio", "window", "lowmem", "hicolor", "triple", "double", "single",
                                               "sharp", "smooth", "nearest"}));
    EXPECT_STREQ(switch_window.help, "run demo in a window");
    EXPECT_STREQ(switch_window.message, "windowed mode enabled");
}

TEST(parse_switches, words_and_the_flags_they_set)
{
    struct case_t {
        std::vector<const char*> words;
        std::vector<std::string> set;
    };
    const case_t cases[] = {
        {{"-LOWMEM"}, {"lowmem"}},
        {{"/lowmem"}, {"lowmem"}},
        {{"lowmem"}, {"lowmem"}},
        {{"LowMem"}, {"lowmem"}},
        {{"--lowmem"}, {}},                        // only one leading character is skipped
        {{"-/lowmem"}, {}},
        {{"-lowmemx"}, {}},
        {{"-low"}, {}},
        {{"-"}, {}},
        {{""}, {}},
        {{"-window", "-window", "/HiColor"}, {"window", "hicolor"}},  // repeats are harmless
        {{"-fast", "audio", "-single", "-triple"}, {"audio", "triple", "single"}},
        {{"-WİNDOW"}, {}},                          // non-ASCII letters are not folded
        {{"-smooth", "/SMOOTH", "Nearest", "sharp"}, {"sharp", "smooth", "nearest"}},
    };
    for (const case_t& c : cases) {
        clear_flags();
        parse_switches(int(c.words.size()), c.words.data(), switch_table);
        std::string line;
        for (const char* w : c.words)
            line += std::string(w) + " ";
        EXPECT_EQ(set_names(), c.set) << line;
    }
    // Leaves no flag set for tests that run later in this process.
    clear_flags();
}

TEST(apply_display_switches, buffers_hicolor_and_size_list)
{
    struct case_t {
        std::vector<const char*> words;
        int buffers;
        int hicolor;
        std::size_t sizes;
    };
    // Word order doesn't decide the buffer count: "-triple -double" gives 2 and "-single -triple"
    // gives 1, since the smaller count is applied later. Without a switch it is 3.
    const case_t cases[] = {
        {{}, 3, 0, std::size(fullscreen_size_list)},
        {{"-single", "-triple"}, 1, 0, std::size(fullscreen_size_list)},  // single is applied last
        {{"-triple", "-double"}, 2, 0, std::size(fullscreen_size_list)},
        {{"-double", "-single"}, 1, 0, std::size(fullscreen_size_list)},
        {{"-hicolor", "-window"}, 3, 1, std::size(window_size_list)},
    };
    for (const case_t& c : cases) {
        clear_flags();
        parse_switches(int(c.words.size()), c.words.data(), switch_table);
        auto back = std::make_unique<platform::headless_screen_manager>();
        // Taken before the move, because back is empty afterwards; it stays valid as long as
        // video, which owns the manager.
        platform::headless_screen_manager* b = back.get();
        video_manager video(std::move(back));
        apply_display_switches(video);
        EXPECT_EQ(b->buffers(), c.buffers);
        EXPECT_EQ(video.prefer_hicolor(), c.hicolor);
        // The size list follows the window flag, so it is asked for after parsing.
        EXPECT_EQ(switched_size_list().size(), c.sizes);
        auto s = video.choose_mode(switched_size_list());
        // Must stop the test here, since the next step dereferences s.
        ASSERT_NE(s, nullptr);
        video.activate(*s);
        // buffers() above is the number requested; this is the number in use once a mode has been
        // activated.
        EXPECT_EQ(b->created_buffers(), c.buffers);
    }
    clear_flags();
}

// Notes the filter the switches hand to the display.
class filter_recorder final : public screen_manager {
public:
    // Opens no mode: this test only applies the switches and doesn't activate anything.
    std::unique_ptr<display_mode> open(int, int, pixel_layout) override { return nullptr; }
    void activate(display_mode&) override {}
    void close() override {}
    void set_scale_filter(scale_filter filter) override { filter_ = filter; }
    scale_filter filter_ = scale_filter::smooth;  // not the default, so a missed call shows
};

TEST(apply_display_switches, scaling_filter_reaches_the_display)
{
    struct case_t {
        std::vector<const char*> words;
        scale_filter want;
    };
    const case_t cases[] = {
        {{}, scale_filter::sharp},
        {{"-sharp"}, scale_filter::sharp},
        {{"-smooth"}, scale_filter::smooth},
        {{"/SMOOTH"}, scale_filter::smooth},
        {{"nearest"}, scale_filter::nearest},
        {{"-nearest", "-smooth", "-sharp"}, scale_filter::nearest},  // the last in table order
        {{"--smooth"}, scale_filter::sharp},
    };
    for (const case_t& c : cases) {
        clear_flags();
        parse_switches(int(c.words.size()), c.words.data(), switch_table);
        auto back = std::make_unique<filter_recorder>();
        filter_recorder* b = back.get();
        video_manager video(std::move(back));
        apply_display_switches(video);
        // Compared as integers so that a failure prints readable numbers. The empty case has no
        // first word to name, hence "(none)".
        EXPECT_EQ(int(b->filter_), int(c.want)) << (c.words.empty() ? "(none)" : c.words[0]);
    }
    clear_flags();
}

}  // namespace
}  // namespace tarlo
