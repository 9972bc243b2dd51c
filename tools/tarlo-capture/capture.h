// Fixed-rate capture of the show.
//
// Runs the real show (the same start-up sequence, parts and timeline) on the
// headless display and the offline sound form, so that show time advances by
// exactly 1/fps second per turn of the main loop whatever a frame costs.
// Every presented frame of [from, to) is written as frames/frame000001.png
// and on (the 512x256 frame as presented, border and all), the sound of the
// span as a 16-bit stereo WAV, and with a video path both go to ffmpeg.
// Each start and stop of a show entry is printed on standard output as
// "start N SECONDS" / "stop N SECONDS"; a progress line goes to standard error.
#pragma once

#include <cstdint>
#include <limits>
#include <optional>
#include <string>

#include "platform/sound_library.h"

namespace tarlo::capture {

// The offline sound form, noting when the music starts playing: from then on
// every loop turn is one frame step.
class offline_sound final : public platform::sound_library {
public:
    offline_sound() : sound_library(platform::sound_output::offline) {}
    bool music_play(std::uint32_t handle) override
    {
        started = sound_library::music_play(handle);
        return started;
    }
    bool started = false;
};

struct options {
    std::string data_dir = ".";
    int fps = 60;
    double from = 0.0;
    double to = std::numeric_limits<double>::infinity();
    std::optional<std::uint32_t> seed;
    std::string frames_dir;  // empty: no frames (unless a video needs them)
    std::string audio_path;  // empty: no sound file (unless a video needs it)
    std::string video_path;  // empty: no video
    bool progress = true;
};

// Parses the command line; on a bad one returns nothing and sets `error`.
std::optional<options> parse_options(int argc, char** argv, std::string& error);

// Runs the capture; returns the exit code (the show's, or 1 when the capture
// cannot be set up or its files cannot be written). The show may also end
// the process itself (a fatal error gives -1, reaching `to` gives 0); the
// files are finished first either way.
int run(const options& opts);

}  // namespace tarlo::capture
