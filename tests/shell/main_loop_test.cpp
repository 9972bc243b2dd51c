/*
 * Checks frame presentation, key handling, the quit path and the main loop by comparing their
 * results with worked values. A fixture gives the music code a clock and song position set by
 * hand, opens a 640x480 headless screen, copies each presented buffer and collects screenshots in
 * a temporary directory. The code under test shares state through globals such as the overlay
 * switch, the screenshot request and the sync queue, so tests set these up before a call and clear
 * them afterwards. In the loop test every rendered frame records the sync event that drives the
 * next one.
 */
#include "shell/main_loop.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "display/video_manager.h"
#include "platform/display_headless.h"
#include "platform/sound_library.h"
#include "platform/window.h"
#include "resources/bitmap_font.h"
#include "core/fatal.h"
#include "shell/music.h"
#include "core/timeline.h"
#include "shell/message_pump.h"

namespace tarlo {
namespace {

namespace fs = std::filesystem;

// The music as the loop sees it: a clock and a position the test sets.
struct fake_sound : platform::sound_library {
    fake_sound() : sound_library(platform::sound_output::offline) {}
    // Time stands still until a test changes now_ms, so frame times can be compared as exact
    // values.
    std::uint32_t time_ms() override { return now_ms; }
    std::uint32_t channel_get_position(std::uint32_t) override { return position; }
    std::uint32_t now_ms = 0;
    std::uint32_t position = 0;  // order in the low 16 bits, row in the high 16
};

// A font of the overlay's characters: glyph i is two columns of its own
// colour, glyphs separated by empty columns.
struct test_font {
    static constexpr const char* charset = "0123456789abcdefABCDEF/.sc";
    std::unique_ptr<bitmap_font> font;
    test_font()
    {
        const int n = int(std::strlen(charset));
        // The 26 characters give a picture 79 columns wide. Glyph i fills columns 3i+1 and 3i+2;
        // column 0 and every third column after it keep the clear value and separate the glyphs.
        image32 picture(n * 3 + 1, 6);
        picture.clear(0xFF000000);
        // The colour depends on glyph, row and column: glyph 1 at y 2, c 2 gets 0x00204060 + 4 =
        // 0x00204064. A wrong or shifted character therefore shows up in a pixel comparison.
        for (int i = 0; i < n; ++i)
            for (int y = 0; y < 6; ++y)
                for (int c = 1; c <= 2; ++c)
                    picture.putpixel(i * 3 + c, y, 0x00102030u * std::uint32_t(i + 1) + std::uint32_t(y * c));
        font = std::make_unique<bitmap_font>(picture, charset);
        font->set_space_width(5);
        font->set_spacing(2);
    }
};

struct loop_fixture {
    fake_sound sound;
    platform::headless_screen_manager* back_end = nullptr;
    std::unique_ptr<screen> chosen;
    std::vector<std::vector<std::uint32_t>> presented;  // every flipped 640x480 XRGB32 buffer
    fs::path old_dir;
    fs::path dir;

