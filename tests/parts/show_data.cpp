#include "show_data.h"

#include <filesystem>

#include "render/output.h"
#include "render/render_engine.h"
#include "resources/image.h"
#include "resources/blend.h"
#include "resources/filesystem.h"
#include "scene/load_3ds.h"
#include "parts/frame_objects.h"

namespace tarlo::testing {

std::string show_archive_path()
{
    return std::string(TARLO_DATA_DIR) + "/tarlo.dat";
}

bool open_show_data()
{
    static const bool ready = [] {
        const std::string path = show_archive_path();
        if (!std::filesystem::exists(path))
            return false;
        use_library(path.c_str());
        set_default_engine(get_render_engine());
        init_blend_tables(false);
        // The start-up sequence makes these in the show; the tests keep them
        // for the whole process, as the show does.
        if (!frame_image) {
            frame_image = new image32(frame_width, frame_height);
            work_image = new image32(frame_width, frame_height);
            frame_output = new image32_output(frame_image);
        }
        return true;
    }();
    return ready;
}

}  // namespace tarlo::testing
