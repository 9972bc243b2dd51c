#include "preload.h"

#include "render/output.h"
#include "render/render_engine.h"
#include "resources/bitmap_font.h"
#include "resources/blend.h"
#include "resources/image.h"
#include "resources/load_png.h"
#include "scene/load_3ds.h"
#include "core/demo_part.h"
#include "parts/frame_objects.h"
#include "core/timeline.h"
#include "parts/greetings_scroller.h"

namespace tarlo::datagen {

int preload_show()
{
    set_default_engine(get_render_engine());
    init_blend_tables(false);
    // The shared objects live until the generator exits, as in the show.
    if (!frame_image) frame_image = new image32(frame_width, frame_height);
    if (!work_image) work_image = new image32(frame_width, frame_height);
    if (!frame_output) frame_output = new image32_output(frame_image);
    if (!info_font) {
        std::unique_ptr<image32> picture = load_png32("infofont.png");
        info_font = new bitmap_font(*picture, info_font_charset);
        info_font->set_space_width(5);
        info_font->set_spacing(2);
    }
    int missing = 0;
    for (int i = 0; i < show_list_length; ++i) {
        demo_part* part = show_list[i]->part;
        if (!part) {
            ++missing;
            continue;
        }
        if (!part->initialised) part->init();
        if (!part->loaded) part->load();
    }
    // The greetings scroller is a complete part the show never schedules;
    // its files belong in the archive all the same.
    demo_part& scroller = greetings_scroller_part();
    if (!scroller.initialised) scroller.init();
    if (!scroller.loaded) scroller.load();
    return missing;
}

}  // namespace tarlo::datagen
