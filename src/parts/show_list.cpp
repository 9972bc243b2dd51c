// The show list: which part runs from which music position to which.
//
// Each row pairs a part object with its start and end `music_position`
// (order x 256 + row); each end is the next start, and the show ends at
// 0x3200 (order 50, row 0).
//
// A row whose effect is not built yet has `part` = nullptr. The timeline
// still starts and stops such an entry at its positions, so the schedule and
// the end of the show stay right, but it makes no part call. Preload skips
// it, and the main loop renders only `running_entry()`, which is null for it.
//
// To put an effect into the show: define its accessor below in the effect's
// own source file (returning its static part object, e.g.
// `static ring_scene part; demo_part& ring_scene_part() { return part; }`)
// and replace the row's nullptr by `&ring_scene_part()`.
#include "core/timeline.h"

#include <iterator>

namespace tarlo {

// Accessors of the part objects, one per effect, defined in the effects'
// files. The greetings scroller is a complete part that the show never runs.
demo_part& opening_title_part();
demo_part& tube_strips_part();
demo_part& hive_flight_part();
demo_part& ring_scene_part();
demo_part& pulsing_pipe_part();
demo_part& light_knot_part();
demo_part& tube_credits_part();
demo_part& pulsing_spheres_part();
demo_part& morphing_sphere_part();
demo_part& light_beam_part();
demo_part& flared_wire_part();
demo_part& finned_sphere_part();
demo_part& flare_sphere_part();
demo_part& spiked_objects_part();
demo_part& greetings_scroller_part();

namespace {

timeline_entry opening_title_entry{&opening_title_part(), 0x0000, 0x0409, "opening title"};
timeline_entry tube_strips_entry{&tube_strips_part(), 0x0409, 0x0B00, "tube strips"};
timeline_entry hive_flight_entry{&hive_flight_part(), 0x0B00, 0x0F00, "hive flight"};
timeline_entry ring_scene_entry{&ring_scene_part(), 0x0F00, 0x1202, "ring scene"};
timeline_entry pulsing_pipe_entry{&pulsing_pipe_part(), 0x1202, 0x1600, "pulsing pipe"};
timeline_entry light_knot_entry{&light_knot_part(), 0x1600, 0x1800, "light knot"};
timeline_entry tube_credits_entry{&tube_credits_part(), 0x1800, 0x1D00, "tube credits"};
timeline_entry pulsing_spheres_entry{&pulsing_spheres_part(), 0x1D00, 0x1E00, "pulsing spheres"};
timeline_entry morphing_sphere_entry{&morphing_sphere_part(), 0x1E00, 0x2010, "morphing sphere"};
timeline_entry light_beam_entry{&light_beam_part(), 0x2010, 0x2400, "light beam"};
timeline_entry flared_wire_entry{&flared_wire_part(), 0x2400, 0x2500, "flared wire"};
timeline_entry finned_sphere_entry{&finned_sphere_part(), 0x2500, 0x2910, "finned sphere"};
timeline_entry flare_sphere_entry{&flare_sphere_part(), 0x2910, 0x2C00, "flare sphere"};
timeline_entry spiked_objects_entry{&spiked_objects_part(), 0x2C00, 0x3200, "spiked objects"};

}  // namespace

timeline_entry* const show_list[] = {
    &opening_title_entry,
    &tube_strips_entry,
    &hive_flight_entry,
    &ring_scene_entry,
    &pulsing_pipe_entry,
    &light_knot_entry,
    &tube_credits_entry,
    &pulsing_spheres_entry,
    &morphing_sphere_entry,
    &light_beam_entry,
    &flared_wire_entry,
    &finned_sphere_entry,
    &flare_sphere_entry,
    &spiked_objects_entry,
    nullptr,
};

const int show_list_length = static_cast<int>(std::size(show_list)) - 1;

}  // namespace tarlo
