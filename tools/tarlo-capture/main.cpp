// tarlo-capture: the show at a fixed frame rate into frames, sound and video.
#include <cstdio>
#include <cstring>

#include "capture.h"
#include "shell/routines.h"

int main(int argc, char** argv)
{
    if (argc > 1 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::printf(
            "Usage: tarlo-capture [--data DIR] [--fps N] [--from SECONDS] [--to SECONDS] [--seed N]\n"
            "                     [--frames DIR] [--audio FILE.wav] [--video FILE.mp4] [--quiet]\n"
            "Runs the show at exactly N frames per second of show time (default 60) from the data\n"
            "folder DIR (default: the current folder) and writes every frame of the span as\n"
            "DIR/frame000001.png ..., the sound as 16-bit 44.1 kHz stereo WAV and, with --video,\n"
            "both through ffmpeg. --to defaults to the end of the show; --seed fixes every random\n"
            "choice so that two captures are identical.\n");
        return 0;
    }
    std::string error;
    if (!tarlo::take_simd_option(argc, argv, error)) {  // --simd=LEVEL: no wider routines than LEVEL
        std::fprintf(stderr, "tarlo-capture: %s\n", error.c_str());
        return 2;
    }
    auto opts = tarlo::capture::parse_options(argc, argv, error);
    if (!opts) {
        std::fprintf(stderr, "tarlo-capture: %s (see --help)\n", error.c_str());
        return 2;
    }
    return tarlo::capture::run(*opts);
}
