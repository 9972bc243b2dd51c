// Module loading through the sound library's offline form on arbitrary
// bytes: the bytes are written as a module file, loaded by name the way the
// shell loads its music, and a loaded module is played for a few seconds of
// output with a row sync installed. Load failures end an input quietly, as
// they end the show with a message.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/sound_library.h"

namespace {

using namespace tarlo;

std::string module_name()
{
    static const std::string name =
        (std::filesystem::temp_directory_path() / ("tarlo-fuzz-" + std::to_string(::getpid()) + ".xm")).string();
    return name;
}

void remove_module()
{
    std::remove(module_name().c_str());
}

std::uint32_t rows_heard = 0;
void on_row(std::uint32_t, std::uint32_t, std::uint32_t)
{
    ++rows_heard;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // The name first: statics made before the handler is registered are
    // destroyed after it runs.
    static const bool cleanup = (module_name(), std::atexit(remove_module), true);
    (void)cleanup;
    std::FILE* f = std::fopen(module_name().c_str(), "wb");
    if (f == nullptr)
        std::abort();
    if (size > 0)
        std::fwrite(data, 1, size, f);
    std::fclose(f);

    platform::sound_library sound(platform::sound_output::offline);
    if (!sound.init(-1, 44100, 0))
        std::abort();
    const std::uint32_t music = sound.music_load(module_name().c_str());
    if (music != 0 && sound.start() && sound.music_play(music)) {
        sound.channel_set_sync(music, 0, 0xFFFFFFFF, on_row);
        // Three seconds of output in blocks: enough for several rows at any
        // tempo without letting a long module dominate the run.
        std::vector<std::int16_t> block(2 * 4410);
        for (int i = 0; i < 30 && !sound.finished(); ++i) {
            sound.advance(4410, block);
            (void)sound.channel_get_position(music);
        }
        sound.channel_stop(music);
        sound.stop();
    }
    sound.free();
    return 0;
}
