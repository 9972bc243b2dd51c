/*
 * Follows command words from an argument vector through joining, splitting and a main function to
 * the callbacks run before exit, then checks how the message pump turns injected events and stop
 * signals into key hook calls, a recorded activation and a quit answer. The fake main functions
 * and the key hook write to namespace-level variables, which a test clears or overwrites before
 * reading them. The pump tests need a window first, so their fixture creates a headless one and
 * takes it down again. The last two tests check key code and CPUID mappings by value.
 */
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/cpu_features.h"
#include "platform/window.h"
#include "core/fatal.h"
#include "display/video_manager.h"
#include "platform/display_headless.h"
#include "shell/process_entry.h"
#include "shell/message_pump.h"

namespace tarlo {
namespace {

struct split_case {
    std::string line;
    std::vector<std::string> words;
};

TEST(SplitWords, BlanksOnlySeparateAndRunsCountOnce)
{
    const split_case cases[] = {
        {"", {}},
        {"     ", {}},
        {"-lowmem", {"-lowmem"}},
        {"a  b", {"a", "b"}},
        {"  -window   -hicolor  ", {"-window", "-hicolor"}},
        {"a\tb c", {"a\tb", "c"}},  // a tab is part of the word
        {"\"quoted words\" stay apart", {"\"quoted", "words\"", "stay", "apart"}},
    };
    for (const split_case& c : cases) {
        // split_words gets a writable copy because it hands out char pointers; the table row stays
        // intact for the failure message, and got copies the words while text is alive.
        std::string text = c.line;
        std::vector<std::string> got;
        for (char* w : split_words(text))
            got.emplace_back(w);
        EXPECT_EQ(got, c.words) << "line '" << c.line << "'";
    }
}

std::vector<std::string> seen_words;
// fake_main's body pushes 1 and its preexit callback pushes 2, so the content shows which ran
// first.
std::vector<int> order;

// Records the words a main function receives: the program name is gone, and a null pointer follows
// the last word as in a standard argv.
int fake_main(int count, char** words)
{
    seen_words.assign(words, words + count);
    EXPECT_EQ(words[count], nullptr);
    EXPECT_TRUE(platform::window_exists());
    // Registered before 1 is pushed: a callback run at once would give {2, 1} instead of {1, 2}.
    atpreexit([] { order.push_back(2); });
    order.push_back(1);
    return 7;
}

TEST(ProcessEntry, JoinsArgumentsSplitsThemRunsMainThenPreexit)
{
    // The empty argument leaves two adjacent blanks in the joined line, and "two words" loses its
    // boundary, so splitting drops the one and cuts the other in two.
    char program[] = "tarlo", a[] = "-lowmem", b[] = "two words", c[] = "", d[] = "-single";
    char* argv[] = {program, a, b, c, d, nullptr};
    EXPECT_EQ(join_arguments(5, argv), "-lowmem two words  -single");
    order.clear();
    EXPECT_EQ(run_process(5, argv, &fake_main, platform::window_backend::headless), 7);
    EXPECT_EQ(seen_words, (std::vector<std::string>{"-lowmem", "two", "words", "-single"}));
    EXPECT_EQ(argument_count, 4);
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
    // fake_main saw a window, so it is taken down here before other tests run in this process.
    platform::destroy_window();
}

int main_calls = 0;
int counting_main(int, char**)
{
    ++main_calls;
    return 0;
}

TEST(ProcessEntry, NoWindowMeansExitCodeOneWithoutCallingMain)
{
    // An SDL video driver that does not exist makes window creation fail.
    ::setenv("SDL_VIDEODRIVER", "no-such-driver", 1);
    char program[] = "tarlo";
    char* argv[] = {program, nullptr};
    main_calls = 0;
    // counting_main returns 0, so a result of 1 can't have come from it.
    EXPECT_EQ(run_process(1, argv, &counting_main, platform::window_backend::sdl), 1);
    EXPECT_EQ(main_calls, 0);
}

TEST(ProcessEntryDeathTest, FatalRunsPreexitAndExitsWithMinusOne)
{
    // The statement runs in a child process, so the exit doesn't end the test run. An exit code of
    // -1 keeps its low eight bits and is seen as 255; the pattern also requires the callback's
    // output before the error text.
    EXPECT_EXIT(
        {
            atpreexit([] { std::fputs("music stopped\n", stderr); });
            fatal("Error loading module file! (code %i)", 2);
        },
        ::testing::ExitedWithCode(255), "music stopped\nError! Error loading module file! \\(code 2\\)");
}

std::vector<std::pair<std::uint32_t, int>> keys;
void record_key(std::uint32_t key, int down) { keys.emplace_back(key, down); }

class Messages : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A failed assertion here skips the test body, which can't work without a window.
        ASSERT_TRUE(platform::create_window(platform::window_backend::headless));
        keys.clear();
        set_key_hook(&record_key);
    }
    void TearDown() override
    {
        set_key_hook(nullptr);
        platform::destroy_window();
    }
};

