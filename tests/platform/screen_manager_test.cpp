// The display back-end contract as the memory back-end keeps it: modes
// offered, buffer chains, clears, redraws and closing.
#include "platform/screen_manager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "platform/display_headless.h"
#include "support/fatal_trap.h"

namespace tarlo {
namespace {

using platform::headless_mode;
using platform::headless_screen_manager;

// A single offered mode keeps the buffer tests independent of the default list.
std::vector<headless_mode> one_mode() { return {{640, 480, xrgb32_layout}}; }

TEST(headless_screen_manager, offers_every_shell_size_in_every_layout_by_default)
{
    platform::headless_screen_manager back_end;
    for (std::span<const mode_size> list : {std::span<const mode_size>(fullscreen_size_list),
                                            std::span<const mode_size>(window_size_list)})
        for (const mode_size& s : list)
            for (const mode_candidate& c : mode_candidates)
                EXPECT_NE(back_end.open(s.width, s.height, *c.layout), nullptr) << s.width << "x" << s.height;
    // A 32-bit layout that is not among the candidates; matching the depth alone must not be
    // enough.
    const pixel_layout other{32, 8, 16, 8, 8, 8, 1};
    EXPECT_EQ(back_end.open(640, 480, other), nullptr);
    EXPECT_EQ(back_end.open(1280, 1024, xrgb32_layout), nullptr);
    // The sides of an offered size swapped: width and height are matched in order.
    EXPECT_EQ(back_end.open(480, 640, xrgb32_layout), nullptr);
}

TEST(screen_manager, buffer_requests_and_chain_fallback)
{
    struct case_t {
        const char* what;
        int set;         // 0: leave the default
        int set_result;  // what set_buffers answers
        int chain_limit;
        int created;
    };
    // The count made is the smallest of what was asked, three, and what the display can do: five
    // asked with a limit of 3 gives 3, three asked with a limit of 2 gives 2. A request of -2 is
    // answered with 3 instead of 0 and changes nothing.
    const case_t cases[] = {
        {"the default is three", 0, 0, 3, 3},
        {"five asked give three", 5, 0, 3, 3},
        {"a display that cannot make three falls back to two", 3, 0, 2, 2},
        {"one buffer", 1, 0, 3, 1},
        {"below one keeps the default", -2, 3, 3, 3},
        {"two asked, only one possible", 2, 0, 1, 1},
    };
    for (const case_t& c : cases) {
        headless_screen_manager back_end(one_mode());
        back_end.set_chain_limit(c.chain_limit);
        // Zero skips the call, so that case really tests the untouched default.
        if (c.set != 0) {
            EXPECT_EQ(back_end.set_buffers(c.set), c.set_result) << c.what;
        }
        auto mode = back_end.open(640, 480, xrgb32_layout);
        // Buffers are created here and not in open(), so the count is read afterwards.
        back_end.activate(*mode);
        EXPECT_EQ(back_end.created_buffers(), c.created) << c.what;
    }
}

TEST(screen_manager, buffer_count_is_taken_when_the_mode_is_opened)
{
    headless_screen_manager back_end(one_mode());
    back_end.set_buffers(2);
    auto mode = back_end.open(640, 480, xrgb32_layout);
    // Comes too late for the mode already opened: it was opened with two and still gets two on
    // activation.
    back_end.set_buffers(1);
    back_end.activate(*mode);
    EXPECT_EQ(back_end.created_buffers(), 2);
}

TEST(screen_manager, no_buffer_at_all_is_fatal)
{
    headless_screen_manager back_end(one_mode());
    // The limit does not stop open(); the failure surfaces when activate() tries to build the
    // chain.
    back_end.set_chain_limit(0);
    auto mode = back_end.open(640, 480, xrgb32_layout);
    EXPECT_EQ(testing::catch_fatal([&] { back_end.activate(*mode); }), std::string("failed to initialize mode!"));
}

TEST(screen_manager, activation_and_redraw_clear_every_buffer)
{
    headless_screen_manager back_end(one_mode());
    std::vector<int> shown;
    // Records the index of each presented buffer, which shows the order in which the chain is
    // walked.
    back_end.set_observer([&](const platform::presented_buffer& b) { shown.push_back(b.index); });
    auto mode = back_end.open(640, 480, xrgb32_layout);
    back_end.activate(*mode);
    EXPECT_EQ(back_end.clears(), 1);
    // Looks at the whole chain, not only the buffer on show, because a stale back buffer would
    // appear a frame or two later.
    auto all_black = [&] {
        for (int i = 0; i < back_end.created_buffers(); ++i)
            if (std::any_of(back_end.buffer(i).begin(), back_end.buffer(i).end(), [](std::uint8_t b) { return b; }))
                return false;
        return true;
    };
    EXPECT_TRUE(all_black());

    // Three is the default chain length, so each buffer is filled once and the next begin() is
    // back at buffer 0.
    for (int i = 0; i < 3; ++i) {  // every buffer white, going round the chain
        ASSERT_EQ(mode->begin(), 0);
        // The pitch is in bytes and may exceed the visible row, so this also fills any padding
        // that all_black() looks at.
        std::memset(mode->address(), 0xFF, std::size_t(mode->pitch()) * 480);
        mode->end();
    }
    EXPECT_EQ(shown, (std::vector<int>{0, 1, 2}));
    EXPECT_FALSE(all_black());
    // Only leaves a request; the clearing itself happens inside the next begin().
    back_end.request_redraw();
    ASSERT_EQ(mode->begin(), 0);
    // The redraw cleared every buffer before this one was handed out.
    EXPECT_FALSE(back_end.redraw_requested());
    EXPECT_EQ(back_end.clears(), 2);
    EXPECT_TRUE(all_black());
    // Written after begin(), hence after the redraw's clear. It must survive in buffer 0, which
    // proves that the clear does not run again in end().
    mode->address()[4] = 0x56;
    mode->end();
    EXPECT_EQ(shown.back(), 0);
    EXPECT_EQ(back_end.buffer(0)[4], 0x56);
}

TEST(screen_manager, close_gives_the_display_back_once_and_outlived_modes_drop_frames)
{
    // Held by pointer so that the back-end can be destroyed while the mode still exists.
    auto back_end = std::make_unique<headless_screen_manager>(one_mode());
    auto mode = back_end->open(640, 480, xrgb32_layout);
    back_end->activate(*mode);
    back_end->close();
    EXPECT_TRUE(back_end->closed());
    EXPECT_FALSE(back_end->active());
    back_end->close();
    EXPECT_TRUE(back_end->closed());
    back_end.reset();
    // A nonzero answer tells the caller to skip the frame. The mode must notice that its back-end
    // is gone without touching it.
    EXPECT_NE(mode->begin(), 0);
    EXPECT_FALSE(mode->clear());
}

}  // namespace
}  // namespace tarlo
