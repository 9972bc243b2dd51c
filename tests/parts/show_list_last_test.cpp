/*
 * Checks the last five show list entries against a table of effects and position ranges, then
 * looks through the whole list for the greetings scroller, which must not be there.
 */
#include <gtest/gtest.h>

#include "parts/finned_sphere.h"
#include "parts/flare_sphere.h"
#include "parts/flared_wire.h"
#include "parts/greetings_scroller.h"
#include "parts/light_beam.h"
#include "parts/spiked_objects.h"
#include "shell/timeline.h"

namespace tarlo {
namespace {

TEST(ShowList, LastFiveEntriesRunTheirEffectsAndTheScrollerIsNotScheduled)
{
    struct Case {
        int entry;
        demo_part& (*part)();
        music_position start, end;
    };
    const Case cases[] = {
        {9, light_beam_part, 0x2010, 0x2400},     {10, flared_wire_part, 0x2400, 0x2500},
        {11, finned_sphere_part, 0x2500, 0x2910}, {12, flare_sphere_part, 0x2910, 0x2C00},
        {13, spiked_objects_part, 0x2C00, 0x3200},
    };
    // Stops the test before the loop if the length is wrong, since entries up to 13 are read by
    // index.
    ASSERT_EQ(show_list_length, 14);
    for (const Case& c : cases) {
        const timeline_entry* e = show_list[c.entry];
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->part, &c.part()) << "entry " << c.entry;
        EXPECT_EQ(e->start, c.start) << "entry " << c.entry;
        EXPECT_EQ(e->end, c.end) << "entry " << c.entry;
    }
    const demo_part* scroller = &greetings_scroller_part();
    for (int i = 0; i < show_list_length; ++i)
        EXPECT_NE(show_list[i]->part, scroller) << "entry " << i;
    // The list ends with a null entry just past the counted ones, at index 14.
    EXPECT_EQ(show_list[show_list_length], nullptr);
    EXPECT_EQ(scroller->initialised, 0);
    EXPECT_EQ(scroller->loaded, 0);
}

}  // namespace
}  // namespace tarlo
