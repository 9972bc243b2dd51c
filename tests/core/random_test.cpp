#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "core/random.h"

namespace tarlo {
namespace {

TEST(ShowRandom, SameSeedSameSequenceWithinRange)
{
    srand(42);
    std::vector<int> first;
    for (int i = 0; i < 1000; ++i)
        first.push_back(rand());
    srand(42);
    for (int i = 0; i < 1000; ++i) {
        ASSERT_EQ(rand(), first[std::size_t(i)]) << "draw " << i;
        EXPECT_GE(first[std::size_t(i)], 0);
        EXPECT_LE(first[std::size_t(i)], rand_max);
    }
    // Both halves of the range come up (a part tests values above 16383).
    std::set<bool> upper;
    for (int v : first)
        upper.insert(v > 16383);
    EXPECT_EQ(upper.size(), 2u);
}

TEST(ShowRandom, KnownSequenceForSeedOne)
{
    // The generator's defining recurrence, worked by hand for seed 1:
    // x1 = 1103527590, 1103527590 / 65536 % 32768 = 16838; and so on.
    srand(1);
    EXPECT_EQ(rand(), 16838);
    EXPECT_EQ(rand(), 5758);
    EXPECT_EQ(rand(), 10113);
}

}  // namespace
}  // namespace tarlo
