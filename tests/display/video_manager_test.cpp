/*
 * Exercises mode choice, drawing and buffer handling of video_manager against a headless back end,
 * so no real display is needed. A fixture gives the manager a list of offered modes and keeps a
 * pointer to the back end, which records open requests and reports presented buffers to an
 * observer. Drawing tests open a screen, activate it, present an image whose pixels encode their
 * position, and look at the copy that capture took. The last tests cover the globally created
 * manager, including a screen that is used after the manager is gone.
 */
#include "display/video_manager.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/display_headless.h"
#include "shell/message_pump.h"
#include "support/fatal_trap.h"

namespace tarlo {
namespace {

using platform::headless_mode;
using platform::headless_screen_manager;

struct fixture {
    // Declared before manager so that it is initialised first: b.get() has to be read before b is
    // moved from.
    headless_screen_manager* back_end;  // owned by manager
    video_manager manager;

    explicit fixture(std::vector<headless_mode> modes)
        : fixture(std::make_unique<headless_screen_manager>(std::move(modes)))
    {
    }
    explicit fixture(std::unique_ptr<headless_screen_manager> b) : back_end(b.get()), manager(std::move(b)) {}

    // The cast is unchecked, so s must be a mode_screen, as the screens opened through this
    // fixture's manager are expected to be.
    const display_mode& mode_of(const screen& s) const { return static_cast<const mode_screen&>(s).mode(); }
};

// Modes are compared as text, which makes a failed check readable. The red and blue shifts are
// included because several 32-bit layouts differ only in the order of their channels.
std::string describe(const headless_mode& m)
{
    return std::to_string(m.width) + "x" + std::to_string(m.height) + "/" + std::to_string(m.layout.bits_per_pixel) +
           "r" + std::to_string(m.layout.red_shift) + "b" + std::to_string(m.layout.blue_shift);
}
std::vector<std::string> describe(const std::vector<headless_mode>& modes)
{
    std::vector<std::string> out;
    for (const auto& m : modes)
        out.push_back(describe(m));
    return out;
}
headless_mode hm(int w, int h, const pixel_layout& l) { return {w, h, l}; }

TEST(choose_mode, size_loop_is_outer_and_candidates_in_table_order)
{
    struct case_t {
        const char* what;
        std::vector<headless_mode> offered;
        int hicolor;
        std::span<const mode_size> sizes;
        headless_mode chosen;
        std::vector<headless_mode> tried;  // empty: not checked
    };
    // For each size the layouts are tried in table order before the next size is looked at. In the
    // first case all seven layouts fail at 512x384, then the sixth at 640x480 fits, which makes 13
    // requests; the RGB24 mode at 800x600 is never asked for. With hicolor set, the 16-bit layouts
    // go first and the others follow at the same size.
    const case_t cases[] = {
        {"the first offered size wins over a better layout at a later size",
         {hm(800, 600, rgb24_layout), hm(640, 480, rgb565_layout)}, 0, fullscreen_size_list,
         hm(640, 480, rgb565_layout),
         {hm(512, 384, rgb24_layout), hm(512, 384, xrgb32_layout), hm(512, 384, xbgr32_layout),
          hm(512, 384, rgbx32_layout), hm(512, 384, bgrx32_layout), hm(512, 384, rgb565_layout),
          hm(512, 384, xrgb1555_layout), hm(640, 480, rgb24_layout), hm(640, 480, xrgb32_layout),
          hm(640, 480, xbgr32_layout), hm(640, 480, rgbx32_layout), hm(640, 480, bgrx32_layout),
          hm(640, 480, rgb565_layout)}},
        {"RGB24 before XRGB32 at the same size", {hm(640, 480, xrgb32_layout), hm(640, 480, rgb24_layout)}, 0,
         window_size_list, hm(640, 480, rgb24_layout), {hm(640, 480, rgb24_layout)}},
        {"hicolor on a 32-bit-only display takes 32 bits in the second pass", {hm(640, 480, xrgb32_layout)}, 1,
         window_size_list, hm(640, 480, xrgb32_layout),
         {hm(640, 480, rgb565_layout), hm(640, 480, xrgb1555_layout), hm(640, 480, rgb24_layout),
          hm(640, 480, xrgb32_layout)}},
        {"hicolor prefers 16 bits", {hm(800, 600, xrgb32_layout), hm(800, 600, xrgb1555_layout)}, 1,
         window_size_list, hm(800, 600, xrgb1555_layout), {}},
        {"a 512x384 display in full screen", {}, 0, fullscreen_size_list, hm(512, 384, rgb24_layout), {}},
    };
    for (const case_t& c : cases) {
        // An empty offer stands for the default back end, which the last case expects to open at
        // 512x384 in RGB24.
        fixture f(c.offered.empty() ? std::make_unique<headless_screen_manager>()
                                    : std::make_unique<headless_screen_manager>(c.offered));
        f.manager.set_hicolor(c.hicolor);
        auto s = f.manager.choose_mode(c.sizes);
        ASSERT_NE(s, nullptr) << c.what;
        const display_mode& m = f.mode_of(*s);
        EXPECT_EQ(describe(hm(m.width(), m.height(), m.layout())), describe(c.chosen)) << c.what;
        if (!c.tried.empty()) {
            EXPECT_EQ(describe(f.back_end->open_requests()), describe(c.tried)) << c.what;
        }
    }
}

TEST(choose_mode, window_list_never_tries_512x384)
{
    fixture f({hm(512, 384, rgb24_layout), hm(512, 384, xrgb32_layout), hm(512, 384, rgb565_layout)});
    EXPECT_EQ(f.manager.choose_mode(window_size_list), nullptr);
    // Three window sizes times seven layouts: with nothing to open, the search has to run through
    // every combination.
    ASSERT_EQ(f.back_end->open_requests().size(), 3u * 7u);
    for (const headless_mode& m : f.back_end->open_requests())
        EXPECT_NE(m.width, 512) << describe(m);
}

TEST(choose_mode, open_size_of_a_missing_size_is_null)
{
    fixture f({hm(640, 480, xrgb32_layout)});
    EXPECT_EQ(f.manager.open_size({800, 600}), nullptr);
    auto s = f.manager.open_size({640, 480});
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(layouts_equal(&f.mode_of(*s).layout(), &xrgb32_layout));
    // An empty size list leaves nothing to try and gives null, not a failure.
    EXPECT_EQ(f.manager.choose_mode({}), nullptr);
}

// A frame whose every pixel tells where it is.
struct numbered_frame : image32 {
    // x sits in bits 12 to 23 and y in bits 0 to 11, so both must stay below 4096. Pixel (17, 33)
    // becomes 0xAA011021. The top byte is set so that a converter which lets it through would
    // show.
    numbered_frame(int w, int h) : image32(w, h)
    {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                putpixel(x, y, 0xAA000000u | std::uint32_t(x << 12) | std::uint32_t(y));
    }
};

// The mode's bytes of one converted pixel.
std::vector<std::uint8_t> converted(const pixel_layout& l, std::uint32_t p)
{
    // The expected bytes come from the library's own converter, so the tests that use this check
    // where pixels land and which layout is applied, not the conversion arithmetic.
    std::vector<std::uint8_t> out(std::size_t(l.bits_per_pixel / 8));
    find_converter(&xrgb32_layout, &l, false)->routine(out.data(), &p, 1);
    return out;
}

struct capture {
    std::vector<std::uint8_t> pixels;
    std::int32_t pitch = 0;
    int bytes = 0;
    int frames = 0;
    // The observer keeps a pointer to this object, so the capture must stay in place and alive
    // while frames are presented. The pixels are copied because the buffer belongs to the back end
    // and is drawn into again later.
    void attach(headless_screen_manager& m)
    {
        m.set_observer([this](const platform::presented_buffer& b) {
            pixels.assign(b.pixels, b.pixels + std::size_t(b.pitch) * std::size_t(b.height));
            pitch = b.pitch;
            bytes = b.layout.bits_per_pixel / 8;
            ++frames;
        });
    }
    // Rows are stepped by pitch, not by width times bytes, since a mode may pad its rows. There is
    // no range check: x and y must lie inside the captured buffer.
    std::vector<std::uint8_t> at(int x, int y) const
    {
        const std::uint8_t* p = pixels.data() + std::size_t(y) * std::size_t(pitch) + std::size_t(x * bytes);
        return {p, p + bytes};
    }
};

TEST(screen, present_centres_and_converts_into_the_buffer)
{
    struct case_t {
        const pixel_layout* layout;
        int mode_w, mode_h, image_w, image_h, padding;
        int x, y;  // where the image's top-left pixel must land
    };
    // The offset is half the difference in size: (640 - 512) / 2 = 64 and (480 - 256) / 2 = 112.
    // In the last case 289 / 2 gives 144 and 345 / 2 gives 172.
    const case_t cases[] = {
        {&xrgb32_layout, 640, 480, 512, 256, 0, 64, 112},
        {&rgb565_layout, 640, 480, 512, 256, 0, 64, 112},
        {&rgb24_layout, 640, 480, 512, 256, 12, 64, 112},
        {&bgrx32_layout, 512, 256, 512, 256, 0, 0, 0},
        {&xrgb1555_layout, 800, 600, 511, 255, 4, 144, 172},  // odd differences truncate
    };
    for (const case_t& c : cases) {
        auto back = std::make_unique<headless_screen_manager>(std::vector{hm(c.mode_w, c.mode_h, *c.layout)});
        back->set_row_padding(c.padding);
        fixture f(std::move(back));
        capture cap;
        cap.attach(*f.back_end);
        auto s = f.manager.open_size({c.mode_w, c.mode_h});
        ASSERT_NE(s, nullptr);
        f.manager.activate(*s);
        const numbered_frame frame(c.image_w, c.image_h);
        s->present(frame);
        ASSERT_EQ(cap.frames, 1);
        const std::vector<std::uint8_t> black(std::size_t(c.layout->bits_per_pixel / 8), 0);
        struct probe {
            int ix, iy;
        };
        // The four corners catch a wrong offset, a wrong pitch or a row cut short; the fifth point
        // lies inside the image.
        for (probe p : {probe{0, 0}, probe{c.image_w - 1, 0}, probe{0, c.image_h - 1}, probe{c.image_w - 1, c.image_h - 1},
                        probe{17, 33}})
            EXPECT_EQ(cap.at(c.x + p.ix, c.y + p.iy), converted(*c.layout, frame.row32(p.iy)[p.ix]))
                << c.layout->bits_per_pixel << " bits, image pixel " << p.ix << "," << p.iy;
        // The neighbours just outside the image must still be black. With an offset of 0 there is
        // no border and x - 1 would fall outside the buffer.
        if (c.x > 0) {
            EXPECT_EQ(cap.at(c.x - 1, c.y), black);
            EXPECT_EQ(cap.at(c.x + c.image_w, c.y + c.image_h - 1), black);
            EXPECT_EQ(cap.at(c.x, c.y - 1), black);
            EXPECT_EQ(cap.at(c.x, c.y + c.image_h), black);
        }
    }
}

TEST(screen, image_larger_than_the_mode_shows_its_centre)
{
    fixture f({hm(640, 480, xrgb32_layout)});
    capture cap;
    cap.attach(*f.back_end);
    auto s = f.manager.open_size({640, 480});
    f.manager.activate(*s);
    const numbered_frame big(700, 500);
    s->present(big);  // at (-30, -10)
    ASSERT_EQ(cap.frames, 1);
    // With the image at (-30, -10), screen pixel (0, 0) shows image pixel (30, 10), and (639, 479)
    // shows (669, 489). Both ends are checked because the image is clipped on all four sides.
    EXPECT_EQ(cap.at(0, 0), converted(xrgb32_layout, big.row32(10)[30]));
    EXPECT_EQ(cap.at(639, 479), converted(xrgb32_layout, big.row32(489)[669]));
    s->blit(big, 700, 0);  // wholly outside: only the flip
    EXPECT_EQ(cap.frames, 2);
}

TEST(screen, a_failing_begin_drops_the_frame)
{
    fixture f({hm(640, 480, rgb565_layout)});
    capture cap;
    cap.attach(*f.back_end);
    auto s = f.manager.open_size({640, 480});
    f.manager.activate(*s);
    const numbered_frame frame(512, 256);
    // Only the next lock fails, so the second present below also shows that a dropped frame does
    // not block later ones.
    f.back_end->fail_next_locks(1);
    s->present(frame);
    EXPECT_EQ(cap.frames, 0);
    EXPECT_EQ(f.back_end->flips(), 0);
    for (int i = 0; i < f.back_end->created_buffers(); ++i)  // nothing was converted either
        for (std::uint8_t b : f.back_end->buffer(i))
            ASSERT_EQ(b, 0);
    s->present(frame);
    EXPECT_EQ(cap.frames, 1);
    EXPECT_EQ(cap.at(64, 112), converted(rgb565_layout, frame.row32(0)[0]));
}

TEST(screen, an_image_without_converter_is_fatal)
{
    fixture f({hm(640, 480, xrgb32_layout)});
    auto s = f.manager.open_size({640, 480});
    f.manager.activate(*s);
    image8 paletted(16, 16);
    EXPECT_EQ(testing::catch_fatal([&] { s->present(paletted); }), std::string("unsupported pixel format!"));
}

TEST(screen, presents_go_round_the_chain)
{
    fixture f({hm(640, 480, xrgb32_layout)});
    // Records the index of each presented buffer. The default chain has three, so the fourth
    // present comes back to buffer 0.
    std::vector<int> shown;
    f.back_end->set_observer([&](const platform::presented_buffer& b) { shown.push_back(b.index); });
    auto s = f.manager.open_size({640, 480});
    f.manager.activate(*s);
    const numbered_frame frame(512, 256);
    for (int i = 0; i < 4; ++i)
        s->present(frame);
    EXPECT_EQ(shown, (std::vector<int>{0, 1, 2, 0}));
}

// The manager hands buffer counts and closing to its back-end.
TEST(video_manager, forwards_buffers_and_close_to_the_back_end)
{
    auto back = std::make_unique<headless_screen_manager>(std::vector{hm(640, 480, xrgb32_layout)});
    headless_screen_manager* b = back.get();
    video_manager* v = video_create(std::move(back));
    EXPECT_EQ(v->set_buffers(2), 0);
    EXPECT_EQ(b->buffers(), 2);
    // A count of 0 is refused with the code 3 and the earlier count of 2 stays in force.
    EXPECT_EQ(v->set_buffers(0), 3);
    EXPECT_EQ(b->buffers(), 2);
    auto s = v->open_size({640, 480});
    v->activate(*s);
    EXPECT_EQ(b->created_buffers(), 2);
    v->close();
    EXPECT_TRUE(b->closed());
    // Closing twice must be harmless.
    v->close();
    EXPECT_TRUE(b->closed());
    // The screen outlives the manager, as the shell's does at exit: frames drop.
    video_destroy();
    // The back end went away with the manager, so b must not be used from here on; the screen has
    // to notice this by itself. The second video_destroy finds no manager and must do nothing.
    const numbered_frame frame(16, 16);
    s->present(frame);
    s->clear();
    video_destroy();
}

TEST(video_create, without_back_end_is_fatal)
{
    EXPECT_EQ(testing::catch_fatal([] { video_create(std::unique_ptr<screen_manager>()); }),
              std::string("error constructing screen manager!"));
}

}  // namespace
}  // namespace tarlo
