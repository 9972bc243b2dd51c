#include <gtest/gtest.h>

#include "parts/hive.h"
#include "parts/pipe.h"
#include "parts/rings.h"
#include "parts/strip_tube.h"
#include "parts/title.h"
#include "shell/timeline.h"

namespace tarlo {
namespace {

TEST(ShowList, FirstFiveEntriesRunTheirEffects)
{
    struct Case {
        int entry;
        demo_part& (*part)();
        music_position start, end;
    };
    const Case cases[] = {
        {0, opening_title_part, 0x0000, 0x0409}, {1, tube_strips_part, 0x0409, 0x0B00},
        {2, hive_flight_part, 0x0B00, 0x0F00},   {3, ring_scene_part, 0x0F00, 0x1202},
        {4, pulsing_pipe_part, 0x1202, 0x1600},
    };
    ASSERT_GE(show_list_length, 5);
    for (const Case& c : cases) {
        const timeline_entry* e = show_list[c.entry];
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->part, &c.part()) << "entry " << c.entry;
        EXPECT_EQ(e->start, c.start) << "entry " << c.entry;
        EXPECT_EQ(e->end, c.end) << "entry " << c.entry;
    }
}

}  // namespace
}  // namespace tarlo
