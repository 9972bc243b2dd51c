/*
 * Checks the pre-exit registry and the fatal path by what they leave behind: the order of recorded
 * calls, the message caught by catch_fatal, or the output and status of an exiting process. The
 * registry is shared by the tests in one process, so each test that registers functions also runs
 * them, directly or through fatal.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "support/fatal_trap.h"

namespace tarlo {
namespace {

// Kept at namespace scope so that callbacks without captures can reach it.
std::vector<int> calls;

TEST(Preexit, RunsLastRegisteredFirstAndOnlyOnce)
{
    calls.clear();
    atpreexit([] { calls.push_back(1); });
    atpreexit([] { calls.push_back(2); });
    atpreexit([] { calls.push_back(3); });
    run_preexit();
    EXPECT_EQ(calls, (std::vector<int>{3, 2, 1}));
    // A second run must add nothing, which shows that the first one emptied the registry.
    run_preexit();
    EXPECT_EQ(calls.size(), 3u);
}

TEST(Preexit, ThirtyThirdRegistrationIsFatal)
{
    // Fills the registry exactly, which works only if it is empty when the test begins.
    for (int i = 0; i < 32; ++i)
        atpreexit([] {});
    auto message = testing::catch_fatal([] { atpreexit([] {}); });
    ASSERT_TRUE(message);
    EXPECT_EQ(*message, "atpreexit() failed");
    // fatal ran the 32 registered functions and emptied the registry.
    EXPECT_FALSE(testing::catch_fatal([] { atpreexit([] {}); }));
    // Removes the function registered by the check above, so the next test starts with an empty
    // registry.
    run_preexit();
}

TEST(Fatal, FormatsLikePrintfAfterPreexit)
{
    calls.clear();
    atpreexit([] { calls.push_back(7); });
    auto message = testing::catch_fatal([] { fatal("%s: %d%% done", "load", 50); });
    ASSERT_TRUE(message);
    EXPECT_EQ(*message, "load: 50% done");
    EXPECT_EQ(calls, std::vector<int>{7});
}

TEST(Fatal, LongMessageIsCutToBuffer)
{
    std::string big(5000, 'x');
    auto message = testing::catch_fatal([&] { fatal("%s", big.c_str()); });
    ASSERT_TRUE(message);
    // The 5000 characters are cut to 1023, which with the terminating null makes 1024 bytes.
    EXPECT_EQ(message->size(), 1023u);
}

void display_on_stderr(const char* caption, const char* text)
{
    std::fprintf(stderr, "shown [%s] [%s]\n", caption, text);
}

// Without a handler the text is shown, on standard error until a display is
// installed, then through it alone, and the process ends with -1.
TEST(FatalDeathTest, ShowsTheTextThenExitsWithMinusOne)
{
    struct display_case {
        fatal_display_function display;
        const char* shown;
    };
    for (const display_case& c : {display_case{nullptr, "^Error! disk 3 gone\n$"},
                                  display_case{&display_on_stderr, "^shown \\[Error!\\] \\[disk 3 gone\\]\n$"}})
        EXPECT_EXIT(
            {
                set_fatal_handler(nullptr);
                set_fatal_display(c.display);
                fatal("disk %d gone", 3);
            },
            ::testing::ExitedWithCode(255), c.shown);
}

TEST(CheckAlloc, NullIsFatalWithOutOfMemoryText)
{
    int x = 0;
    EXPECT_FALSE(testing::catch_fatal([&] { check_alloc(&x); }));
    const char* saved = out_of_memory_text;
    out_of_memory_text = "Not enough memory left";
    auto message = testing::catch_fatal([] { check_alloc(nullptr); });
    // Restored before the assertion, since a failing ASSERT_TRUE returns at once and would leave
    // the changed text in place for later tests.
    out_of_memory_text = saved;
    ASSERT_TRUE(message);
    EXPECT_EQ(*message, "Not enough memory left");
}

}  // namespace
}  // namespace tarlo
