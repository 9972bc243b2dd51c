/*
 * Checks that the show list entries at indices 5 to 8 point at the expected part objects and
 * position ranges, without loading them.
 */
#include <gtest/gtest.h>

#include "parts/light_knot.h"
#include "parts/morphing_sphere.h"
#include "parts/pulsing_spheres.h"
#include "parts/tube_credits.h"
#include "shell/timeline.h"

namespace tarlo {
namespace {

TEST(ShowList, EntriesSixToNineRunTheirEffects)
{
    struct Case {
        int entry;
        demo_part& (*part)();
        music_position start, end;
    };
    const Case cases[] = {
        {5, light_knot_part, 0x1600, 0x1800},
        {6, tube_credits_part, 0x1800, 0x1D00},
        {7, pulsing_spheres_part, 0x1D00, 0x1E00},
        {8, morphing_sphere_part, 0x1E00, 0x2010},
    };
    // Index 8 must exist before the loop reads it; a longer list is fine here.
    ASSERT_GE(show_list_length, 9);
    for (const Case& c : cases) {
        const timeline_entry* e = show_list[c.entry];
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->part, &c.part()) << "entry " << c.entry;
        EXPECT_EQ(e->start, c.start) << "entry " << c.entry;
        EXPECT_EQ(e->end, c.end) << "entry " << c.entry;
        // The parts are shared objects, so this sees whatever earlier code in the process did to
        // them.
        EXPECT_FALSE(e->part->initialised) << "constructing a part touches nothing";
        EXPECT_FALSE(e->part->loaded);
    }
}

}  // namespace
}  // namespace tarlo
