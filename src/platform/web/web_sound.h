// Sound in a browser page: the offline form of the sound library, rendered
// whenever the page's WebAudio output asks for samples
// (`tarlo_web_audio_render`), so row events come from the rendered position.
// The clock is the audio context's, which follows what is played, as the
// desktop's clock follows the wall time the device plays at.
//
// Without a page clock (Node, or no audio context) the rendered samples are
// the clock, as offline.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/sound_library.h"

namespace tarlo::platform {

class web_sound_library final : public sound_library {
public:
    web_sound_library();
    ~web_sound_library() override;
    std::uint32_t time_ms() override;

    // Renders `frames` stereo frames and returns them, interleaved 16-bit.
    const std::int16_t* render(std::size_t frames);

private:
    std::vector<std::int16_t> samples_;
};

}  // namespace tarlo::platform
