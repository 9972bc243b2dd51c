#include "platform/web/web_sound.h"

#include <emscripten.h>

EM_JS(double, tarlo_web_audio_ms, (), {
    return typeof Module.tarloAudioMs === "function" ? Module.tarloAudioMs() : -1;
});

namespace tarlo::platform {

namespace {

// The one library the page's audio output feeds.
web_sound_library* playing = nullptr;

}  // namespace

web_sound_library::web_sound_library() : sound_library(sound_output::offline) { playing = this; }

web_sound_library::~web_sound_library()
{
    if (playing == this)
        playing = nullptr;
}

std::uint32_t web_sound_library::time_ms()
{
    const double ms = tarlo_web_audio_ms();
    return ms < 0 ? sound_library::time_ms() : static_cast<std::uint32_t>(static_cast<std::uint64_t>(ms));
}

const std::int16_t* web_sound_library::render(std::size_t frames)
{
    // Silence where nothing is rendered (before init, after free): never
    // the last buffer again.
    samples_.assign(frames * 2, 0);
    advance(frames, samples_);
    return samples_.data();
}

}  // namespace tarlo::platform

// The page's audio output: `frames` stereo frames, interleaved 16-bit, or
// null when no library plays.
extern "C" EMSCRIPTEN_KEEPALIVE const std::int16_t* tarlo_web_audio_render(int frames)
{
    using tarlo::platform::playing;
    if (!playing || frames <= 0)
        return nullptr;
    return playing->render(static_cast<std::size_t>(frames));
}