TEST_F(Messages, KeysReachTheHookAndOnlyEscapeQuits)
{
    using platform::event_kind;
    platform::inject_event({event_kind::key_down, 0x53});
    platform::inject_event({event_kind::key_up, 0x53});
    platform::inject_event({event_kind::key_down, 0x49});
    EXPECT_EQ(pump_messages(), 0);
    EXPECT_EQ(keys, (std::vector<std::pair<std::uint32_t, int>>{{0x53, 1}, {0x53, 0}, {0x49, 1}}));
    EXPECT_EQ(pump_messages(), 0);

    keys.clear();
    platform::inject_event({event_kind::key_down, 0x1B});
    platform::inject_event({event_kind::key_down, 0x49});
    EXPECT_EQ(pump_messages(), 1);
    // Escape still reaches the hook; what came after it waits for the next pump.
    EXPECT_EQ(keys, (std::vector<std::pair<std::uint32_t, int>>{{0x1B, 1}}));
    // The quit answer belongs to one pump only: this call delivers the key left waiting and
    // returns 0 again.
    EXPECT_EQ(pump_messages(), 0);
    EXPECT_EQ(keys.back(), (std::pair<std::uint32_t, int>{0x49, 1}));
}

TEST_F(Messages, CloseRequestIsAQuit)
{
    platform::inject_event({platform::event_kind::close_request, 0});
    EXPECT_EQ(pump_messages(), 1);
    EXPECT_EQ(pump_messages(), 0);
    EXPECT_TRUE(keys.empty());
}

TEST_F(Messages, PaintAndActivationAreRecorded)
{
    // Without a display a paint is dropped; with one it reaches the back-end.
    platform::inject_event({platform::event_kind::paint, 0});
    EXPECT_EQ(pump_messages(), 0);
    video_manager* video = video_create(std::make_unique<platform::headless_screen_manager>());
    EXPECT_FALSE(video->screen_manager().redraw_requested());
    platform::inject_event({platform::event_kind::paint, 0});
    platform::inject_event({platform::event_kind::activate, 1});
    EXPECT_EQ(pump_messages(), 0);
    EXPECT_TRUE(video->screen_manager().redraw_requested());
    video_destroy();
    EXPECT_EQ(active_flag, 1u);
    platform::inject_event({platform::event_kind::activate, 0});
    EXPECT_EQ(pump_messages(), 0);
    EXPECT_EQ(active_flag, 0u);
}

TEST_F(Messages, StopSignalsBecomeAQuit)
{
    for (int sig : {SIGINT, SIGTERM}) {
        // raise returns after the signal handler has finished, so the next pump can already report
        // it. Without a handler either signal would end the test process.
        std::raise(sig);
        EXPECT_EQ(pump_messages(), 1) << sig;
        EXPECT_EQ(pump_messages(), 0) << sig;
    }
}

TEST(VirtualKeys, SdlKeysMapToWindowsCodes)
{
    struct key_case {
        std::int32_t sdl;
        std::uint32_t vk;
    };
    // SDL key codes are the lower-case characters for printable keys.
    const key_case cases[] = {
        {27, 0x1B}, {'s', 0x53}, {'i', 0x49}, {'a', 0x41}, {'z', 0x5A}, {'0', 0x30}, {'9', 0x39}, {' ', 0x20},
        {'\r', 0x0D}, {'/', 0},
    };
    // The letter 's' is 0x73 in SDL and 0x53, its upper-case code, in Windows; '/' expects 0, the
    // answer for a key without a mapping.
    for (const key_case& c : cases)
        EXPECT_EQ(platform::virtual_key_from_sdl(c.sdl), c.vk) << c.sdl;
}

TEST(CpuFeatures, MmxNeedsLeafOneAndBit23)
{
    EXPECT_FALSE(platform::mmx_from_cpuid(0, 1u << 23));  // leaf 1 not available
    EXPECT_TRUE(platform::mmx_from_cpuid(1, 1u << 23));
    // Every bit but 23 is set, so a test of the wrong bit would answer true.
    EXPECT_FALSE(platform::mmx_from_cpuid(13, ~(1u << 23)));
    EXPECT_TRUE(platform::mmx_from_cpuid(13, 0x178BFBFF));
#if defined(__x86_64__)
    EXPECT_TRUE(platform::cpu_has_mmx());  // every x86-64 processor has it
#endif
}

}  // namespace
}  // namespace tarlo
