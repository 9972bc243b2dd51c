/*
 * Compares the whole show list, entry by entry, with a table of part accessors and start and end
 * positions. It then checks the null entry that closes the list and that the greetings scroller is
 * neither listed nor set up. Nothing is loaded or rendered here.
 */
#include <gtest/gtest.h>

#include <iterator>

#include "parts/finned_sphere.h"
#include "parts/flare_sphere.h"
#include "parts/flared_wire.h"
#include "parts/greetings_scroller.h"
#include "parts/hive.h"
#include "parts/light_beam.h"
#include "parts/light_knot.h"
#include "parts/morphing_sphere.h"
#include "parts/pipe.h"
#include "parts/pulsing_spheres.h"
#include "parts/rings.h"
#include "parts/spiked_objects.h"
#include "parts/strip_tube.h"
#include "parts/title.h"
#include "parts/tube_credits.h"
#include "core/timeline.h"

namespace tarlo {
namespace {

TEST(ShowList, EveryEntryRunsItsEffectAndTheScrollerIsNotScheduled)
{
    // In the table each end equals the next start, so the show has no gaps or overlaps: the title
    // ends at 0x0409, where the tube strips begin. Moving a boundary means changing two rows.
    struct Case {
        demo_part& (*part)();
        music_position start, end;
    };
    // In show order: entry i of the list is cases[i].
    const Case cases[] = {
        {opening_title_part, 0x0000, 0x0409},   {tube_strips_part, 0x0409, 0x0B00},
        {hive_flight_part, 0x0B00, 0x0F00},     {ring_scene_part, 0x0F00, 0x1202},
        {pulsing_pipe_part, 0x1202, 0x1600},    {light_knot_part, 0x1600, 0x1800},
        {tube_credits_part, 0x1800, 0x1D00},    {pulsing_spheres_part, 0x1D00, 0x1E00},
        {morphing_sphere_part, 0x1E00, 0x2010}, {light_beam_part, 0x2010, 0x2400},
        {flared_wire_part, 0x2400, 0x2500},     {finned_sphere_part, 0x2500, 0x2910},
        {flare_sphere_part, 0x2910, 0x2C00},    {spiked_objects_part, 0x2C00, 0x3200},
    };
    // The list and the table must have equal length, because the loop uses one index for both.
    ASSERT_EQ(show_list_length, int(std::size(cases)));
    for (int i = 0; i < show_list_length; ++i) {
        const Case& c = cases[i];
        const timeline_entry* e = show_list[i];
        ASSERT_NE(e, nullptr) << "entry " << i;
        // Compares addresses: the accessor must return the very object the list holds, not an
        // equal one.
        EXPECT_EQ(e->part, &c.part()) << "entry " << i;
        EXPECT_EQ(e->start, c.start) << "entry " << i;
        EXPECT_EQ(e->end, c.end) << "entry " << i;
        EXPECT_FALSE(e->part->initialised) << "entry " << i << ": constructing a part touches nothing";
        EXPECT_FALSE(e->part->loaded) << "entry " << i;
    }
    EXPECT_EQ(show_list[show_list_length], nullptr);

    const demo_part* scroller = &greetings_scroller_part();
    for (int i = 0; i < show_list_length; ++i)
        EXPECT_NE(show_list[i]->part, scroller) << "entry " << i;
    EXPECT_EQ(scroller->initialised, 0);
    EXPECT_EQ(scroller->loaded, 0);
}

}  // namespace
}  // namespace tarlo
