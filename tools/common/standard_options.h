// The two words every tool answers alike: "--help" (or "-h") prints the
// usage on standard output, "--version" the tool's name and the project's
// version; either must be the only argument. Header-only, for the tools.
#pragma once

#include <cstdio>
#include <cstring>
#include <optional>

namespace tarlo::tools {

// The exit code when the arguments were one of the two words, else nothing.
inline std::optional<int> answer_standard_options(int argc, char** argv, const char* name, const char* usage)
{
    if (argc != 2)
        return std::nullopt;
    if (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0) {
        std::fputs(usage, stdout);
        return 0;
    }
    if (std::strcmp(argv[1], "--version") == 0) {
        std::printf("%s %s\n", name, TARLO_VERSION);
        return 0;
    }
    return std::nullopt;
}

}  // namespace tarlo::tools