    loop_fixture()
    {
        // The library must be chosen before music_init, which works on the one selected at that
        // moment.
        music_use_library(&sound);
        music_init();
        platform::create_window(platform::window_backend::headless);
        auto b = std::make_unique<platform::headless_screen_manager>(
            std::vector<platform::headless_mode>{{640, 480, xrgb32_layout}});
        // Ownership moves into video_create on the next line, so the plain pointer is taken first
        // to reach the back end afterwards.
        back_end = b.get();
        video_manager* v = video_create(std::move(b));
        chosen = v->open_size({640, 480});
        v->activate(*chosen);
        // The callback captures this, so the fixture must stay at the address where it was built.
        // Rows are copied one at a time because the pitch may differ from the packed width; the
        // stored copy has no gaps and is indexed as y * 640 + x.
        back_end->set_observer([this](const platform::presented_buffer& f) {
            std::vector<std::uint32_t> px(std::size_t(f.width) * std::size_t(f.height));
            for (int y = 0; y < f.height; ++y)
                std::memcpy(px.data() + std::size_t(y) * std::size_t(f.width), f.pixels + std::ptrdiff_t(y) * f.pitch,
                            std::size_t(f.width) * 4);
            presented.push_back(std::move(px));
        });
        show_screen = chosen.get();
        // mkdtemp writes the final name over the X characters, so this has to be a writable array
        // and not a pointer to a literal.
        char name[] = "/tmp/tarlo_loop_XXXXXX";
        dir = ::mkdtemp(name);
        old_dir = fs::current_path();
        // Screenshots are written under relative names, so the working directory decides where
        // they land.
        fs::current_path(dir);
    }
    ~loop_fixture()
    {
        // Leave the directory before deleting it, and give later tests in the process a working
        // directory that exists.
        fs::current_path(old_dir);
        fs::remove_all(dir);
        show_screen = nullptr;
        // These globals outlive the fixture. A font declared after the fixture in a test is
        // already destroyed at this point, so its pointer must not be kept.
        overlay_font = nullptr;
        info_overlay = 0;
        screenshot_requested = 0;
        set_key_hook(nullptr);
        video_destroy();
        platform::destroy_window();
        music_use_library(nullptr);
    }
    std::vector<std::string> files() const
    {
        std::vector<std::string> out;
        for (const auto& e : fs::directory_iterator(dir))
            out.push_back(e.path().filename().string());
        // Directory iteration has no defined order; sorting lets tests compare whole lists.
        std::sort(out.begin(), out.end());
        return out;
    }
    // The presented frame's pixel (x, y) of the 512x256 image.
    std::uint32_t shown(std::size_t frame, int x, int y) const
    {
        // The image is centred on the screen: (640 - 512) / 2 = 64 columns and (480 - 256) / 2 =
        // 112 rows. Image pixel (0, 0) is thus screen pixel (64, 112). The top byte is masked off
        // as it carries no colour.
        return presented.at(frame)[std::size_t(112 + y) * 640 + std::size_t(64 + x)] & 0xFFFFFF;
    }
};

TEST(present_frame, clears_the_border_and_presents_centred)
{
    loop_fixture f;
    image32 frame(512, 256);
    frame.clear(0x00ABCDEF);
    present_frame(frame);
    ASSERT_EQ(f.presented.size(), 1u);
    struct probe {
        int x, y;
        std::uint32_t value;
    };
    // The border is one pixel wide: coordinates 0, 511 and 255 are black, while their neighbours
    // 1, 510 and 254 keep the fill colour. It is checked in the frame too, because present_frame
    // clears it there and not just on the screen.
    const probe probes[] = {{0, 0, 0},      {511, 0, 0},        {255, 0, 0},        {0, 128, 0},
                            {511, 128, 0},  {300, 255, 0},      {1, 1, 0xABCDEF},   {510, 254, 0xABCDEF},
                            {1, 254, 0xABCDEF}, {510, 1, 0xABCDEF}};
    for (const probe& p : probes) {
        EXPECT_EQ(frame.row32(p.y)[p.x] & 0xFFFFFF, p.value) << p.x << "," << p.y;
        EXPECT_EQ(f.shown(0, p.x, p.y), p.value) << p.x << "," << p.y;
    }
    EXPECT_TRUE(f.files().empty());  // no screenshot without a request
}

TEST(present_frame, overlay_shows_position_and_time)
{
    loop_fixture f;
    test_font font;
    overlay_font = font.font.get();
    f.sound.position = 0x1A | (0x0B << 16);  // order 0x1a, row 0x0b
    show_time = 12.34567;
    struct case_t {
        const char* what;
        int presses;  // of I before the frame
        bool overlay;
    };
    // The overlay state carries over from case to case, so presses counts only the new ones: the
    // third case makes the second press in total and switches the overlay off again.
    const case_t cases[] = {{"off at first", 0, false}, {"one press", 1, true}, {"two presses", 1, false}};
    for (const case_t& c : cases) {
        for (int i = 0; i < c.presses; ++i) {
            key_handler(vk_info, 1);
            key_handler(vk_info, 0);
        }
        image32 frame(512, 256);
        frame.clear(0x00404040);
        present_frame(frame);
        // The expected text is drawn with the same font, so the comparison covers the wording,
        // rounding and placement of the overlay and not how glyphs are drawn.
        image32 want(512, 256);
        want.clear(0x00404040);
        if (c.overlay) {
            font.font->draw(want, "1a/0b", 10, 10);  // lower-case hexadecimal, two digits each
            font.font->draw(want, "12.346 sec", 10, 25);
            font.font->draw(want, "0 underruns", 10, 55);  // device underruns: none offline
        }
        // The outermost pixels are left out: present_frame blackens them, while the expected image
        // keeps its fill there.
        for (int y = 1; y < 255; ++y)
            for (int x = 1; x < 511; ++x)
                ASSERT_EQ(frame.row32(y)[x], want.row32(y)[x]) << c.what << " at " << x << "," << y;
    }
}

TEST(present_frame, screenshot_holds_what_was_presented)
{
    loop_fixture f;
    test_font font;
    overlay_font = font.font.get();
    info_overlay = 1;
    image32 frame(512, 256);
    frame.clear(0x00FFFFFF);
    screenshot_requested = 1;
    present_frame(frame);
    EXPECT_EQ(screenshot_requested, 0);
    ASSERT_EQ(f.files(), std::vector<std::string>{"SCR00001.TGA"});
    std::FILE* in = std::fopen("SCR00001.TGA", "rb");
    ASSERT_NE(in, nullptr);
    // An 18-byte TGA header plus 512 * 256 * 3 = 393216 bytes of pixels.
    std::vector<std::uint8_t> bytes(393234);
    EXPECT_EQ(std::fread(bytes.data(), 1, bytes.size(), in), bytes.size());
    std::fclose(in);
    // Every pixel of the file equals the presented frame, border and overlay included.
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 512; ++x) {
            // Rows are stored bottom-up at 512 * 3 = 1536 bytes each, with the bytes in blue,
            // green, red order. Image pixel (0, 0) therefore starts at 18 + 255 * 1536 = 391698.
            const std::uint8_t* p = bytes.data() + 18 + std::size_t(255 - y) * 1536 + std::size_t(x) * 3;
            const std::uint32_t file_pixel = std::uint32_t(p[2]) << 16 | std::uint32_t(p[1]) << 8 | p[0];
            ASSERT_EQ(file_pixel, f.shown(0, x, y)) << x << "," << y;
        }
    // The frame was filled with white, so a black corner proves that the border was cleared before
    // the picture was saved.
    EXPECT_EQ(f.shown(0, 0, 0), 0u);
}

TEST(key_handler, only_presses_of_s_and_i_act)
{
    struct case_t {
        std::uint32_t key;
        int down;
        std::uint8_t screenshot;
        std::uint8_t overlay;
    };
    const case_t cases[] = {
        {0x53, 1, 1, 0}, {0x53, 0, 0, 0}, {0x49, 1, 0, 1}, {0x49, 0, 0, 0},
        {0x73, 1, 0, 0},  // lower-case s is no virtual-key code of the S key
        {0x1B, 1, 0, 0}, {0x20, 1, 0, 0}, {0x50, 1, 0, 0},
    };
    for (const case_t& c : cases) {
        screenshot_requested = 0;
        info_overlay = 0;
        key_handler(c.key, c.down);
        EXPECT_EQ(screenshot_requested, c.screenshot) << std::hex << c.key << " " << c.down;
        EXPECT_EQ(info_overlay, c.overlay) << std::hex << c.key << " " << c.down;
    }
    screenshot_requested = 0;
    info_overlay = 0;
}

TEST(key_handler, a_held_key_gives_one_screenshot_per_frame)
{
    loop_fixture f;
    // Without the hook, pump_messages would not pass the injected keys to key_handler.
    set_key_hook(key_handler);
    image32 frame(512, 256);
    frame.clear(0x00112233);
    // A press only sets the request flag, so three presses leave one request, which the next
    // present_frame consumes.
    for (int i = 0; i < 3; ++i)  // the key's repeated presses before one frame
        platform::inject_event({platform::event_kind::key_down, vk_screenshot});
    EXPECT_EQ(pump_messages(), 0);
    present_frame(frame);
    present_frame(frame);  // no press in between: no second file
    EXPECT_EQ(f.files(), std::vector<std::string>{"SCR00001.TGA"});
    platform::inject_event({platform::event_kind::key_down, vk_screenshot});
    platform::inject_event({platform::event_kind::key_up, vk_screenshot});
    pump_messages();
    present_frame(frame);
    EXPECT_EQ(f.files(), (std::vector<std::string>{"SCR00001.TGA", "SCR00002.TGA"}));
}

void say_preexit() { std::fputs("pre-exit ran\n", stderr); }

TEST(pump_or_exit, returns_while_no_quit_and_exits_0_after_the_preexit_functions)
{
    platform::create_window(platform::window_backend::headless);
    platform::inject_event({platform::event_kind::key_down, 0x41});
    pump_or_exit();  // nothing to quit for
    atpreexit(say_preexit);
    // The statement runs in a child process, so the injected Escape and the exit do not touch this
    // one. If pump_or_exit came back, the child would end with code 3 and fail the expected 0.
    EXPECT_EXIT(
        {
            platform::inject_event({platform::event_kind::key_down, vk_escape});
            pump_or_exit();
            std::fputs("returned\n", stderr);
            std::exit(3);
        },
        ::testing::ExitedWithCode(0), "pre-exit ran");
    run_preexit();
}

// A part that advances the music by one row each frame.
struct row_part : demo_part {
    fake_sound* sound = nullptr;
    image32 frame{512, 256};
    std::vector<double> times;
    music_position row = 0;
    std::uint32_t colour = 0;
    image32* render(double t) override
    {
        times.push_back(t);
        frame.clear(colour);
        // The event recorded here is for the next row, 40 ms on, and is what lets the loop go on
        // after this frame.
        ++row;
        sound->now_ms += 40;
        show_sync_queue.record(row, sound->now_ms);
        return &frame;
    }
    // The colour tells the two parts apart, so it must be set before the loop runs: blue starts at
    // order 1, the other at order 2, both at row 0. The order is in the high byte.
    void start(double) override { row = 0x0100 * std::uint32_t(colour == 0x0000FF ? 1 : 2); }
};

TEST(run_main_loop, renders_running_entries_until_the_list_ends)
{
    loop_fixture f;
    row_part a, b;
    a.sound = b.sound = &f.sound;
    a.colour = 0x0000FF;
    b.colour = 0x00FF00;
    timeline_entry first{&a, 0x0100, 0x0104};
    timeline_entry second{&b, 0x0104, 0x0203};
    timeline_entry* const list[] = {&first, &second, nullptr};
    // The queue is global, so events left from earlier use would otherwise be taken first.
    show_sync_queue.reset();
    current_entry = list;
    f.sound.now_ms = 1000;
    // Before the first entry starts the loop renders nothing: one event starts it.
    show_sync_queue.record(0x0100, f.sound.now_ms);
    run_main_loop();
    EXPECT_EQ(*current_entry, nullptr);
    EXPECT_TRUE(first.done);
    EXPECT_TRUE(second.done);
    // a renders at rows 0x100..0x103; the event of 0x104 stops it and starts b,
    // which goes on from row 0x200 until the event of 0x203 ends it.
    EXPECT_EQ(a.times, (std::vector<double>{1.0, 1.04, 1.08, 1.12}));
    // The event of 0x104 came at 1160 ms, which gives b its first time, 1.16. Its three frames
    // record 0x201, 0x202 and 0x203, and the last of these ends the entry before a fourth frame.
    EXPECT_EQ(b.times, (std::vector<double>{1.16, 1.2, 1.24}));
    ASSERT_EQ(f.presented.size(), 7u);
    EXPECT_EQ(f.shown(0, 5, 5), 0x0000FFu);
    EXPECT_EQ(f.shown(3, 5, 5), 0x0000FFu);
    EXPECT_EQ(f.shown(4, 5, 5), 0x00FF00u);
    EXPECT_DOUBLE_EQ(show_time, b.times.back());
    // The list is a local array, so the global must not go on pointing into it.
    current_entry = nullptr;
}

}  // namespace
}  // namespace tarlo
