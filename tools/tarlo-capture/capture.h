// Fixed-rate capture of the show.
//
// Runs the real show (the same start-up sequence, parts and timeline) on the
// headless display and the offline sound form, so that show time advances by
// exactly 1/fps second per turn of the main loop whatever a frame costs.
// A start with --from seeks like the show's own --from. Every presented
// frame of [from, to) is written as frames/frame000001.png and on (the
// 512x256 frame as presented, border and all, or with a size the whole mode
// placed and scaled as the full-screen display does), encoded by `jobs`
// threads while the show draws on; the sound of the span as a 16-bit stereo
// WAV; with a video path the frames go straight to ffmpeg and the sound is
// put beside them at the end. A contact sheet keeps a few frames of every
// entry. Each start and stop of a show entry is printed on standard output
// as "start N SECONDS" / "stop N SECONDS"; on a terminal a progress bar goes
// to standard error.
#pragma once

#include <cstdint>
#include <limits>
#include <optional>
#include <string>

#include "core/scaler.h"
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
    std::string from_text;  // as given (a TIME of the show's --from); empty: the start
    double from = 0.0;      // seconds; for a music position set once the show has found it
    double to = std::numeric_limits<double>::infinity();
    std::optional<std::uint32_t> seed;
    std::string frames_dir;  // empty: no frames (unless a video needs them)
    std::string audio_path;  // empty: no sound file (unless a video needs it)
    std::string video_path;  // empty: no video
    bool progress = true;
    int width = 0, height = 0;  // --size; 0: the 512x256 picture
    scale_filter filter = scale_filter::sharp;
    int jobs = 0;               // 0: one per core
    std::string sheet_path;     // empty: no contact sheet
    int per_entry = 4;
    int crf = 18;
    std::string preset = "medium";
    bool lossless = false;
};

// Parses the command line; on a bad one returns nothing and sets `error`.
std::optional<options> parse_options(int argc, char** argv, std::string& error);

// Runs the capture; returns the exit code (the show's, or 1 when the capture
// cannot be set up or its files cannot be written). The show may also end
// the process itself (a fatal error gives -1 with only its message, reaching
// `to` gives 0, SIGINT or SIGTERM give 130 or 143 with the written files
// renamed to say they are partial); the files are finished first.
int run(const options& opts);

}  // namespace tarlo::capture
