// tarlo-capture: the show at a fixed frame rate into frames, sound and video.
#include <cstdio>
#include <cstring>

#include "capture.h"
#include "shell/routines.h"

namespace {

// Printed to standard error under the error message when parse_options rejects the command line,
// and to standard output ahead of the long help for --help.
constexpr const char usage[] =
    "Usage: tarlo-capture [--data DIR] [--fps N] [--from TIME] [--to SECONDS] [--seed N]\n"
    "                     [--frames DIR] [--audio FILE.wav] [--video FILE.mp4] [--sheet FILE.png]\n"
    "                     [--size WxH] [--filter sharp|smooth|nearest] [--jobs N] [--per-entry N]\n"
    "                     [--crf N] [--preset NAME] [--lossless] [--quiet]\n"
    "       tarlo-capture --help | --version\n";

// The defaults named in this text are typed by hand and repeat the initialisers in options (60
// fps, crf 18, preset medium, 4 frames per entry, sharp filter), so a change there has to be made
// here too.
constexpr const char help[] =
    "Runs the show at exactly N frames per second of show time (default 60) from the data\n"
    "folder DIR (default: the current folder) and writes what it asks for:\n"
    "  --frames DIR     every frame of the span as DIR/frame000001.png ... (PNG at zlib level 1\n"
    "                   with the \"up\" filter only: fast to write, somewhat larger files)\n"
    "  --audio FILE     the sound of the span as 16-bit 44.1 kHz stereo WAV\n"
    "  --video FILE     pictures and sound through ffmpeg (x264 tuned for animation, yuv420p,\n"
    "                   AAC sound); --crf N (0-51, default 18) and --preset NAME (ultrafast ...\n"
    "                   veryslow, default medium) go to x264; --lossless gives lossless yuv444p\n"
    "  --sheet FILE     a contact sheet: --per-entry N frames (default 4) of every show entry,\n"
    "                   evenly spread over its span, labelled with the entry's number and name,\n"
    "                   the show time and the music position\n"
    "--from TIME starts there instead of at the beginning: seconds (212.5), minutes:seconds\n"
    "(3:32.5) or a music position as the show list writes it (0x2300: order 0x23, row 0);\n"
    "the show seeks there at once. --to ends the span (default: the end of the show).\n"
    "--size WxH places and scales the picture as the full-screen display does on a screen of\n"
    "that size (for example 1920x1080 or 3840x2160), --filter choosing the scaling (default\n"
    "sharp); without it frames are the 512x256 picture. Frames are encoded by --jobs N threads\n"
    "(default: one per core) while the show is drawn once; the files are the same whatever N.\n"
    "--seed fixes every random choice so that two captures are identical. On a terminal a\n"
    "progress bar goes to standard error (--quiet: none). Ctrl-C or SIGTERM stop the capture\n"
    "with exit code 130 or 143; what was written so far is kept under names with \".partial\".\n";

}  // namespace

// Exit codes set here are 0 for help or version and 2 for a command line that is turned down
// before any capture starts; otherwise the code comes from the capture itself.
int main(int argc, char** argv)
{
    // argc is tested first because argv[1] is a null pointer when no argument is given, and strcmp
    // must not receive one. Only the first argument is compared: "--help --fps 30" prints the
    // help, while "--fps 30 --help" goes on to the parsers below.
    if (argc > 1 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::printf("%s\n%s", usage, help);
        return 0;
    }
    if (argc > 1 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("tarlo-capture %s\n", TARLO_VERSION);
        return 0;
    }
    std::string error;
    // Runs before parse_options, which gets argc and argv as this call leaves them. A failure
    // prints the message alone, without the usage text.
    if (!tarlo::take_simd_option(argc, argv, error)) {  // --simd=LEVEL: no wider routines than LEVEL
        std::fprintf(stderr, "tarlo-capture: %s\n", error.c_str());
        return 2;
    }
    auto opts = tarlo::capture::parse_options(argc, argv, error);
    if (!opts) {
        std::fprintf(stderr, "tarlo-capture: %s\n%s", error.c_str(), usage);
        return 2;
    }
    // The show may end the process inside this call, so clean-up placed after it could be skipped.
    return tarlo::capture::run(*opts);
}
