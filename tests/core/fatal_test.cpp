#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/fatal_trap.h"

namespace tarlo {
namespace {

std::vector<int> calls;

TEST(Preexit, RunsLastRegisteredFirstAndOnlyOnce)
{
    calls.clear();
    atpreexit([] { calls.push_back(1); });
    atpreexit([] { calls.push_back(2); });
    atpreexit([] { calls.push_back(3); });
    run_preexit();
    EXPECT_EQ(calls, (std::vector<int>{3, 2, 1}));
    run_preexit();
    EXPECT_EQ(calls.size(), 3u);
}

TEST(Preexit, ThirtyThirdRegistrationIsFatal)
{
    for (int i = 0; i < 32; ++i)
        atpreexit([] {});
    auto message = testing::catch_fatal([] { atpreexit([] {}); });
    ASSERT_TRUE(message);
    EXPECT_EQ(*message, "atpreexit() failed");
    // fatal ran the 32 registered functions and emptied the registry.
    EXPECT_FALSE(testing::catch_fatal([] { atpreexit([] {}); }));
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
    EXPECT_EQ(message->size(), 1023u);
}

TEST(CheckAlloc, NullIsFatalWithOutOfMemoryText)
{
    int x = 0;
    EXPECT_FALSE(testing::catch_fatal([&] { check_alloc(&x); }));
    const char* saved = out_of_memory_text;
    out_of_memory_text = "Not enough memory left";
    auto message = testing::catch_fatal([] { check_alloc(nullptr); });
    out_of_memory_text = saved;
    ASSERT_TRUE(message);
    EXPECT_EQ(*message, "Not enough memory left");
}

}  // namespace
}  // namespace tarlo
