// The scene reader on arbitrary bytes served as an archive member; a fatal
// error ends one input. Loaded scenes also evaluate their tracks once.
#include <cstdint>

#include "fuzz_archive.h"
#include "render/render_engine.h"
#include "resources/filesystem.h"
#include "scene/load_3ds.h"
#include "scene/scene.h"
#include "core/fatal.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace tarlo;
    fuzzing::prepare();
    static render_engine* const engine = get_render_engine();
    set_default_engine(engine);
    use_library(fuzzing::archive_with("in.3ds", data, size).c_str());
    try {
        std::unique_ptr<scene> s = load_3ds("in.3ds");
        for (const auto& o : s->objects()) o->update_transform(5.0);
        for (const auto& c : s->cameras()) c->view_matrix(5.0f);
    } catch (const fatal_error&) {
    }
    current_filesystem = &disk_filesystem;
    return 0;
}
