#include "parts/common_tiles.h"

#include <gtest/gtest.h>

#include <vector>

#include "parts/common.h"

namespace tarlo {
namespace {

TEST(SpacedTiles, FirstTileEndsAtOrBeforeZero)
{
    struct Case {
        int offset, step, extent, first;
    };
    const Case cases[] = {
        {0, 76, 88, -152},    // overlapping copies: one step back is not enough
        {-63, 76, 88, -139},  // remainder keeps the offset's sign
        {63, 76, 88, -89},    // positive offsets scroll the other way
        {26, 100, 88, -174},  // copies with gaps
        {-26, 100, 88, -126},
        {0, 32, 32, -32},     // equal step and extent
        {-22, 32, 32, -54},
        {5, 1, 3, -3},        // step 1
        {5, 0, 3, -3},        // step 0 counts as 1
        {-5, -4, 2, -2},      // so does a negative step
        {7, 10, 0, -3},       // an empty picture still starts at or before 0
    };
    for (const Case& c : cases)
        EXPECT_EQ(first_spaced_tile(c.offset, c.step, c.extent), c.first)
            << c.offset << " / " << c.step << " / " << c.extent;
}

TEST(SpacedTiles, EqualStepAndExtentMatchesTheStripTiling)
{
    for (int offset : {-100, -33, -1, 0, 1, 45, 200})
        for (int w : {1, 7, 32})
            EXPECT_EQ(first_spaced_tile(offset, w, w), first_tile_x(offset, w)) << offset << " / " << w;
}

TEST(SpacedTiles, DrawsEveryStepUntilTheViewEnds)
{
    std::vector<int> rows;
    for_each_spaced_tile(-63, 76, 88, 256, [&](int y) { rows.push_back(y); });
    EXPECT_EQ(rows, (std::vector<int>{-139, -63, 13, 89, 165, 241}));
    rows.clear();
    for_each_spaced_tile(0, 0, 1, 3, [&](int y) { rows.push_back(y); });
    EXPECT_EQ(rows, (std::vector<int>{-1, 0, 1, 2}));
}

}  // namespace
}  // namespace tarlo
